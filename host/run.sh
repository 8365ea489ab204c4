#!/usr/bin/env bash
# The run command: installs what is missing, builds, and runs the module in the stand-in host under Wine. Without
# a display it runs a scripted demonstration on a virtual one and saves screenshots under build/screenshots/.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"

bash "$top/tools/setup.sh"

cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target ParlaxaHost

export WINEPREFIX="$build/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
host="$build/bin/ParlaxaHost.exe"

if [ -n "${DISPLAY:-}" ]; then
    bash "$top/tools/wine-prefix.sh"
    exec wine "$host" "$@"
fi

# No display: a virtual one of our own, the host inside a Wine desktop window (so that windows get frames), a
# scripted session, screenshots, then everything stopped again.
display=90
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

bash "$top/tools/wine-prefix.sh"
shots="$build/screenshots"
mkdir -p "$shots"
rm -f "$shots"/host-*.png "$build/demo"/*.ready
wine explorer /desktop=Tolvaris,1024x768 "$host" --demo "$(winepath -w "$build/demo")" >/dev/null 2>&1 &

# The demonstration leaves a marker file after each stage worth a picture; each is waited for a bounded time.
shoot() {
    local marker="$build/demo/$1.ready" shot="$shots/host-$2.png"
    for _ in $(seq 300); do [ -e "$marker" ] && break; sleep 0.1; done
    if [ -e "$marker" ]; then
        sleep 0.5
        import -display "$DISPLAY" -window root "$shot"
    else
        echo "The demonstration did not reach the $1 stage within 30 seconds." >&2
    fi
}
shoot buddylist buddylist
shoot finished im-window
echo "Screenshots of the demonstration:"
ls -1 "$shots"/host-*.png 2>/dev/null || { echo "none"; exit 1; }
