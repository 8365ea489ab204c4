#!/usr/bin/env bash
# The playground walked through as the README's "Trying it" says, with real keyboard and mouse input (xdotool) on a
# virtual display of its own: host/run.sh starts the two players, and the test adds a buddy, waits for them to come
# online, rests the mouse on the buddy and its group for their tips, finds one with the filter box, whispers both
# ways, rests the mouse on an IM window's button for its tip, recalls the line and finds it in the history, keeps a
# whisper while the other player is offline and sees it go out at the log-on, sees an unread mark come and go,
# sends a file through both file dialogs, finds it in the Transfers window, opens the log, searches every log and
# opens the match's, asks @who, sets an online alert and sees its notice when the buddy connects again, switches
# the module off and on, opens the settings, sets
# a note and asks @note, adds a group, and ends it all with Ctrl+C; then it starts the playground again, finds the
# note and the group still there, and ends it by closing a host with its close box. What it sees it reads from the
# windows' texts (walkthrough_windows.exe only reads). A screenshot of each step goes to
# build/screenshots/walkthrough-*.png. Builds what it needs first (nothing when all is built); exits non-zero on any
# failure.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$top/build}"
bin="$build/bin"
root="$build/walkthrough"
shots="$build/screenshots"
limit="${WALKTHROUGH_SECONDS:-420}"
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
started_at=$(date +%s)

say() { printf '[walkthrough %3ds] %s\n' "$(($(date +%s) - started_at))" "$*"; }

# WALKTHROUGH_NO_BUILD=1: the caller has just built everything (the test command).
if [ -z "${WALKTHROUGH_NO_BUILD:-}" ]; then
    bash "$top/tools/setup.sh"
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" \
            -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    cmake --build "$build" -j"$(nproc)" --target ParlaxaHost GameServer walkthrough_windows prefix_fonts >/dev/null
fi

# Each run starts from the module's first start; the prefixes are kept, as a user's would be.
rm -rf "$root/one" "$root/two" "$root/send"
mkdir -p "$root/send" "$shots"
rm -f "$shots"/walkthrough-*.png

# Xvfb picks a free display itself and writes its number once it is ready, so that walk-throughs started side
# by side never take the same one.
rm -f "$root/display"
Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp 5>"$root/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$root/display" ] && break; sleep 0.1; done
[ -s "$root/display" ] || { echo "[walkthrough] no virtual display" >&2; kill "$xvfb"; exit 1; }
export DISPLAY=":$(tr -d '\n' <"$root/display")"

run=""
watchdog=""
failed=0
prefixes=("$root/wine-server" "$root/wine-one" "$root/wine-two")
# Ends whatever is still running: the playground by its Ctrl+C, then by force, then the display.
cleanup() {
    trap - EXIT INT TERM
    [ -z "$watchdog" ] || kill "$watchdog" 2>/dev/null || true
    if [ -n "$run" ] && kill -0 "$run" 2>/dev/null; then
        kill -INT -- "-$run" 2>/dev/null || true
        for _ in $(seq 100); do kill -0 "$run" 2>/dev/null || break; sleep 0.1; done
        kill -KILL -- "-$run" 2>/dev/null || true
        for prefix in "${prefixes[@]}"; do WINEPREFIX="$prefix" wineserver -k9 >/dev/null 2>&1 || true; done
    fi
    [ -z "$run" ] || wait "$run" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
trap 'say "stopped"; exit 1' INT TERM

fail() {
    say "FAILED: $*"
    import -display "$DISPLAY" -window root "$shots/walkthrough-failed.png" 2>/dev/null || true
    windows one >"$root/windows-one.txt"
    windows two >"$root/windows-two.txt"
    say "the screen at the failure: $shots/walkthrough-failed.png; the windows: $root/windows-one.txt and" \
        "$root/windows-two.txt; run.sh's output: $root/run.log"
    exit 1
}

# A hard limit on the whole walk-through, whatever hangs.
(
    trap 'kill "$nap" 2>/dev/null; exit 0' TERM
    sleep "$limit" &
    nap=$!
    wait "$nap"
    echo "[walkthrough] over ${limit}s; giving up" >&2
    kill -TERM $$
) &
watchdog=$!

# Job control gives run.sh a process group of its own with Ctrl+C's default meaning, as in a terminal.
start_playground() {
    set -m
    PLAYGROUND_DIR="$root" PLAYGROUND_NO_BUILD=1 bash "$top/host/run.sh" >>"$root/run.log" 2>&1 &
    run=$!
    set +m
}
: >"$root/run.log"

# ---- Reading the screen ----

# Everything visible on a player's desktop (role one or two), one window or tree item a line.
windows() {
    WINEPREFIX="$root/wine-$1" wine "$bin/walkthrough_windows.exe" "Player${1^}" 2>/dev/null | tr -d '\r' || true
}
# The handle of a top-level window whose title is exactly title.
top_window() { # listing, title
    awk -F'\t' -v title="$2" '$1 == "window" && $2 == "00000000" && $7 == title { print $3; exit }' <<<"$1"
}
# A top-level window whose title contains part.
top_window_with() { # listing, part
    awk -F'\t' -v part="$2" '$1 == "window" && $2 == "00000000" && index($7, part) { print $3; exit }' <<<"$1"
}
# A child's field: by its parent and control id, or by its parent and its text.
child_by_id() { # listing, parent, id
    awk -F'\t' -v parent="$2" -v id="$3" '$1 == "window" && $2 == parent && $5 == id { print $3; exit }' <<<"$1"
}
child_by_text() { # listing, parent, text
    awk -F'\t' -v parent="$2" -v text="$3" '$1 == "window" && $2 == parent && $7 == text { print $3; exit }' <<<"$1"
}
# The nth child of a class (1 for the first).
child_by_class() { # listing, parent, class, n
    awk -F'\t' -v parent="$2" -v class="$3" -v n="$4" \
        '$1 == "window" && $2 == parent && $4 == class && ++seen == n { print $3; exit }' <<<"$1"
}
# The keyboard is in an edit box of the active window, which is window.
typing_into() { # role, window
    awk -F'\t' -v window="$2" '$1 == "focus" && $2 == window && $4 == "Edit" { found = 1 } END { exit !found }' \
        <<<"$(windows "$1")"
}
# A popup menu is open.
menu_open() { # role
    awk -F'\t' '$1 == "window" && $4 == "#32768" { found = 1 } END { exit !found }' <<<"$(windows "$1")"
}
text_of() { # listing, window
    awk -F'\t' -v window="$2" '$1 == "window" && $3 == window { print $7; exit }' <<<"$1"
}
rect_of() { # listing, window
    awk -F'\t' -v window="$2" '$1 == "window" && $3 == window { print $6; exit }' <<<"$1"
}
# The cells of a list view's rows in a top-level window, one row a line, tab-separated.
list_rows() { # listing, window
    awk -F'\t' -v window="$2" '
        $1 == "window" && $2 == window && $4 == "SysListView32" { list = $3 }
        $1 == "row" && $2 == list { line = $4; for (i = 5; i <= NF; ++i) line = line "\t" $i; print line }' <<<"$1"
}
# A tree item's line: its status icon (0 an online buddy) and its place.
tree_item() { # listing, label
    awk -F'\t' -v label="$2" '$1 == "item" && $6 == label { print $4 "\t" $5; exit }' <<<"$1"
}

# Where a desktop's top left is on the X screen.
origin() { # role
    local name window
    name="Player ${1^}"
    window="$(xdotool search --name "^$name\$" 2>/dev/null | head -n 1)"
    [ -n "$window" ] || return 1
    xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }'
}

# ---- Acting on it ----

# The middle of a rectangle "x,y,width,height" of a player's desktop, on the X screen.
middle() { # role, rect
    local ox oy x y w h
    read -r ox oy < <(origin "$1")
    IFS=, read -r x y w h <<<"$2"
    echo "$((ox + x + w / 2)) $((oy + y + h / 2))"
}
click() { # role, rect
    local x y
    read -r x y < <(middle "$1" "$2")
    xdotool mousemove "$x" "$y" click 1
    sleep 0.2
}
double_click() { # role, rect
    local x y
    read -r x y < <(middle "$1" "$2")
    xdotool mousemove "$x" "$y" click --repeat 2 --delay 120 1
    sleep 0.2
}
# Rests the mouse in the middle of a rectangle, coming from a little beside it as a hand would.
rest_on() { # role, rect
    local x y
    read -r x y < <(middle "$1" "$2")
    xdotool mousemove "$((x - 4))" "$((y - 2))"
    sleep 0.2
    xdotool mousemove "$x" "$y"
}
type_text() { xdotool type --delay 30 "$1"; }
key() { xdotool key --delay 60 "$@"; }
shot() { # step name
    import -display "$DISPLAY" -window root "$shots/walkthrough-$1.png"
    say "screenshot walkthrough-$1.png"
}

# Polls a condition (a shell command) every few tenths of a second for at most seconds; false when it never held.
wait_for() { # seconds, what, command...
    local seconds=$1 what=$2 deadline
    shift 2
    deadline=$(($(date +%s) + seconds))
    until "$@"; do
        [ "$(date +%s)" -lt "$deadline" ] || fail "$what (waited ${seconds}s)"
        sleep 0.3
    done
}

host_shows() { # role, text
    local listing host
    listing="$(windows "$1")"
    host="$(top_window "$listing" "Parlaxa - Player ${1^}")"
    [ -n "$host" ] && [[ "$(text_of "$listing" "$(child_by_id "$listing" "$host" 107)")" == *"$2"* ]]
}
window_there() { # role, title part
    [ -n "$(top_window_with "$(windows "$1")" "$2")" ]
}
buddy_online() { # role, buddy
    local item
    item="$(tree_item "$(windows "$1")" "$2")"
    [ "${item%%$'\t'*}" = 0 ]
}
buddy_placed() { # role, buddy
    local item
    item="$(tree_item "$(windows "$1")" "$2")"
    [ -n "$item" ] && [[ "${item#*$'\t'}" != -1,* ]]
}
im_shows() { # role, title, text
    local listing im
    listing="$(windows "$1")"
    im="$(top_window "$listing" "$2")"
    [ -n "$im" ] && [[ "$(text_of "$listing" "$(child_by_class "$listing" "$im" Edit 1)")" == *"$3"* ]]
}
input_holds() { # role, title, text
    local listing im
    listing="$(windows "$1")"
    im="$(top_window "$listing" "$2")"
    [ -n "$im" ] && [ "$(text_of "$listing" "$(child_by_class "$listing" "$im" Edit 2)")" = "$3" ]
}
log_has() { # file, text
    [ -f "$1" ] && grep -qF "$2" "$1"
}
# Presses a host's button after typing name into its Name box over what it held (Ctrl+A selects it all).
host_button() { # role, button id, name, what the box held
    local listing host
    listing="$(windows "$1")"
    host="$(top_window "$listing" "Parlaxa - Player ${1^}")"
    click "$1" "$(rect_of "$listing" "$(child_by_id "$listing" "$host" 110)")"
    [ -z "${4:-}" ] || type_text "$4"
    key ctrl+a
    type_text "$3"
    click "$1" "$(rect_of "$listing" "$(child_by_id "$listing" "$host" "$2")")"
}

ID_SWITCH_ON=100
ID_SWITCH_OFF=101
ID_CONNECT=103
ID_DISCONNECT=104
ID_CHAT=107
ID_INPUT=108
ID_ADD_BUDDY=121

# Types a line into a host's Chat line and presses Enter.
chat_line() { # role, line
    local listing host
    listing="$(windows "$1")"
    host="$(top_window "$listing" "Parlaxa - Player ${1^}")"
    click "$1" "$(rect_of "$listing" "$(child_by_id "$listing" "$host" "$ID_INPUT")")"
    type_text "$2"
    key Return
}
press_host_button() { # role, id
    local listing host
    listing="$(windows "$1")"
    host="$(top_window "$listing" "Parlaxa - Player ${1^}")"
    click "$1" "$(rect_of "$listing" "$(child_by_id "$listing" "$host" "$2")")"
}
# A tooltip window is up on the player's desktop with exactly this text.
tip_shows() { # role, text
    awk -F'\t' -v text="$2" '$1 == "window" && $4 == "tooltips_class32" && $7 == text { found = 1 } END { exit !found }' \
        <<<"$(windows "$1")"
}
# A tree item shows in bold: its buddy has unread whispers.
buddy_bold() { # role, label
    awk -F'\t' -v label="$2" '$1 == "item" && $6 == label { found = ($7 == 1); exit } END { exit !found }' \
        <<<"$(windows "$1")"
}
# A tree item whose label begins with part (a group's label ends in its counts).
tree_has() { # role, part
    awk -F'\t' -v part="$2" '$1 == "item" && index($6, part) == 1 { found = 1 } END { exit !found }' \
        <<<"$(windows "$1")"
}
# Clicks into a window's caption, which brings it to the front, a little in from its left.
click_caption() { # role, title
    local listing x y
    listing="$(windows "$1")"
    IFS=, read -r x y _ _ <<<"$(rect_of "$listing" "$(top_window "$listing" "$2")")"
    click "$1" "$((x + 60)),$((y + 6)),0,0"
}
# Presses the button with that text in the top-level window with that title, brought to the front first (an IM
# window may stand over the buddy list's buttons).
press_in() { # role, title, button text
    local listing window
    listing="$(windows "$1")"
    window="$(top_window "$listing" "$2")"
    [ -n "$window" ] || fail "no window \"$2\" in Player ${1^}'s desktop"
    click_caption "$1" "$2"
    click "$1" "$(rect_of "$listing" "$(child_by_text "$listing" "$window" "$3")")"
}
# Kestrel's greeting in each desktop, closed by Alt+F4 on its IM window.
close_greetings() {
    local role
    for role in one two; do
        wait_for 20 "Kestrel's greeting in Player ${role^}'s desktop" window_there "$role" "Kestrel - Player ${role^}"
    done
    [ -z "${1:-}" ] || shot "$1"
    for role in one two; do
        click_caption "$role" "Kestrel - Player ${role^}"
        key alt+F4
        wait_for 10 "Kestrel's IM window closed in Player ${role^}'s desktop" \
            eval "! window_there $role 'Kestrel - Player ${role^}'"
    done
}
# Waits for the playground to come up: both desktops side by side, both hosts logged in, both buddy lists open.
wait_for_playground() {
    local one_x one_y two_x two_y one_width
    # The desktops come once run.sh has set the prefixes up; reading windows before would start programs in a
    # prefix that is being made, which keeps its set-up waiting.
    wait_for 120 "both players' desktops" eval 'origin one >/dev/null && origin two >/dev/null'
    wait_for 60 "both hosts logged in to the game server" \
        eval 'host_shows one "* Logged in to the game server" && host_shows two "* Logged in to the game server"'
    wait_for 20 "both buddy lists open" eval 'window_there one Tolvaris && window_there two Tolvaris'
    read -r one_x one_y < <(origin one)
    read -r two_x two_y < <(origin two)
    one_width=$(xwininfo -id "$(xdotool search --name '^Player One$' | head -n 1)" | awk '/Width:/ { print $NF }')
    [ "$one_y" -eq 0 ] && [ "$two_y" -eq 0 ] && [ "$((one_x + one_width))" -le "$two_x" ] ||
        fail "the desktops are not side by side: Player One at $one_x,$one_y ($one_width wide), Player Two at $two_x,$two_y"
}
# Waits for run.sh to end after whatever ended it, at most 10 s, and for nothing of the playground to be left.
expect_ended() { # what ended it
    local ended=0 left
    for _ in $(seq 100); do
        kill -0 "$run" 2>/dev/null || { ended=1; break; }
        sleep 0.1
    done
    [ "$ended" -eq 1 ] || fail "run.sh still runs 10 s after $1"
    wait "$run" 2>/dev/null || true
    run=""
    left="$(grep -lsF "WINEPREFIX=$root/wine-" /proc/[0-9]*/environ 2>/dev/null || true)"
    [ -z "$left" ] || fail "processes of the playground are left after $1: $(echo "$left" | tr '\n' ' ')"
    [ -z "$(xdotool search --name '^Player (One|Two)$' 2>/dev/null)" ] || fail "a desktop is still open after $1"
}

# ---- The walk ----

say "starting host/run.sh on display $DISPLAY"
start_playground
wait_for_playground

say "Kestrel's greeting: its IM window opens over the buddy list; close it (Alt+F4)"
close_greetings 1-start

say "a log-on: Player Two into Player One's Name box, Add buddy; the same the other way round"
# Something left in the box is replaced whole: the buddy is Player Two, not MiraPlayer Two.
host_button one "$ID_ADD_BUDDY" "Player Two" "Mira"
wait_for 10 "Player One's host to add the buddy" host_shows one "* Module command Add buddy for Player Two"
host_button two "$ID_ADD_BUDDY" "Player One"
wait_for 10 "Player Two's host to add the buddy" host_shows two "* Module command Add buddy for Player One"
wait_for 30 "Player Two online in Player One's buddy list" buddy_online one "Player Two"
wait_for 10 "the log-on notice in Player One's host" host_shows one "(<> Player|Two is logged on."
# The group opens: click it and press the right arrow key.
listing="$(windows one)"
group="$(awk -F'\t' '$1 == "item" && $3 == 0 && index($6, "Hoi Polloi") { print $5; exit }' <<<"$listing")"
[ -n "$group" ] || fail "no group Hoi Polloi in Player One's buddy list"
click one "$group"
key Right
wait_for 10 "Player Two shown in the open group" buddy_placed one "Player Two"
shot 2-online

say "tips in the list: the mouse rests on Player Two (\"Online\"), then on the group (its counts)"
item="$(tree_item "$(windows one)" "Player Two")"
rest_on one "${item#*$'\t'}"
wait_for 10 "the tip \"Online\" over Player One's buddy list" tip_shows one "Online"
shot 2a-tip
listing="$(windows one)"
group="$(awk -F'\t' '$1 == "item" && $3 == 0 && index($6, "Hoi Polloi") { print $5; exit }' <<<"$listing")"
rest_on one "$group"
wait_for 10 "the tip \"2 of 2 online\" over Player One's buddy list" tip_shows one "2 of 2 online"

say "finding a buddy: click Find a buddy in Player One's list, type two; Esc shows everyone again"
listing="$(windows one)"
box="$(child_by_class "$listing" "$(top_window "$listing" Tolvaris)" Edit 1)"
[ -n "$box" ] || fail "no Find a buddy box in Player One's buddy list"
click one "$(rect_of "$listing" "$box")"
type_text "two"
only_player_two() { [ -z "$(tree_item "$(windows one)" Marrowen)" ] && buddy_placed one "Player Two"; }
wait_for 10 "only Player Two shown while the box holds two" only_player_two
shot 2b-find
key Escape
wait_for 10 "Marrowen shown again after Esc" eval '[ -n "$(tree_item "$(windows one)" Marrowen)" ]'

say "a whisper: type two again, Down and Enter open Player Two's IM window; type a line, Enter"
type_text "two"
wait_for 10 "only Player Two shown again" only_player_two
key Down Return
wait_for 10 "Player One's IM window with Player Two" window_there one "Player Two - Player One"
listing="$(windows one)"
im="$(top_window "$listing" "Player Two - Player One")"
click one "$(rect_of "$listing" "$(child_by_class "$listing" "$im" Edit 2)")"
line="Hello Player Two, this is Player One typing."
type_text "$line"
key Return
wait_for 10 "the line in Player Two's IM window" im_shows two "Player One - Player Two" "$line"
wait_for 10 "the line in Player One's IM window" im_shows one "Player Two - Player One" "$line"
wait_for 10 "the line in Player One's log" log_has "$root/one/Player Two_log.txt" "$line"
wait_for 10 "the line in Player Two's log" log_has "$root/two/Player One_log.txt" "$line"
listing="$(windows two)"
im_two="$(top_window "$listing" "Player One - Player Two")"
click two "$(rect_of "$listing" "$(child_by_class "$listing" "$im_two" Edit 2)")"
reply="Hi Player One, Player Two here."
type_text "$reply"
key Return
wait_for 10 "the reply in Player One's IM window" im_shows one "Player Two - Player One" "$reply"
wait_for 10 "the reply in Player Two's IM window" im_shows two "Player One - Player Two" "$reply"
shot 3-whisper

say "a tip: the mouse rests on the Add Buddy picture button of Player One's IM window, which says \"Add buddy\""
listing="$(windows one)"
im="$(top_window "$listing" "Player Two - Player One")"
button="$(child_by_text "$listing" "$im" "Add Buddy")"
[ -n "$button" ] || fail "no Add Buddy button in Player One's IM window"
rest_on one "$(rect_of "$listing" "$button")"
wait_for 10 "the tip \"Add buddy\" over Player One's IM window" tip_shows one "Add buddy"
shot 3a-tip

say "recall and find in Player Two's IM window: Ctrl+Up brings the reply back, Ctrl+F finds it in the history"
# The keyboard is still in Player Two's input line, where the reply was typed.
key ctrl+Up
wait_for 5 "the reply recalled into Player Two's input line" input_holds two "Player One - Player Two" "$reply"
key Escape
wait_for 5 "Player Two's input line empty again" input_holds two "Player One - Player Two" ""
key ctrl+f
wait_for 10 "the keyboard in Player Two's Find dialog" eval 'typing_into two "$(top_window "$(windows two)" Find)"'
# Another case than the reply's: the match is found all the same, and selected in the history.
type_text "PLAYER two HERE"
key Return
sleep 0.5
listing="$(windows two)"
history="$(child_by_class "$listing" "$im_two" Edit 1)"
read -r from to < <(awk -F'\t' -v box="$history" '$1 == "selection" && $2 == box { print $3, $4; exit }' <<<"$listing")
# The listing spells line breaks out; printf's %b puts them back, so that the offsets count as the box does.
found="$(printf '%b' "$(text_of "$listing" "$history")")"
found="${found:${from:-0}:$((${to:-0} - ${from:-0}))}"
[ "$found" = "Player Two here" ] || fail "Find selected \"$found\" in Player Two's history, not \"Player Two here\""
shot 3-find
key Escape
wait_for 5 "Player Two's Find dialog closed" eval '[ -z "$(top_window "$(windows two)" Find)" ]'

say "a whisper that waits: Player Two disconnects, Player One's whisper is kept and goes out once Player Two is back"
press_host_button two "$ID_DISCONNECT"
wait_for 30 "Player Two's log-off in Player One's IM window" \
    im_shows one "Player Two - Player One" "<> The user has logged off."
# The keyboard stays with Player Two's desktop after its button until Player One's desktop has the X focus.
xdotool windowfocus --sync "$(xdotool search --name '^Player One$' | head -n 1)"
click_caption one "Player Two - Player One"
listing="$(windows one)"
click one "$(rect_of "$listing" "$(child_by_class "$listing" "$im" Edit 2)")"
wait_for 10 "the keyboard in Player One's IM window" typing_into one "$im"
waiting="See you when you are back."
type_text "$waiting"
key Return
wait_for 10 "the kept notice in Player One's IM window" \
    im_shows one "Player Two - Player One (1 waiting)" "Kept: it will be sent when Player Two comes online."
shot 3c-waiting
press_host_button two "$ID_CONNECT"
wait_for 40 "the kept whisper in Player Two's IM window" im_shows two "Player One - Player Two" "$waiting"
wait_for 10 "nothing left waiting in Player One's IM window" \
    eval '[ -n "$(top_window "$(windows one)" "Player Two - Player One")" ]'

say "an unread mark: Player Two whispers while Player One is in the host; activating the IM window clears it"
# A click into the host's display makes the host the active window of Player One's desktop, as when the player
# is in the game. (A click on a caption or into the tree would leave Wine's move or drag loop waiting, and the next
# click, in Player Two's desktop, would not bring the keyboard there.)
listing="$(windows one)"
click one "$(rect_of "$listing" "$(child_by_id "$listing" "$(top_window "$listing" "Parlaxa - Player One")" 107)")"
host_active() { awk -F'\t' -v window="$(top_window "$(windows one)" "Parlaxa - Player One")" \
    '$1 == "focus" && $2 == window { found = 1 } END { exit !found }' <<<"$(windows one)"; }
wait_for 5 "Player One's host active" host_active
eval '! buddy_bold one "Player Two"' || fail "Player Two bold in Player One's buddy list before any unread whisper"
# The X keyboard goes to a desktop only when a click there changes its active window: Player Two's IM window is
# active already, so Player Two's host is clicked first.
listing="$(windows two)"
click two "$(rect_of "$listing" "$(child_by_id "$listing" "$(top_window "$listing" "Parlaxa - Player Two")" 107)")"
click two "$(rect_of "$listing" "$(child_by_class "$listing" "$im_two" Edit 2)")"
type_text "Are you there?"
key Return
wait_for 10 "the whisper in Player One's IM window" im_shows one "Player Two - Player One" "Are you there?"
wait_for 10 "Player Two bold in Player One's buddy list" buddy_bold one "Player Two"
shot 3b-unread
listing="$(windows one)"
click one "$(rect_of "$listing" "$(child_by_class "$listing" "$im" Edit 2)")"
wait_for 10 "Player Two's mark cleared by activating the IM window" eval '! buddy_bold one "Player Two"'

say "a transfer: Send File in Player One's IM window, both file dialogs by keyboard"
head -c 300000 /dev/urandom >"$root/send/walkthrough-notes.bin"
cp "$root/send/walkthrough-notes.bin" "$root/sent-copy.bin"
offered="$(WINEPREFIX="$root/wine-one" winepath -w "$root/send/walkthrough-notes.bin")"
listing="$(windows one)"
click one "$(rect_of "$listing" "$(child_by_text "$listing" "$im" "Send File")")"
wait_for 10 "Player One's open-file dialog" window_there one "Select file to send"
# The dialog starts with the keyboard in its file name box.
wait_for 10 "the keyboard in Player One's open-file dialog" \
    eval 'typing_into one "$(top_window "$(windows one)" "Select file to send")"'
type_text "$offered"
key Return
wait_for 15 "the File Transfer Request in Player Two's desktop" window_there two "File Transfer Request"
listing="$(windows two)"
request="$(top_window "$listing" "File Transfer Request")"
click two "$(rect_of "$listing" "$(child_by_id "$listing" "$request" 6)")"
wait_for 10 "Player Two's save-file dialog" window_there two "Save file as"
wait_for 10 "the keyboard in Player Two's save-file dialog" \
    eval 'typing_into two "$(top_window "$(windows two)" "Save file as")"'
# The offered name is kept: the dialog starts in Player Two's own folder for received files.
key Return
wait_for 30 "the file to arrive in Player Two's received folder" \
    eval 'cmp -s "$root/sent-copy.bin" "$root/two/received/walkthrough-notes.bin"'
wait_for 10 "Finished sending. in Player One's transfer window" window_there one "Finished sending."
wait_for 10 "Finished downloading. in Player Two's transfer window" window_there two "Finished downloading."
cmp -s "$root/sent-copy.bin" "$root/send/walkthrough-notes.bin" || fail "the file that was sent has changed"
shot 4-transfer
# The transfer windows stay on top of the IM windows until closed.
for role in one two; do
    listing="$(windows "$role")"
    [ "$role" = one ] && finished="Finished sending." || finished="Finished downloading."
    click "$role" "$(rect_of "$listing" "$(child_by_text "$listing" "$(top_window "$listing" "$finished")" Close)")"
    wait_for 10 "Player ${role^}'s transfer window closed" eval "! window_there $role '$finished'"
done

say "the transfer history: File > Transfers in Player Two's buddy list lists the download"
click_caption two Tolvaris
# F10 enters the menu bar at File, Down opens it, T is Transfers' key.
key F10 Down t
wait_for 10 "the Transfers window in Player Two's desktop" window_there two Transfers
listing="$(windows two)"
row="$(list_rows "$listing" "$(top_window "$listing" Transfers)" | head -n 1)"
[[ "$row" == *$'\tReceived\tPlayer One\twalkthrough-notes.bin\t300000\tFinished' ]] ||
    fail "the newest row of Player Two's Transfers window is \"$row\", not the finished download"
shot 4b-transfers
key Escape
wait_for 10 "the Transfers window closed" eval '! window_there two Transfers'

say "the log: View Log in Player One's IM window"
listing="$(windows one)"
click one "$(rect_of "$listing" "$(child_by_text "$listing" "$im" "View Log")")"
wait_for 20 "notepad with Player One's log of Player Two" window_there one "Player Two_log"
shot 5-view-log
listing="$(windows one)"
click_caption one "$(text_of "$listing" "$(top_window_with "$listing" "Player Two_log")")"
key alt+F4
wait_for 10 "notepad closed" eval '! window_there one "Player Two_log"'

say "a search: Ctrl+Shift+F in Player One's buddy list, a line of the whisper in another case, Enter; Down, Enter opens its log"
click_caption one Tolvaris
key ctrl+shift+f
wait_for 10 "Player One's Search History window" window_there one "Search History"
wait_for 10 "the keyboard in the Search History box" \
    eval 'typing_into one "$(top_window "$(windows one)" "Search History")"'
type_text "PLAYER ONE typing"
key Return
search_says() { # text
    local listing
    listing="$(windows one)"
    [[ "$(text_of "$listing" "$(child_by_id "$listing" "$(top_window "$listing" "Search History")" 1553)")" == "$1"* ]]
}
wait_for 10 "one match listed in the Search History window" search_says "1 match in "
shot 5b-search
key Down Return
wait_for 20 "notepad with Player One's log of Player Two, from the match" window_there one "Player Two_log"
listing="$(windows one)"
click_caption one "$(text_of "$listing" "$(top_window_with "$listing" "Player Two_log")")"
key alt+F4
wait_for 10 "notepad closed" eval '! window_there one "Player Two_log"'
click_caption one "Search History"
key Escape
wait_for 10 "the Search History window closed" eval '! window_there one "Search History"'

say "@who in Player One's Chat line"
chat_line one "@who"
wait_for 10 "the online buddies in Player One's host" \
    eval 'host_shows one "(* Tolvaris: Online Users" && host_shows one "(* Player Two"'

say "an alert: Alert When Online on Player Two in Player One's list; Player Two's host disconnects and connects"
click_caption one Tolvaris
item="$(tree_item "$(windows one)" "Player Two")"
read -r x y < <(middle one "${item#*$'\t'}")
xdotool mousemove "$x" "$y" click 3
wait_for 10 "Player Two's menu in Player One's buddy list" menu_open one
key a
wait_for 10 "the alert in Player One's keeping file" grep -qaF $'alert\tPlayer|Two' "$root/one/keeping.txt"
press_host_button two "$ID_DISCONNECT"
wait_for 30 "Player Two offline in Player One's buddy list" eval '! buddy_online one "Player Two"'
press_host_button two "$ID_CONNECT"
wait_for 30 "the notice Player Two is online in Player One's desktop" window_there one "Player Two is online"
shot 5b-alert
wait_for 15 "the notice gone after 5 seconds" eval '! window_there one "Player Two is online"'

say "switching off and on: Switch off saves the data file, Switch on polls again"
before="$(stat -c %y "$root/one/data.oye")"
press_host_button one "$ID_SWITCH_OFF"
wait_for 10 "Player One's module switched off" host_shows one "* Module switched off"
wait_for 10 "the data file saved at switching off" eval '[ "$(stat -c %y "$root/one/data.oye")" != "$before" ]'
press_host_button one "$ID_SWITCH_ON"
wait_for 10 "Player One's module switched on" host_shows one "* Module switched on"

say "the settings: the buddy list's Settings button, then Cancel"
press_in one Tolvaris Settings
wait_for 10 "the settings dialog" window_there one "Tolvaris Settings"
shot 6-settings
press_in one "Tolvaris Settings" Cancel
wait_for 10 "the settings dialog closed" eval '! window_there one "Tolvaris Settings"'

say "a note: Edit Note on Player Two (right-click), then @note Player Two"
note="Plays on Tuesdays"
click_caption one Tolvaris
item="$(tree_item "$(windows one)" "Player Two")"
read -r x y < <(middle one "${item#*$'\t'}")
xdotool mousemove "$x" "$y" click 3
wait_for 10 "Player Two's menu in Player One's buddy list" menu_open one
# Message, Send File, Summon, Join, then Edit Note.
key Down Down Down Down Down Return
wait_for 10 "the note dialog" window_there one "Set note for Player Two."
wait_for 10 "the keyboard in the note dialog" \
    eval 'typing_into one "$(top_window "$(windows one)" "Set note for Player Two.")"'
type_text "$note"
press_in one "Set note for Player Two." OK
wait_for 10 "the note dialog closed" eval '! window_there one "Set note for Player Two."'
chat_line one "@note Player Two"
wait_for 10 "the note in Player One's host" host_shows one "([TL] Player Two: \"$note\""
shot 7-note

say "the filter emptied: Esc in Player One's Find a buddy box shows every group again"
listing="$(windows one)"
click one "$(rect_of "$listing" "$(child_by_class "$listing" "$(top_window "$listing" Tolvaris)" Edit 1)")"
key Escape
wait_for 10 "Marrowen shown again after Esc" eval '[ -n "$(tree_item "$(windows one)" Marrowen)" ]'

say "a new group: +Group in Player One's buddy list"
press_in one Tolvaris +Group
wait_for 10 "the Add Group dialog" window_there one "Add Group"
wait_for 10 "the keyboard in the Add Group dialog" \
    eval 'typing_into one "$(top_window "$(windows one)" "Add Group")"'
type_text "Walk Friends"
key Return
wait_for 10 "the group Walk Friends in Player One's buddy list" tree_has one "Walk Friends"

say "Ctrl+C ends everything; the hosts close their modules first, which save"
kill -INT -- "-$run"
expect_ended "Ctrl+C"
shot 8-ended

say "the second start: the note and the group are still there"
start_playground
wait_for_playground
close_greetings
wait_for 10 "the group Walk Friends after the restart" tree_has one "Walk Friends"
wait_for 10 "Player Two in Player One's buddy list after the restart" tree_has one "Player Two"
chat_line one "@note Player Two"
wait_for 10 "the note after the restart" host_shows one "([TL] Player Two: \"$note\""
shot 9-restarted

say "closing a host with its close box ends the playground, and both modules save"
press_in one Tolvaris +Group
wait_for 10 "the Add Group dialog in Player One's desktop" window_there one "Add Group"
wait_for 10 "the keyboard in the Add Group dialog" \
    eval 'typing_into one "$(top_window "$(windows one)" "Add Group")"'
type_text "After Restart"
key Return
wait_for 10 "the group After Restart in Player One's buddy list" tree_has one "After Restart"
press_in two Tolvaris +Group
wait_for 10 "the Add Group dialog in Player Two's desktop" window_there two "Add Group"
wait_for 10 "the keyboard in the Add Group dialog" \
    eval 'typing_into two "$(top_window "$(windows two)" "Add Group")"'
type_text "Closing Time"
key Return
wait_for 10 "the group Closing Time in Player Two's buddy list" tree_has two "Closing Time"
listing="$(windows two)"
IFS=, read -r x y w _ <<<"$(rect_of "$listing" "$(top_window "$listing" "Parlaxa - Player Two")")"
# The close box: the caption's right end.
click two "$((x + w - 14)),$((y + 10)),0,0"
expect_ended "closing Player Two's host"
grep -qaF "Closing Time" "$root/two/data.oye" || fail "Player Two's data file lacks the group added before closing"
# Player One's host was asked to close by run.sh when Player Two's ended.
grep -qaF "After Restart" "$root/one/data.oye" || fail "Player One's data file lacks the group added before the end"
shot 10-closed

say "passed in $(($(date +%s) - started_at)) s"
