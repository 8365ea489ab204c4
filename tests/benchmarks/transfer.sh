#!/usr/bin/env bash
# The transfer benchmark: builds, then for each size in SIZES (MiB, default "64 384 512") runs PASSES passes
# (default 5) over a seeded file of that size. Each pass moves the file with the module's own sender and receiver
# in two Wine processes, both ways ("module": received here; "module-send": sent from here), with a bare
# WSAAsyncSelect loop using 1 MiB pieces (the practical limit under Wine), with one using 64 KiB pieces, and with
# one using the module's old pieces (498 sent, 4096 received; at 64 MiB and below only), in an order that
# rotates from pass to pass; then
# with a native 64 KiB loop outside Wine. It prints medians with min and max of MiB/s and CPU seconds per MiB
# (both processes of a pass and Wine's server), the medians of the ratios of the module to the bare loops taken
# pass by pass, and what the host doing the module's side saw meanwhile: its 50 ms timer's ticks, the longest
# wait of a key press and of a repaint, and the seconds in which the transfer window's counter changed; for the
# module receiving, also how long its window and handshake took and its pace from the first bytes on. Each
# arrival is compared byte for byte after its clock has stopped. This prints figures; it is not a test and fails
# nothing but a file that arrives different. Last, four downloads and four uploads run at once (SHARES_MIB each,
# default 256) and it prints the least share of any of them over any second, set against an even share.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$top/build}"
passes="${PASSES:-5}"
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
    wine "$build/bin/transfer_bench.exe" $((mib * 1048576)) "$pass" "$server_pid" 2>/dev/null | tr -d '\r' |
        grep '^result' >>"$results" || true
    "$native" "$source_file" "$files/native-target.bin" >>"$results"
    rm -f "$files/native-target.bin"
done
rm -f "$source_file"

python3 - "$results" "$server_pid" "$mib" "$passes" <<'PY'
import statistics, sys
rows, passes_of, users, firsts = {}, {}, {}, {}
bad = 0
pass_no = {}
for line in open(sys.argv[1]):
    fields = line.split()
    _, kind, seconds, cpu, mib, ok = fields[:6]
    bad += ok != "ok"
    n = pass_no.get(kind, 0)
    pass_no[kind] = n + 1
    rows.setdefault(kind, []).append((float(seconds), float(cpu), float(mib), n))
    if "ticks" in fields:
        at = fields.index("ticks")
        users.setdefault(kind, []).append([int(x) for x in fields[at + 1:at + 3]] +
                                          [int(x) for x in fields[at + 4:at + 6]] +
                                          [int(x) for x in fields[at + 7:at + 9]] +
                                          [int(x) for x in fields[at + 10:at + 12]])
    if "first" in fields:
        firsts.setdefault(kind, []).append((float(fields[fields.index("first") + 1]) / 1000.0, n))
order = ["module", "module-send", "bare-1MiB", "bare-64KiB", "bare-498/4096", "native-64KiB"]
print()
print("%s MiB, %s passes" % (sys.argv[3], sys.argv[4]))
print("%-14s %6s %28s %30s" % ("kind", "passes", "MiB/s median (min..max)", "CPU s/MiB median (min..max)"))
for kind in order:
    if kind not in rows:
        continue
    speed = [m / s for s, c, m, n in rows[kind]]
    cpu = [c / m for s, c, m, n in rows[kind]]
    print("%-14s %6d %10.1f (%7.1f ..%7.1f) %12.4f (%7.4f ..%7.4f)" % (
        kind, len(speed), statistics.median(speed), min(speed), max(speed),
        statistics.median(cpu), min(cpu), max(cpu)))
print()
def paired(kind, base):
    a = {n: (m / s, c / m) for s, c, m, n in rows.get(kind, [])}
    b = {n: (m / s, c / m) for s, c, m, n in rows.get(base, [])}
    both = sorted(set(a) & set(b))
    if not both:
        return None
    return (statistics.median([a[n][0] / b[n][0] for n in both]),
            statistics.median([a[n][1] / b[n][1] for n in both]), len(both))
for kind in ["module", "module-send"]:
    for base, target in [("bare-1MiB", "speed at least 0.80, CPU per MiB at most 1.50"), ("bare-64KiB", "speed at least 0.80"),
                         ("bare-498/4096", "")]:
        r = paired(kind, base)
        if r:
            print("%-11s / %-13s paired over %d passes: speed %.2f, CPU per MiB %.2f%s" % (
                kind, base, r[2], r[0], r[1], ("   (target: %s)" % target) if target else ""))
# From the first bytes written on: the module's pace once its window and the handshake are done.
bare = {n: m / s for s, c, m, n in rows.get("bare-1MiB", [])}
whole = {n: (s, m) for s, c, m, n in rows.get("module", [])}
paces = [(n, whole[n][1] / (whole[n][0] - first)) for first, n in firsts.get("module", [])
         if n in whole and 0 < first < whole[n][0]]
if paces:
    print("module      first bytes after %.0f ms (median); from there %.1f MiB/s, paired with the whole bare-1MiB "
          "pass: speed %.2f" % (statistics.median([f for f, n in firsts["module"]]) * 1000,
                                statistics.median([p for n, p in paces]),
                                statistics.median([p / bare[n] for n, p in paces if n in bare] or [0])))
print()
for kind in ["module", "module-send"]:
    if kind not in users:
        continue
    u = users[kind]
    got, expected = sum(x[0] for x in u), sum(x[1] for x in u)
    print("%-11s while it ran: 50 ms timer %d of %d ticks (%.0f%%, target at least 80%%); key press at most %d ms "
          "(%d pressed), repaint at most %d ms (%d asked; target both within 100 ms); counter changed in %d of %d "
          "seconds" % (kind, got, expected, 100.0 * got / max(expected, 1), max(x[2] for x in u), sum(x[3] for x in u),
                       max(x[4] for x in u), sum(x[5] for x in u), sum(x[6] for x in u), sum(x[7] for x in u)))
if sys.argv[2] != "0":
    print("CPU counts both Wine processes of a pass and Wine's server (from its /proc stat, 10 ms steps).")
else:
    print("CPU counts both Wine processes of a pass; Wine's server was not found and is not included.")
if bad:
    print("%d transfer(s) arrived different from the source" % bad)
    sys.exit(1)
PY
done

# Four downloads and four uploads at once, from and to four peers at addresses of their own.
shares_mib="${SHARES_MIB:-256}"
shares=$(wine "$build/bin/transfer_bench.exe" shares $((shares_mib * 1048576)) 2>/dev/null | tr -d '\r' | grep '^shares' || true)
echo
if [ -n "$shares" ]; then
    read -r _ down up windows ok _ starts <<<"$shares"
    echo "4 downloads and 4 uploads of $shares_mib MiB at once: over any second once all had started (of $windows), the least"
    echo "download had $down and the least upload $up of an even share (target at least 0.50); files $ok;"
    echo "started after (ms): $starts"
else
    echo "4 downloads and 4 uploads at once: the run did not finish"
fi
