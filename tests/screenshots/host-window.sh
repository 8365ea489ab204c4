#!/usr/bin/env bash
# Photographs the stand-in host at its first start's size beside the buddy list it opened
# (default build/screenshots/host-window.png; at SCREEN_DPI=144, host-window-144.png, on a desktop as much larger).
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$top/build}"
dpi="${SCREEN_DPI:-96}"
scale=""
[ "$dpi" = 96 ] || scale="-$dpi"
out="${1:-$build/screenshots/host-window$scale.png}"
mkdir -p "$(dirname "$out")"
width=$((1200 * dpi / 96)) height=$((620 * dpi / 96))

export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
display=120
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 "${width}x${height}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
folder="$(mktemp -d)"
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    kill "$xvfb" >/dev/null 2>&1 || true
    rm -rf "$folder"
}
trap cleanup EXIT
export DISPLAY=":$display"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
SCREEN_DPI="$dpi" bash "$top/tools/wine-prefix.sh"

# Without a server the host answers online checks from its own list.
wine explorer "/desktop=Parlaxa,${width}x$height" "$build/bin/ParlaxaHost.exe" --folder "Z:${folder//\//\\}" \
    --name "Player One" --online Marrowen --at "$((500 * dpi / 96)),0,$((680 * dpi / 96)),$((600 * dpi / 96))" \
    --open-list >/dev/null 2>&1 &
# The host's window, the module and its first online check take a few seconds.
sleep 6
import -display ":$display" -window root "$out"
echo "$out"
