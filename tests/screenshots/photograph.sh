#!/usr/bin/env bash
# Photographs what one disabled screenshot test shows: runs it in a Wine desktop of its own under a private Xvfb
# and saves the screen as PNG. The scripts beside this one name the test, the picture and the desktop's size (at
# 96 DPI). SCREEN_DPI=144 (or 120, ...) photographs at that screen scale, on a desktop as much larger; the
# scripts then add "-144" to the picture's name.
# Usage: photograph.sh TEST OUT WIDTHxHEIGHT WHAT
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$top/build}"
test_name=$1 out=$2 size=$3 what=$4
mkdir -p "$(dirname "$out")"
dpi="${SCREEN_DPI:-96}"
size="$(( ${size%x*} * dpi / 96 ))x$(( ${size#*x} * dpi / 96 ))"

export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
display=120
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sync="$(mktemp -d)"
cleanup() {
    # Wine's processes go before their display does, so that none of them reports a broken X connection.
    wineserver -k >/dev/null 2>&1 || true
    kill "$xvfb" >/dev/null 2>&1 || true
    rm -rf "$sync"
}
trap cleanup EXIT
export DISPLAY=":$display"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
SCREEN_DPI="$dpi" bash "$top/tools/wine-prefix.sh"

# The test waits for "done" once it has written "ready"; Wine sees the folder through its Z: drive.
TOLVARIS_SCREENSHOT_SYNC="Z:$sync" wine explorer "/desktop=Tolvaris,$size" "$build/bin/tolvaris_tests.exe" \
    --gtest_filter="$test_name" --gtest_also_run_disabled_tests &
test=$!
for _ in $(seq 300); do [ -e "$sync/ready" ] && break; sleep 0.1; done
[ -e "$sync/ready" ] || { echo "$what did not come up" >&2; kill "$test" 2>/dev/null; exit 1; }
sleep 1
import -display ":$display" -window root "$out"
touch "$sync/done"
wait "$test"
echo "$out"
