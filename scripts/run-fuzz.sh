#!/bin/bash
# Fuzzes the ways outside bytes reach the product, a host's saved state, a preset file
# loaded in the editor and an audio file given to the renderer, with clang's libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, for a bounded time each.
#
#   scripts/run-fuzz.sh [seconds per target]       default 60
#
# ORLENTA_FUZZ_TARGETS picks some of them (default: "state preset-load audio-file"). The
# build goes to build-fuzz (ORLENTA_FUZZ_BUILD_DIR overrides it). Each target starts from
# its committed seed corpus (fuzz/corpus, fuzz/corpus-audio for audio files) and keeps what
# it finds in build-fuzz/corpus-<target>, so later runs carry on from there. libsndfile and
# its codecs come from Debian without coverage instrumentation: the audio fuzzer is guided by
# the renderer's own reading code and the seeds' variety, and catches crashes in the
# libraries all the same. A crash, a sanitizer report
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
TARGETS=(${ORLENTA_FUZZ_TARGETS:-state preset-load audio-file})
cmake --build "$BUILD_DIR" --target "${TARGETS[@]/#/orlenta-fuzz-}"

# The fuzzers keep framework objects alive to the end on purpose; leaks of the inputs
# themselves would still show as growth, which -rss_limit_mb catches.
export ASAN_OPTIONS="detect_leaks=0 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"

# The editor wants a display.
display=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    display=(xvfb-run -a)
fi

for target in "${TARGETS[@]}"; do
    seeds="$ROOT/fuzz/corpus" dict="$ROOT/fuzz/state.dict"
    if [ "$target" = audio-file ]; then
        seeds="$ROOT/fuzz/corpus-audio" dict="$ROOT/fuzz/audio.dict"
    fi
    corpus="$BUILD_DIR/corpus-$target"
    log="$BUILD_DIR/fuzz-$target.log"
    mkdir -p "$corpus"
    echo "--- orlenta-fuzz-$target, ${SECONDS_PER_TARGET} s (log: $log)"
    if ! "${display[@]}" "$BUILD_DIR/fuzz/orlenta-fuzz-$target" \
        -max_total_time="$SECONDS_PER_TARGET" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
        -dict="$dict" -artifact_prefix="$BUILD_DIR/crash-$target-" \
        -print_final_stats=1 "$corpus" "$seeds" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "orlenta-fuzz-$target failed; the input is saved as $BUILD_DIR/crash-$target-*"
        exit 1
    fi
    grep -E "^(#[0-9]+ +(INITED|DONE)|stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb))" "$log"
done
