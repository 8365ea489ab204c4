#!/usr/bin/env bash
# The run command: installs what is missing, builds, and starts the playground under Wine: the simulated game
# server and two stand-in hosts, Player One and Player Two, each with its own copy of the module in its own
# folder under build/playground/. Without a display it plays a scripted session between the two on a virtual
# one and saves screenshots under build/screenshots/.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"

bash "$top/tools/setup.sh"

cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target ParlaxaHost GameServer

export WINEPREFIX="$build/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
bin="$build/bin"
play="$build/playground"
mkdir -p "$play/one" "$play/two"

xvfb=""
headless=0
if [ -z "${DISPLAY:-}" ]; then
    headless=1
    display=90
    while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
    Xvfb ":$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=":$display"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
fi
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    [ -z "$xvfb" ] || kill "$xvfb" >/dev/null 2>&1 || true
}
trap cleanup EXIT
bash "$top/tools/wine-prefix.sh"

# The server picks a free port and writes it down; 30 s is far more than it needs.
rm -f "$play/port"
wine "$bin/GameServer.exe" --port 0 --port-file "$(winepath -w "$play/port")" >"$play/server.log" 2>&1 &
for _ in $(seq 300); do [ -s "$play/port" ] && break; sleep 0.1; done
[ -s "$play/port" ] || { echo "The game server did not start; see $play/server.log" >&2; exit 1; }
port="$(tr -d '\r\n' <"$play/port")"
echo "Game server on 127.0.0.1:$port (its log: $play/server.log)"

host() { # role, name, x
    local folder
    folder="$(winepath -w "$play/$1")"
    set -- --folder "$folder" --server "127.0.0.1:$port" --name "$2" --at "$3,0,520,470" "${@:4}"
    if [ "$headless" -eq 1 ]; then
        wine explorer /desktop=Playground,1600x900 "$bin/ParlaxaHost.exe" "$@" >/dev/null 2>&1 &
    else
        wine "$bin/ParlaxaHost.exe" "$@" >/dev/null 2>&1 &
    fi
    hosts+=($!)
}
hosts=()

if [ "$headless" -eq 0 ]; then
    host one "Player One" 0
    host two "Player Two" 800
    echo "Two hosts are up; close both host windows to end the playground."
    wait "${hosts[@]}" || true
    exit 0
fi

# Headless: each side starts from the module's first run and plays its part of the script.
for role in one two; do
    rm -f "$play/$role"/*.ready "$play/$role"/data.oye "$play/$role"/*.txt "$play/$role"/*.log
done
host one "Player One" 0 --demo one
host two "Player Two" 800 --demo two
shots="$build/screenshots"
mkdir -p "$shots"
rm -f "$shots"/playground-*.png

# Each picture waits, a bounded time, for the stage's marker from the players named.
shoot() { # stage, picture, roles...
    local stage=$1 shot="$shots/playground-$2.png" role ready
    shift 2
    for _ in $(seq 900); do
        ready=1
        for role in "$@"; do [ -e "$play/$role/$stage.ready" ] || ready=0; done
        [ "$ready" -eq 1 ] && break
        sleep 0.1
    done
    if [ "$ready" -eq 1 ]; then
        sleep 0.7
        import -display "$DISPLAY" -window root "$shot"
    else
        echo "The session did not reach the $stage stage within 90 seconds." >&2
    fi
}
shoot buddylists buddy-lists one two
shoot im conversation one two
shoot transfer transfer one two
shoot settings settings one
shoot finished log-off one two
echo "Screenshots of the playground session:"
ls -1 "$shots"/playground-*.png 2>/dev/null || { echo "none"; exit 1; }
