#!/bin/bash
# Fuzzes the ways outside bytes reach ORLENTA with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, one target after the other. Two kinds of target
# (fuzz/CMakeLists.txt):
#   parse level    state-reader, preset-reader, audio-probe: the readers alone, no audio played,
#                  thousands of inputs a second, for long runs of tens of millions
#   full pipeline  state, preset-load, audio-file: a state restored into a live processor, a
#                  preset loaded through the editor, an audio file read to its end
#
#   scripts/run-fuzz.sh [seconds]                every target for a bounded time (default 60)
#   scripts/run-fuzz.sh --runs N [target...]     N executions of each target named (default all)
#   scripts/run-fuzz.sh --merge [target...]      minimise what the runs found into fuzz/minimised/
#   scripts/run-fuzz.sh --replay [target...]     every kept input once, each within the per-input
#                                                limit, and nothing else: the test command's check,
#                                                whose verdict depends only on the commit
#
# Targets are named without the orlenta-fuzz- prefix. The fuzzers come from the
# AddressSanitizer tree the sanitized test run builds (build-asan; ORLENTA_ASAN_BUILD_DIR
# overrides it), so they cost no build of their own. Each target starts from its seeds
# (fuzz/corpus for state blobs and preset files, fuzz/corpus-audio for audio files: hand-made
# inputs and every input that once failed) and its minimised corpus in fuzz/minimised/<target>,
# and keeps what it finds in build-asan/fuzz-corpus/<target>, so later runs carry on from
# there. A crash, a sanitizer report, a broken rule or an input that takes longer than the
# per-input limit (-timeout: a reader that stalls is a finding) stops the run with the input
# saved as build-asan/crash-<target>-* (crash-<target>-timeout-* for a slow one).
# Long runs belong under nice: `nice -n 19 scripts/run-fuzz.sh --runs 10000000 state-reader`.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${ORLENTA_ASAN_BUILD_DIR:-$ROOT/build-asan}
source "$ROOT/scripts/sanitized-tree.sh"

limit=(-max_total_time=60)
merge=0 replay=0
case "${1:-}" in
    --runs) limit=(-runs="${2:?--runs needs a count}"); shift 2 ;;
    --merge) merge=1; shift ;;
    --replay) replay=1; shift ;;
    "") ;;
    *) limit=(-max_total_time="$1"); shift ;;
esac

mapfile -t all_targets < <(sed -n 's/^orlenta_add_fuzzer(orlenta-fuzz-\([a-z-]*\) .*/\1/p' "$ROOT/fuzz/CMakeLists.txt")
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

sanitized_tree address "$BUILD_DIR" "${targets[@]/#/orlenta-fuzz-}"

# The fuzzers keep framework objects alive to the end on purpose; leaks of the inputs
# themselves would still show as growth, which -rss_limit_mb catches. (libFuzzer's own
# -detect_leaks would run every input that allocates more than it frees a second time, for a
# leak check that is switched off here.)
# The allocator keeps freed memory instead of handing it back to the system now and then: on a
# busy machine that madvise call alone has taken longer than the per-input limit.
export ASAN_OPTIONS="detect_leaks=0 allocator_release_to_os_interval_ms=-1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"

# What each target reads: state blobs and preset files are the same bytes.
seeds_for()
{
    case "$1" in
        state | preset-load | state-reader | preset-reader) echo "$ROOT/fuzz/corpus" ;;
        audio-file | audio-probe) echo "$ROOT/fuzz/corpus-audio" ;;
        *) [ -d "$ROOT/fuzz/corpus/$1" ] && echo "$ROOT/fuzz/corpus/$1" ;;
    esac
    return 0
}

dictionary_for()
{
    case "$1" in
        state | preset-load | state-reader | preset-reader) echo "-dict=$ROOT/fuzz/state.dict" ;;
        audio-file | audio-probe) echo "-dict=$ROOT/fuzz/audio-file.dict" ;;
        *) [ -f "$ROOT/fuzz/$1.dict" ] && echo "-dict=$ROOT/fuzz/$1.dict" ;;
    esac
    return 0
}

for target in "${targets[@]}"; do
    fuzzer="$BUILD_DIR/fuzz/orlenta-fuzz-$target"
    found="$BUILD_DIR/fuzz-corpus/$target"
    minimised="$ROOT/fuzz/minimised/$target"
    log="$BUILD_DIR/fuzz-$target.log"
    mkdir -p "$found" "$minimised"
    mapfile -t seeds < <(seeds_for "$target")
    mapfile -t dictionary < <(dictionary_for "$target")
    # Every input here takes milliseconds; ten seconds (wall clock, under the sanitizers, at
    # nice 19 on a machine busy with builds) means a reader that does not stop.
    options=(-max_len=8192 -timeout=10 -rss_limit_mb=2048 -detect_leaks=0 "${dictionary[@]}")

    if [ $replay = 1 ]; then
        # Each input file is run once (libFuzzer names it before it runs it), with no mutation.
        mapfile -t kept < <(find "${seeds[@]}" "$minimised" -maxdepth 1 -type f ! -name README.md | sort)
        if ! with_display "$fuzzer" -timeout=10 -rss_limit_mb=2048 -detect_leaks=0 \
            -artifact_prefix="$BUILD_DIR/crash-$target-" "${kept[@]}" >"$log" 2>&1; then
            tail -n 40 "$log"
            input=$(sed -n 's/^Running: //p' "$log" | tail -n 1)
            echo "orlenta-fuzz-$target: ${input:-an input} stalls (longer than 10 s), crashes or breaks a rule"
            exit 1
        fi
        echo "orlenta-fuzz-$target: ${#kept[@]} kept inputs replayed, each within 10 s, no findings"
        continue
    fi

    if [ $merge = 1 ]; then
        # Only inputs that add coverage beyond the seeds are kept; libFuzzer names them by
        # their SHA-1.
        scratch=$(mktemp -d)
        for dir in "${seeds[@]}"; do
            find "$dir" -maxdepth 1 -type f -exec cp {} "$scratch/" \;
        done
        with_display "$fuzzer" -merge=1 "${options[@]}" "$scratch" "$minimised" "$found" >"$log" 2>&1
        rm -f "$minimised"/*
        find "$scratch" -maxdepth 1 -regextype posix-extended -regex '.*/[0-9a-f]{40}' -exec cp {} "$minimised/" \;
        rm -rf "$scratch"
        echo "orlenta-fuzz-$target: $(ls "$minimised" | wc -l) inputs beyond the seeds in fuzz/minimised/$target"
        continue
    fi

    echo "--- orlenta-fuzz-$target, ${limit[*]} (log: $log)"
    if ! with_display "$fuzzer" "${limit[@]}" "${options[@]}" -artifact_prefix="$BUILD_DIR/crash-$target-" \
        -print_final_stats=1 "$found" "$minimised" "${seeds[@]}" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "orlenta-fuzz-$target failed; the input is saved as $BUILD_DIR/crash-$target-*"
        exit 1
    fi
    # Executions and their rate, coverage (cov: edges, ft: features) and the corpus at the end
    # of the run. libFuzzer separates the run count from DONE with a tab.
    done_line=$(grep -E "^#[0-9]+[[:space:]]+DONE" "$log" | tail -n 1 || true)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    summary=$(sed -E 's/^#[0-9]+[[:space:]]+DONE[[:space:]]+//; s/ +lim:.*//; s/ +exec.*//' <<<"$done_line")
    echo "orlenta-fuzz-$target: ${runs:-?} executions (${rate:-?}/s), ${summary:-no coverage line in the log}, no findings"
done
