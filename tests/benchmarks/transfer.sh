#!/usr/bin/env bash
# The transfer benchmark: builds, then runs PASSES passes (default 5) over a FILE_MIB MiB seeded file (default
# 64). Each pass moves the file with the module's own sender and receiver in two Wine processes, with a bare
# WSAAsyncSelect loop using 64 KiB pieces, and with a bare loop using the module's old pieces (498 sent, 4096
# received), in an order that rotates from pass to pass; then with a native 64 KiB loop outside Wine. It prints
# medians with min and max of MiB/s and CPU seconds per MiB (both processes of a pass and Wine's server), the
# receiving host's longest wait for one message during the module's passes, and the module's ratios to the bare
# 64 KiB loop. Each arrival is compared byte for byte after its clock has stopped. This prints figures; it is
# not a test and fails nothing but a file that arrives different.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$top/build}"
passes="${PASSES:-5}"
mib="${FILE_MIB:-64}"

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
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    kill "$xvfb" >/dev/null 2>&1 || true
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

results="$build/bench/results.txt"
: >"$results"
source_file="$build/bench/native-source.bin"
python3 -c "
import random, sys
random.seed(1)
open(sys.argv[1], 'wb').write(random.randbytes($mib * 1048576))" "$source_file"
for ((pass = 1; pass <= passes; pass++)); do
    wine "$build/bin/transfer_bench.exe" $((mib * 1048576)) "$pass" "$server_pid" 2>/dev/null | tr -d '\r' |
        grep '^result' | tee -a "$results"
    "$native" "$source_file" "$build/bench/native-target.bin" | tee -a "$results"
done
rm -f "$source_file" "$build/bench/native-target.bin"

python3 - "$results" "$server_pid" <<'PY'
import statistics, sys
rows, gaps = {}, []
bad = 0
for line in open(sys.argv[1]):
    fields = line.split()
    _, kind, seconds, cpu, mib, ok = fields[:6]
    bad += ok != "ok"
    rows.setdefault(kind, []).append((float(seconds), float(cpu), float(mib)))
    if kind == "module" and "gap" in fields:
        gaps.append(int(fields[fields.index("gap") + 1]))
order = ["module", "bare-64KiB", "bare-498/4096", "native-64KiB"]
print()
print("%-14s %6s %28s %30s" % ("kind", "passes", "MiB/s median (min..max)", "CPU s/MiB median (min..max)"))
figures = {}
for kind in order:
    if kind not in rows:
        continue
    speed = [m / s for s, c, m in rows[kind]]
    cpu = [c / m for s, c, m in rows[kind]]
    figures[kind] = (statistics.median(speed), statistics.median(cpu))
    print("%-14s %6d %10.1f (%7.1f ..%7.1f) %12.4f (%7.4f ..%7.4f)" % (
        kind, len(speed), statistics.median(speed), min(speed), max(speed),
        statistics.median(cpu), min(cpu), max(cpu)))
print()
if "module" in figures and "bare-64KiB" in figures:
    m, b = figures["module"], figures["bare-64KiB"]
    print("module / bare-64KiB: speed %.2f (target at least 0.80), CPU per MiB %.2f (target at most 1.50)" % (
        m[0] / b[0], m[1] / b[1]))
if "module" in figures and "bare-498/4096" in figures:
    m, b = figures["module"], figures["bare-498/4096"]
    print("module / bare-498/4096: speed %.2f, CPU per MiB %.2f" % (m[0] / b[0], m[1] / b[1]))
if gaps:
    print("receiving host's longest wait for one message during the module's passes: %d ms (target at most 100)"
          % max(gaps))
if sys.argv[2] != "0":
    print("CPU counts both Wine processes of a pass and Wine's server (from its /proc stat, 10 ms steps).")
else:
    print("CPU counts both Wine processes of a pass; Wine's server was not found and is not included.")
if bad:
    print("%d transfer(s) arrived different from the source" % bad)
    sys.exit(1)
PY
