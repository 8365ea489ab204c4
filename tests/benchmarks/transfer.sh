#!/usr/bin/env bash
# The transfer benchmark: builds, then for each size in SIZES (MiB, default "64 384 512") runs PASSES passes
# (default 8: a 512 MiB pass may last under half a second here, and each figure of the host's user is judged from
# 8 samples or more) over a seeded file of that size. Each pass moves the file with the module's own sender and
# receiver in two Wine processes, both ways ("module": received here; "module-send": sent from here), with a bare
# WSAAsyncSelect loop using 1 MiB pieces (the practical limit under Wine), with one using 64 KiB pieces, and with
# one using the module's old pieces (498 sent, 4096 received; at 64 MiB and below only), in an order that
# rotates from pass to pass; then
# with a native 64 KiB loop outside Wine. It prints medians with min and max of MiB/s and CPU seconds per MiB
# (both processes of a pass and Wine's server), the medians of the ratios of the module to the bare loops taken
# pass by pass, and what the host doing the module's side saw meanwhile: its 50 ms timer's ticks, the longest
# wait of a key press and of a repaint, and the seconds in which the transfer window's counter changed; for the
# module receiving, also how long its window and handshake took and its pace from the first bytes on. Each
# arrival is compared byte for byte after its clock has stopped. This prints figures; it is not a test and fails
# nothing but a file that arrives different. Then four downloads and four uploads run at once (SHARES_MIB each; by
# default sized from the bare loop's speed so that each lasts some 3 s or more) and it prints the least share of any
# of them over any second, set against an even share. Each pass's lines are printed as they come; last comes a
# table of every target, met, not met, or too short to judge (a figure from too few samples gets no verdict).
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$top/build}"
passes="${PASSES:-8}"
sizes="${SIZES:-64 384 512}"

bash "$top/tools/setup.sh"
BUILD_DIR="$build" bash "$top/tools/build.sh"
native="$build/bench/native_loop"
mkdir -p "$build/bench"
c++ -O2 -o "$native" "$top/tests/benchmarks/native_loop.cpp"

export WINEPREFIX="$build/bench/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
display=140
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$display"
# The files moved live in memory: on this machine's disk, what one kind leaves to be written back, and the blocks
# of what it deleted, keep the next kind's writes waiting by turns, which says nothing about the transfers.
files="$(mktemp -d /dev/shm/tolvaris-bench.XXXXXX)"
export TRANSFER_BENCH_FOLDER="Z:${files//\//\\}"
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    kill "$xvfb" >/dev/null 2>&1 || true
    rm -rf "$files"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
bash "$top/tools/wine-prefix.sh" unmanaged
wineserver -p
# Wine's services start with the first program and inherit its output: started here, they hold no pipe open.
wine cmd /c exit >/dev/null 2>&1 || true

# This prefix's server: the one whose working directory is the server folder named after the prefix's device
# and inode.
server_dir="server-$(printf '%x-%x' "0x$(stat -c %D "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")"
server_pid=0
for _ in $(seq 50); do
    for pid in $(pgrep -x wineserver32 || true) $(pgrep -x wineserver || true); do
        case "$(readlink "/proc/$pid/cwd" 2>/dev/null)" in */"$server_dir") server_pid=$pid ;; esac
    done
    [ "$server_pid" != 0 ] && break
    sleep 0.1
done
[ "$server_pid" != 0 ] || echo "Wine's server was not found: its CPU is left out" >&2

figures="$top/tests/benchmarks/transfer_figures.py"
verdicts="$build/bench/verdicts.txt"
: >"$verdicts"
status=0
for mib in $sizes; do
results="$build/bench/results-$mib.txt"
: >"$results"
source_file="$files/native-source.bin"
python3 -c "
import random, sys
random.seed(1)
with open(sys.argv[1], 'wb') as out:
    for _ in range($mib):
        out.write(random.randbytes(1048576))" "$source_file"
for ((pass = 1; pass <= passes; pass++)); do
    # Line by line, so that a pass's lines are kept and shown as they come, also when a later one never ends.
    wine "$build/bin/transfer_bench.exe" $((mib * 1048576)) "$pass" "$server_pid" 2>/dev/null |
        stdbuf -oL tr -d '\r' | grep --line-buffered -E '^(result|floor) ' | tee -a "$results" || true
    "$native" "$source_file" "$files/native-target.bin" | tee -a "$results"
    rm -f "$files/native-target.bin"
done
rm -f "$source_file"

python3 "$figures" size "$results" "$mib" "$passes" "$server_pid" "$verdicts" || status=1
done

# Four downloads and four uploads at once, from and to four peers at addresses of their own, each big enough to
# last some 3 s or more: eight transfers share about the bare loop's speed, so each moves near an eighth of it.
shares_mib="${SHARES_MIB:-$(python3 "$figures" shares-size "$build/bench/results-${sizes##* }.txt")}"
shares=$(wine "$build/bin/transfer_bench.exe" shares $((shares_mib * 1048576)) 2>/dev/null | stdbuf -oL tr -d '\r' |
    grep '^shares' || true)
echo "$shares"
python3 "$figures" shares "$shares" "$shares_mib" "$verdicts" || status=1
python3 "$figures" table "$verdicts"
exit "$status"
