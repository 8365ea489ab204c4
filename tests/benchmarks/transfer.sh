#!/usr/bin/env bash
# The transfer benchmark: builds, then runs PASSES passes (default 5) over a FILE_MIB MiB seeded file (default
# 16). Each pass moves the file with the module's own sender and receiver in two Wine processes, with a bare
# WSAAsyncSelect loop using the module's pieces (498/4096), with a bare loop using 64 KiB pieces, and with a
# native 64 KiB loop outside Wine; then it prints medians with min and max, MiB/s, CPU seconds per MiB and the
# module's ratios to the bare 498/4096 loop. This prints figures; it is not a test and passes or fails nothing
# but a file that arrives different.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$top/build}"
passes="${PASSES:-5}"
mib="${FILE_MIB:-16}"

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

results="$build/bench/results.txt"
: >"$results"
source_file="$build/bench/native-source.bin"
python3 -c "
import random, sys
random.seed(1)
open(sys.argv[1], 'wb').write(random.randbytes($mib * 1048576))" "$source_file"
for ((pass = 1; pass <= passes; pass++)); do
    wine "$build/bin/transfer_bench.exe" $((mib * 1048576)) "$pass" 2>/dev/null | tr -d '\r' | grep '^result' | tee -a "$results"
    "$native" "$source_file" "$build/bench/native-target.bin" | tee -a "$results"
done
rm -f "$source_file" "$build/bench/native-target.bin"

python3 - "$results" <<'PY'
import statistics, sys
rows = {}
bad = 0
for line in open(sys.argv[1]):
    _, kind, seconds, cpu, mib, ok = line.split()[:6]
    bad += ok != "ok"
    rows.setdefault(kind, []).append((float(seconds), float(cpu), float(mib)))
order = ["module", "bare-498/4096", "bare-64KiB", "native-64KiB"]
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
if "module" in figures and "bare-498/4096" in figures:
    m, b = figures["module"], figures["bare-498/4096"]
    print()
    print("module / bare-498/4096: speed %.2f (target at least 0.90), CPU per MiB %.2f (target at most 1.10)" % (
        m[0] / b[0], m[1] / b[1]))
print("CPU counts both processes of a pass (Wine's server, which both talk to, is not included).")
if bad:
    print("%d transfer(s) arrived different from the source" % bad)
    sys.exit(1)
PY
