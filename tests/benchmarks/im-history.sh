#!/usr/bin/env bash
# Prints the time an IM window takes per appended line (long lines and ordinary chat lines) and per received
# whisper, each with a short and a full history, and beside them the cost of setting the whole full text again for
# each line (the baseline), and the time a window takes to open over no log, a small one and a 100 MB one: runs
# tests/benchmarks/ImHistoryBenchmark.cpp under a private Xvfb in the build's own Wine prefix (after a build).
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$top/build}"
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
display=140
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
# The prefix's own processes end before their display does.
trap 'wineserver -k >/dev/null 2>&1 || true; kill "$xvfb" >/dev/null 2>&1 || true' EXIT
export DISPLAY=":$display"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
# Unmanaged windows, as in the test slots: no window manager is waited for.
bash "$top/tools/wine-prefix.sh" unmanaged
wine "$build/bin/tolvaris_im_bench.exe" | tr -d '\r' | grep -E '^IM |^  |^Baseline|FAILED|Failure|Expected|Which is' ||
    { echo "the benchmark did not run" >&2; exit 1; }
