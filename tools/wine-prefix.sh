#!/usr/bin/env bash
# Makes $WINEPREFIX ready for the module: booted once, "Arial" served by Liberation Sans (which Debian ships) so
# that the module finds the font family it asks for, Wine's own fonts found (caption buttons, dialog font), .txt
# files opened with notepad, and,
# with "unmanaged", windows that no window manager is waited for. SCREEN_DPI (120, 144, ...) sets the prefix's
# screen scale, which each program reads as it starts; 96 puts back the default. Returns once the prefix's wineserver has
# stopped: a server started while the prefix was being made would keep Wine's services unaware of what the boot
# installed (each start of the RPC service then times out).
set -euo pipefail
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d 'Liberation Sans' /f >/dev/null 2>&1 || true
# Debian's Wine looks for fonts-wine's folder at a path that does not exist, so Marlett (the caption buttons)
# and Tahoma never load; the folder is named to it instead.
wine_fonts=/usr/share/wine/fonts
wine reg add 'HKCU\Software\Wine\Fonts' /v Path /d "Z:${wine_fonts//\//\\}" /f >/dev/null 2>&1 || true
# Bitmap fonts load only from the Windows font folder. Without these the dialogs' "MS Sans Serif" is drawn in a
# wider stand-in and their labels clip; these have the real font's metrics.
if [ -d "$wine_fonts" ]; then
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    ln -sf "$wine_fonts"/sserif*.fon "$WINEPREFIX/drive_c/windows/Fonts/"
fi
# A fresh prefix has no program for text files, so opening a whisper log or a received .txt through the shell
# does nothing; Wine's own notepad takes them.
wine reg add 'HKCR\.txt' /ve /d txtfile /f >/dev/null 2>&1 || true
wine reg add 'HKCR\txtfile\shell\open\command' /ve /d 'C:\windows\system32\notepad.exe "%1"' /f >/dev/null 2>&1 || true
if [ -n "${SCREEN_DPI:-}" ]; then
    if [ "$SCREEN_DPI" = 96 ]; then
        wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 || true
    else
        wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$SCREEN_DPI" /f >/dev/null 2>&1
    fi
fi
# The fonts as Wine now draws them (at the prefix's scale), checked once a build has made the checker: a prefix that would draw the
# dialogs in a stand-in, or the caption buttons without Marlett, fails here and says what it found.
font_check="${BUILD_DIR:-$(cd "$(dirname "$0")/.." && pwd)/build}/bin/prefix_fonts.exe"
if [ -f "$font_check" ] && ! found="$(wine "$font_check" 2>&1)"; then
    echo "${found//$'\r'/}" >&2
    exit 1
fi
if [ "${1:-}" = unmanaged ]; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
fi
wineserver -w
