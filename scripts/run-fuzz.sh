#!/bin/bash
# Fuzzes the two ways outside bytes reach the plug-in, a host's saved state and a preset file
# loaded in the editor, with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, for a bounded time each.
#
#   scripts/run-fuzz.sh [seconds per target]       default 60
#
# The build goes to build-fuzz (ORLENTA_FUZZ_BUILD_DIR overrides it). Each target starts
# from the committed seed corpus (fuzz/corpus) and keeps what it finds in
# build-fuzz/corpus-<target>, so later runs carry on from there. A crash, a sanitizer report
# or a broken rule stops the run with the input saved as build-fuzz/crash-*.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_PER_TARGET=${1:-60}
BUILD_DIR=${ORLENTA_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DORLENTA_SANITIZE=address,undefined,fuzzer-no-link \
    -DORLENTA_BUILD_FUZZERS=ON -DORLENTA_BUILD_TESTS=OFF -DORLENTA_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" --target orlenta-fuzz-state orlenta-fuzz-preset-load

# The fuzzers keep framework objects alive to the end on purpose; leaks of the inputs
# themselves would still show as growth, which -rss_limit_mb catches.
export ASAN_OPTIONS="detect_leaks=0 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"

# The editor wants a display.
display=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    display=(xvfb-run -a)
fi

for target in state preset-load; do
    corpus="$BUILD_DIR/corpus-$target"
    log="$BUILD_DIR/fuzz-$target.log"
    mkdir -p "$corpus"
    echo "--- orlenta-fuzz-$target, ${SECONDS_PER_TARGET} s (log: $log)"
    if ! "${display[@]}" "$BUILD_DIR/fuzz/orlenta-fuzz-$target" \
        -max_total_time="$SECONDS_PER_TARGET" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
        -dict="$ROOT/fuzz/state.dict" -artifact_prefix="$BUILD_DIR/crash-$target-" \
        -print_final_stats=1 "$corpus" "$ROOT/fuzz/corpus" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "orlenta-fuzz-$target failed; the input is saved as $BUILD_DIR/crash-$target-*"
        exit 1
    fi
    grep -E "^(#[0-9]+ +(INITED|DONE)|stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb))" "$log"
done
