#!/usr/bin/env bash
# The test command: installs what is missing, builds, runs every test through Wine under virtual displays,
# and beside them the core's own tests natively under sanitizers and the fuzz targets, 64-bit and 32-bit, for
# FUZZ_SECONDS per target (default 60) divided between the two widths. Exits non-zero on any failure.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$top/build}"
fuzz_seconds="${FUZZ_SECONDS:-60}"
# TEST_FILTER=regex runs only the tests whose names match (CTest -R), for a quicker look at one area.
filter=()
[ -z "${TEST_FILTER:-}" ] || filter=(-R "$TEST_FILTER")

bash "$top/tools/setup.sh"
BUILD_DIR="$build" bash "$top/tools/build.sh"

# Tests run side by side in slots: each slot is a Wine prefix with its own wineserver and its own Xvfb display,
# so that windows, focus and the foreground of one test never meet another's.
slots="${TEST_SLOTS:-$(nproc)}"
[ "$slots" -le 8 ] || slots=8
# Code page 1252 for the ANSI calls, UTF-8 file names on the Unix side (en_US.UTF-8 is not installed here).
export LANG=C.UTF-8
export WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export TOLVARIS_WINE_BASE="$build/wine-slot"
base=100
while :; do
    taken=0
    for ((slot = 0; slot < slots; slot++)); do
        d=$((base + slot))
        if [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ]; then taken=1; fi
    done
    [ "$taken" -eq 0 ] && break
    base=$((base + slots))
done
export TOLVARIS_DISPLAY_BASE=$base

pids=()
cleanup() {
    for ((slot = 0; slot < slots; slot++)); do
        WINEPREFIX="$TOLVARIS_WINE_BASE-$slot" wineserver -k >/dev/null 2>&1 || true
    done
    [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" >/dev/null 2>&1 || true
    # The walk-through ends what it started when told to.
    [ -z "${walk_pid:-}" ] || kill "$walk_pid" >/dev/null 2>&1 || true
}
trap cleanup EXIT

start_slot() {
    local slot=$1
    export WINEPREFIX="$TOLVARIS_WINE_BASE-$slot" DISPLAY=":$((base + slot))"
    for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$((base + slot))" ] && break; sleep 0.1; done
    bash "$top/tools/wine-prefix.sh" unmanaged
    # One persistent server per slot for the whole run, so that each test process starts in a fraction of a
    # second. What it prints (a list of the objects still open when it is stopped, at times) goes to a log of its
    # own, so that the test summary stays the run's last word.
    wineserver -p >"$build/wineserver-$slot.log" 2>&1
    # Wine's own services start with the first program of a session and inherit its output; started here, they
    # do not hold CTest's pipes open.
    wine cmd /c exit >/dev/null 2>&1 || true
}
for ((slot = 0; slot < slots; slot++)); do
    Xvfb ":$((base + slot))" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
done
for ((slot = 0; slot < slots; slot++)); do start_slot "$slot" & done
wait_failed=0
for job in $(jobs -p); do
    case " ${pids[*]} " in *" $job "*) continue ;; esac
    wait "$job" || wait_failed=1
done
[ "$wait_failed" -eq 0 ] || { echo "setting up the Wine slots failed" >&2; exit 1; }

spec="$build/wine-slots.json"
{
    printf '{"version":{"major":1,"minor":0},"local":[{"wineslot":['
    for ((slot = 0; slot < slots; slot++)); do
        [ "$slot" -eq 0 ] || printf ','
        printf '{"id":"%d","slots":1}' "$slot"
    done
    printf ']}]}\n'
} >"$spec"

# The fuzzers run beside the tests, each on a core of its own, with their output kept in a log; the lines that
# say what was fuzzed, how often, and what failed are printed afterwards.
fuzz_log="$build/fuzz.log"
fuzz_pid=""
if [ "$fuzz_seconds" -gt 0 ]; then
    FUZZ_BUILD_DIR="$build/fuzz" bash "$top/tests/fuzz/run-fuzz.sh" "$fuzz_seconds" >"$fuzz_log" 2>&1 &
    fuzz_pid=$!
fi

# The core's own tests, native under AddressSanitizer and UndefinedBehaviorSanitizer, beside the Wine suite.
native_log="$build/native-tests.log"
NATIVE_BUILD_DIR="$build/native" bash "$top/tests/native/run-native.sh" >"$native_log" 2>&1 &
native_pid=$!

# The playground's walk-through (real X input on a display of its own) runs beside the tests too; its log is
# build/walkthrough.log. TEST_FILTER runs it only when the filter matches "Walkthrough".
walk_log="$build/walkthrough.log"
walk_pid=""
if [ -z "${TEST_FILTER:-}" ] || grep -qE -- "$TEST_FILTER" <<<"Walkthrough"; then
    WALKTHROUGH_NO_BUILD=1 BUILD_DIR="$build" bash "$top/tests/walkthrough/walkthrough.sh" >"$walk_log" 2>&1 &
    walk_pid=$!
fi

status=0
# A filter that names only the walk-through matches no test of CTest's, which CTest would report as an error.
listed=""
[ -z "${TEST_FILTER:-}" ] || listed="$(ctest --test-dir "$build" -N "${filter[@]}")"
if grep -q '^Total Tests: 0$' <<<"$listed"; then
    echo "No Wine test matches \"$TEST_FILTER\"." | tee "$build/ctest.log"
else
    ctest --test-dir "$build" -j"$slots" "${filter[@]}" --resource-spec-file "$spec" --output-on-failure \
        --timeout 120 2>&1 | tee "$build/ctest.log" || status=$?
fi

# Waits for a job that ran beside CTest (nothing to wait for when its id is empty), prints the lines of its log
# that match pattern and, when it failed, the end of that log; a failure fails the run.
finish_beside() {
    local pid=$1 log=$2 pattern=$3 what=$4 job_status=0
    [ -n "$pid" ] || return 0
    wait "$pid" || job_status=$?
    grep -E -- "$pattern" "$log" || true
    if [ "$job_status" -ne 0 ]; then
        tail -n 60 "$log"
        echo "$what failed; the whole log is $log"
        status=1
    fi
}
finish_beside "$fuzz_pid" "$fuzz_log" '^fuzzing|^fuzzed|FAILED|ERROR|SUMMARY' "fuzzing"
finish_beside "$native_pid" "$native_log" '^native core tests' "the native core tests"
finish_beside "$walk_pid" "$walk_log" '] passed in ' "the playground walk-through"
walk_pid=""
# The test summary stands last.
grep -E '^[0-9]+% tests passed' "$build/ctest.log" || true
exit $status
