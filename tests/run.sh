#!/usr/bin/env bash
# The test command: installs what is missing, builds, runs every test through Wine under a virtual display,
# then runs the data-file fuzzer for a bounded time. Exits non-zero on any failure.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
fuzz_seconds="${FUZZ_SECONDS:-60}"

bash "$top/tools/setup.sh"
BUILD_DIR="$build" bash "$top/tools/build.sh"

export WINEPREFIX="$build/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A display of our own, chosen free, for the whole run.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$display"
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    kill "$xvfb" >/dev/null 2>&1 || true
}
trap cleanup EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

# One persistent server for the whole run, started before anything else in the prefix, so that each test
# process starts in a fraction of a second.
wineserver -p
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1
# Wine's own services start with the first program of a session and inherit its output; started here, they do
# not hold CTest's pipes open.
wine cmd /c exit >/dev/null 2>&1 || true
status=0
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure --timeout 120 || status=$?

if [ "$fuzz_seconds" -gt 0 ]; then
    bash "$top/tests/fuzz/run-fuzz.sh" "$fuzz_seconds" || status=$?
fi
exit $status
