#!/usr/bin/env bash
# The buddy list benchmark: builds, then runs tests/benchmarks/TreeBench.cpp under Wine on a private virtual display
# with unmanaged windows (closing a window is not waited on), and prints its figures.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$top/build}"
bash "$top/tools/setup.sh"
BUILD_DIR="$build" bash "$top/tools/build.sh"

export WINEPREFIX="$build/wine-bench" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
display=140
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    kill "$xvfb" >/dev/null 2>&1 || true
}
trap cleanup EXIT
export DISPLAY=":$display"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
bash "$top/tools/wine-prefix.sh" unmanaged
wineserver -p
wine "$build/bin/tolvaris_tree_bench.exe" | tr -d '\r'
