#!/bin/sh
# Builds the libFuzzer targets natively with clang, 64-bit and 32-bit (the module's own width, so that its
# arithmetic is fuzzed as it runs), and runs every target in both widths, the targets side by side. The time
# given per target is divided between the two widths. Any crash, leak, timeout or oversized allocation fails the
# run; each run prints its execution count.
# Usage: run-fuzz.sh [seconds per target, default 60] [target ...]   (default: every *Fuzz target)
# FUZZ_BUILD_DIR chooses the build folder (default: $TMPDIR/tolvaris-fuzz).
set -eu

seconds=${1:-60}
[ $# -gt 0 ] && shift
# libFuzzer takes a time of 0 as no limit at all.
[ "$seconds" -gt 0 ] || { echo "no fuzzing: 0 s"; exit 0; }
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${FUZZ_BUILD_DIR:-${TMPDIR:-/tmp}/tolvaris-fuzz}

if [ $# -gt 0 ]; then
    targets="$*"
else
    targets=$(cd "$root/tests/fuzz" && ls *Fuzz.cpp | sed 's/\.cpp$//')
fi

mkdir -p "$build"
# Quiet unless the build fails.
run_logged() {
    log=$1
    shift
    if ! "$@" >"$log" 2>&1; then
        cat "$log" >&2
        exit 1
    fi
}
for width in 64 32; do
    flags=""
    [ "$width" = 32 ] && flags=-m32
    run_logged "$build/build-$width.log" cmake -S "$root" -B "$build/$width" -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags"
    for target in $targets; do
        run_logged "$build/build-$width.log" cmake --build "$build/$width" --target "$target" -j8
    done
done

# One width's run of one target; its output goes to a log of its own, its last line says how it went.
fuzz() {
    target=$1 width=$2 time=$3
    name=$(echo "$target" | sed 's/Fuzz$//' | tr 'A-Z' 'a-z')
    # Seeds and dictionary live in the tree; the fuzzer's own finds go to a scratch corpus per width.
    seeds="$root/tests/fuzz/seeds/$name"
    [ -d "$seeds" ] || seeds=
    dict="$root/tests/fuzz/$name.dict"
    [ -f "$dict" ] && dict="-dict=$dict" || dict=
    corpus="$build/corpus/$target-$width"
    log="$build/$target-$width.log"
    mkdir -p "$corpus"
    if (cd "$build/$width" && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
            UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
            "./tests/fuzz/$target" -max_total_time="$time" -timeout=10 -rss_limit_mb=1024 \
            -malloc_limit_mb=64 -max_len=65536 -print_final_stats=1 $dict \
            -artifact_prefix="$build/$target-$width-" "$corpus" $seeds) >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzzed $target $width-bit for $time s: ${runs:-?} executions, 0 crashes"
    else
        tail -n 40 "$log"
        echo "$target $width-bit FAILED; the input that failed is in $build/$target-$width-*, the log is $log"
        return 1
    fi
}

wide=$(((seconds + 1) / 2))
narrow=$((seconds / 2))
pids=""
for target in $targets; do
    echo "fuzzing $target for $seconds s: $wide s 64-bit, $narrow s 32-bit"
    (
        status=0
        fuzz "$target" 64 "$wide" || status=1
        [ "$narrow" -eq 0 ] || fuzz "$target" 32 "$narrow" || status=1
        exit $status
    ) >"$build/$target.result" 2>&1 &
    pids="$pids $!"
done
status=0
for pid in $pids; do
    wait "$pid" || status=1
done
for target in $targets; do
    cat "$build/$target.result"
done
exit $status
