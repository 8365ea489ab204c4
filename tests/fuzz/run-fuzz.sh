#!/bin/sh
# Builds the libFuzzer targets natively with clang and runs each for a bounded time; any crash, leak, timeout or
# oversized allocation fails the run.
# Usage: run-fuzz.sh [seconds per target, default 60] [target ...]   (default: every *Fuzz target)
# FUZZ_BUILD_DIR chooses the build folder (default: $TMPDIR/tolvaris-fuzz).
set -eu

seconds=${1:-60}
[ $# -gt 0 ] && shift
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
    if ! "$@" >"$build/build.log" 2>&1; then
        cat "$build/build.log" >&2
        exit 1
    fi
}
run_logged cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
for target in $targets; do
    run_logged cmake --build "$build" --target "$target" -j8
done

status=0
for target in $targets; do
    # Seeds of DataFileFuzz live in seeds/datafile; the fuzzer's own finds go to a scratch corpus, not the tree.
    seeds="$root/tests/fuzz/seeds/$(echo "$target" | sed 's/Fuzz$//' | tr 'A-Z' 'a-z')"
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    [ -d "$seeds" ] || seeds=
    echo "fuzzing $target for $seconds s"
    if ! (cd "$build" && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
            UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
            "./tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
            -malloc_limit_mb=64 -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/$target-" \
            "$corpus" $seeds); then
        echo "$target FAILED; the input that failed is in $build/$target-*" >&2
        status=1
    fi
done
exit $status
