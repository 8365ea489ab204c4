#!/usr/bin/env bash
# Makes $WINEPREFIX ready for the module: booted once, "Arial" served by Liberation Sans (which Debian ships) so
# that the module finds the font family it asks for, and, with "unmanaged", windows that no window manager is
# waited for. Returns once the prefix's wineserver has stopped: a server started while the prefix was being
# made would keep Wine's services unaware of what the boot installed (each start of the RPC service then
# times out).
set -euo pipefail
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d 'Liberation Sans' /f >/dev/null 2>&1 || true
if [ "${1:-}" = unmanaged ]; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
fi
wineserver -w
