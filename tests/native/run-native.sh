#!/bin/sh
# Builds the core's own tests natively with clang under AddressSanitizer and UndefinedBehaviorSanitizer, 64-bit
# and 32-bit (the module's own width), and runs both. Any failing test or sanitizer report fails the run.
# NATIVE_BUILD_DIR chooses the build folder (default: $TMPDIR/tolvaris-native).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${NATIVE_BUILD_DIR:-${TMPDIR:-/tmp}/tolvaris-native}
mkdir -p "$build"

status=0
for width in 64 32; do
    flags=""
    [ "$width" = 32 ] && flags=-m32
    log="$build/build-$width.log"
    if ! { cmake -S "$root" -B "$build/$width" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
            -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" &&
           cmake --build "$build/$width" --target tolvaris_core_tests -j8; } >"$log" 2>&1; then
        cat "$log"
        echo "native core tests ($width-bit): the build failed"
        status=1
        continue
    fi
    if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "$build/$width/tests/native/tolvaris_core_tests" --gtest_brief=1; then
        echo "native core tests ($width-bit, ASan and UBSan): passed"
    else
        echo "native core tests ($width-bit, ASan and UBSan): FAILED"
        status=1
    fi
done
exit $status
