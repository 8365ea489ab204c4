#!/usr/bin/env bash
# Photographs two transfer windows, a finished download and a send held half-way: runs the disabled test in a Wine desktop of its
# own under a private Xvfb and saves the screen as PNG (default build/screenshots/transfer-windows.png).
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$top/build}"
out="${1:-$build/screenshots/transfer-windows.png}"
mkdir -p "$(dirname "$out")"

export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
display=124
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 640x400x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sync="$(mktemp -d)"
cleanup() {
    kill "$xvfb" >/dev/null 2>&1 || true
    rm -rf "$sync"
}
trap cleanup EXIT
export DISPLAY=":$display"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
bash "$top/tools/wine-prefix.sh"

# The test waits for "done" once it has written "ready"; Wine sees the folder through its Z: drive.
TOLVARIS_SCREENSHOT_SYNC="Z:$sync" wine explorer /desktop=Tolvaris,640x400 "$build/bin/tolvaris_tests.exe" \
    --gtest_filter='EngineTest.DISABLED_ScreenshotOfASendingAndAReceivingWindow' --gtest_also_run_disabled_tests &
test=$!
for _ in $(seq 300); do [ -e "$sync/ready" ] && break; sleep 0.1; done
[ -e "$sync/ready" ] || { echo "the transfer windows did not come up" >&2; kill "$test" 2>/dev/null; exit 1; }
sleep 1
import -display ":$display" -window root "$out"
touch "$sync/done"
wait "$test"
echo "$out"
