#!/usr/bin/env bash
# The run command: installs what is missing, builds, and starts the playground under Wine: the simulated game
# server and two stand-in hosts, Player One and Player Two, each with its own copy of the module in its own
# folder, its own Wine prefix and its own Wine desktop, the two desktops side by side. Without a display it plays
# a scripted session between the two on a virtual one, in folders of its own, and saves screenshots under
# build/screenshots/. Ctrl+C, closing either host, or the server's end ends everything it started, each host
# first closing its module, which saves.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
# PLAYGROUND_DIR: where the players' folders and prefixes live (the walk-through test gives one of its own).
play="${PLAYGROUND_DIR:-$build/playground}"

# PLAYGROUND_NO_BUILD=1: the caller has just built everything (the test command). Otherwise only what changed is
# built again; CMake configures again by itself when a CMakeLists.txt has changed.
if [ -z "${PLAYGROUND_NO_BUILD:-}" ]; then
    bash "$top/tools/setup.sh"
    if [ ! -f "$build/CMakeCache.txt" ]; then
        echo "Configuring and building the playground (the first time only) ..."
        cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" \
            -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    # Compiler errors go to stderr and stay in sight; the progress lines do not.
    cmake --build "$build" -j"$(nproc)" --target ParlaxaHost GameServer >/dev/null
fi

export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
bin="$build/bin"

xvfb=""
headless=0
root="$play"
if [ -z "${DISPLAY:-}" ]; then
    headless=1
    # The scripted session keeps the interactive players' data and logs: it plays in folders of its own.
    root="$play/headless"
    display=90
    while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
    Xvfb ":$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=":$display"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
fi
mkdir -p "$root/one" "$root/two"

# A prefix each: the server's, and one per player, so that each player's file dialogs remember that player's
# folders and the two desktops never share a Wine server.
prefixes=("$root/wine-server" "$root/wine-one" "$root/wine-two")
started=()
cleanup() {
    trap - EXIT INT TERM
    local prefix pid alive asked
    # The hosts first, each asked to close as by its close box: its module's Shutdown saves the player's notes,
    # renames, moves and deletes. They get up to 5 s, then every prefix's programs are ended, by force at 8 s,
    # so that all is over within 10 s.
    asked=()
    if [ ${#hosts[@]} -gt 0 ]; then
        for prefix in "$root/wine-one" "$root/wine-two"; do
            WINEPREFIX="$prefix" timeout 4 wine "$bin/ParlaxaHost.exe" --close >/dev/null 2>&1 &
            asked+=($!)
        done
    fi
    wait_for_ended() { # tenths of a second, pids...
        local tenths=$1 pid
        shift
        for _ in $(seq "$tenths"); do
            alive=0
            for pid in "$@"; do kill -0 "$pid" 2>/dev/null && alive=1; done
            [ "$alive" -eq 0 ] && return 0
            sleep 0.1
        done
        return 1
    }
    [ ${#hosts[@]} -eq 0 ] || wait_for_ended 50 "${hosts[@]}" || true
    for pid in "${asked[@]}"; do wait "$pid" 2>/dev/null || true; done
    for prefix in "${prefixes[@]}"; do WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true; done
    # Each prefix's server ends once its programs have.
    if ! wait_for_ended 30 "${started[@]}"; then
        for prefix in "${prefixes[@]}"; do WINEPREFIX="$prefix" wineserver -k9 >/dev/null 2>&1 || true; done
        for pid in "${started[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    fi
    for prefix in "${prefixes[@]}"; do WINEPREFIX="$prefix" timeout 1 wineserver -w >/dev/null 2>&1 || true; done
    for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
    if [ -n "$xvfb" ]; then
        kill "$xvfb" >/dev/null 2>&1 || true
        wait "$xvfb" 2>/dev/null || true
    fi
}
hosts=()
trap cleanup EXIT
trap 'echo; echo "Ending the playground."; exit 130' INT TERM

setups=()
for prefix in "${prefixes[@]}"; do
    WINEPREFIX="$prefix" bash "$top/tools/wine-prefix.sh" &
    setups+=($!)
done
for setup in "${setups[@]}"; do wait "$setup" || { echo "Setting up the Wine prefix failed." >&2; exit 1; }; done

# The desktops share the screen between them: each half its width, and the height less room for a window
# manager's frame and panels.
read -r screen_width screen_height < <(xdotool getdisplaygeometry)
if [ "$headless" -eq 1 ]; then
    desk_width=$((screen_width / 2)) desk_height=$screen_height
else
    desk_width=$((screen_width / 2 - 12)) desk_height=$((screen_height - 100))
fi
# The module opens its windows between 250 and 500 pixels from a desktop's top left (its dialogs in the middle);
# the host stands below them when the desktop is tall enough, and in a narrow column to their left when not (its
# controls then flow into more rows), so that it never covers the buddy list.
host_at="0,0,520,470"
if [ "$headless" -eq 0 ]; then
    if [ "$desk_height" -ge 800 ]; then
        host_width=$((desk_width < 760 ? desk_width : 760))
        host_height=$((desk_height - 510 < 460 ? desk_height - 510 : 460))
        host_at="0,$((desk_height - host_height)),$host_width,$host_height"
    else
        host_at="0,0,245,$desk_height"
    fi
fi

# The server picks a free port and writes it down; 30 s is far more than it needs.
rm -f "$root/port"
WINEPREFIX="${prefixes[0]}" wine "$bin/GameServer.exe" --port 0 --port-file "$(WINEPREFIX="${prefixes[0]}" winepath -w "$root/port")" \
    >"$root/server.log" 2>&1 &
started+=($!)
server=$!
for _ in $(seq 300); do [ -s "$root/port" ] && break; sleep 0.1; done
[ -s "$root/port" ] || { echo "The game server did not start; see $root/server.log" >&2; exit 1; }
port="$(tr -d '\r\n' <"$root/port")"
echo "Game server on 127.0.0.1:$port (its log: $root/server.log)"

# Starts a player's host on a desktop of its own, named after the player, and places that desktop: the left half
# of the screen for Player One, the right half for Player Two.
host() { # role, name, x on the screen, more options...
    local role=$1 name=$2 x=$3 prefix="$root/wine-$1" folder desktop window
    shift 3
    folder="$(WINEPREFIX="$prefix" winepath -w "$root/$role")"
    # A Wine desktop's name cannot hold a space.
    desktop="${name// /}"
    WINEPREFIX="$prefix" wine explorer "/desktop=$desktop,${desk_width}x$desk_height" "$bin/ParlaxaHost.exe" \
        --folder "$folder" --server "127.0.0.1:$port" --name "$name" --at "$host_at" "$@" >/dev/null 2>&1 &
    started+=($!)
    hosts+=($!)
    for _ in $(seq 150); do
        window="$(xdotool search --name "^$desktop - Wine desktop\$" 2>/dev/null | head -n 1)" && [ -n "$window" ] && break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        echo "The desktop of $name did not appear." >&2
        return
    fi
    xdotool windowmove "$window" "$x" 0
    xdotool set_window --name "$name" "$window"
    xprop -id "$window" -set WM_NAME "$name"
}

if [ "$headless" -eq 0 ]; then
    host one "Player One" 0 --open-list
    host two "Player Two" "$((screen_width / 2))" --open-list
    echo "Player One's desktop is on the left, Player Two's on the right. Close either host, or press Ctrl+C, to end."
    # Whichever ends first, the server or a host, ends the playground.
    wait -n "$server" "${hosts[@]}" || true
    exit 0
fi

# Headless: each side starts from the module's first run and plays its part of the script.
for role in one two; do
    rm -f "$root/$role"/*.ready "$root/$role"/data.oye "$root/$role"/*.txt "$root/$role"/*.log
done
host one "Player One" 0 --demo one
host two "Player Two" "$((screen_width / 2))" --demo two
shots="$build/screenshots"
mkdir -p "$shots"
rm -f "$shots"/playground-*.png

# Each picture waits, a bounded time, for the stage's marker from the players named.
shoot() { # stage, picture, roles...
    local stage=$1 shot="$shots/playground-$2.png" role ready
    shift 2
    for _ in $(seq 900); do
        ready=1
        for role in "$@"; do [ -e "$root/$role/$stage.ready" ] || ready=0; done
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
