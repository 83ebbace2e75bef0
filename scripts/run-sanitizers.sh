#!/bin/bash
# Sanitized test runs, each in a build folder of its own:
#   address  AddressSanitizer + UndefinedBehaviorSanitizer (leaks included), the whole suite,
#            built with clang in the tree the fuzz targets come from (scripts/sanitized-tree.sh),
#            then the editor lifecycle and editor rounds of the host tests: a sanitized host
#            loading the plain tree's VST3 and LV2 (build them first: scripts/build.sh)
#   thread   ThreadSanitizer, the tests that drive real threads against each other
#            (files named *ConcurrencyTest.cpp, built as a program of their own)
#
#   scripts/run-sanitizers.sh [address|thread|all]      default: all
#
# Any report fails the run: the sanitizers stop the test program at the first finding and
# its exit code is ours. ORLENTA_ASAN_BUILD_DIR and ORLENTA_TSAN_BUILD_DIR override the
# folders (default build-asan and build-tsan in the source tree).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
WHICH=${1:-all}
SUPPRESSIONS="$ROOT/scripts/sanitizers"
source "$ROOT/scripts/sanitized-tree.sh"

run_address()
{
    local dir=${ORLENTA_ASAN_BUILD_DIR:-$ROOT/build-asan}
    local bundle="$ROOT/build/ORLENTA_artefacts/Release/VST3/ORLENTA.vst3"
    [ -d "$bundle" ] || { echo "run-sanitizers: $bundle is missing: run scripts/build.sh first" >&2; exit 2; }
    sanitized_tree address "$dir" orlenta-tests orlenta-host-tests

    export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1 strict_init_order=1 detect_stack_use_after_return=1 ${ASAN_OPTIONS:-}"
    export LSAN_OPTIONS="suppressions=$SUPPRESSIONS/lsan.supp print_suppressions=0 ${LSAN_OPTIONS:-}"
    export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"

    # Two shards side by side, one per core, sharing one display.
    with_display bash -c '
        exe=$1; status=0
        GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=0 "$exe" --gtest_brief=1 > "$2/asan-shard-0.log" 2>&1 & first=$!
        GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=1 "$exe" --gtest_brief=1 > "$2/asan-shard-1.log" 2>&1 & second=$!
        wait $first || status=1
        wait $second || status=1
        # A failing shard shows its whole log: the report sits in the middle of it.
        for shard in 0 1; do
            echo "--- address,undefined, shard $shard of 2"
            if grep -q "ERROR: \|runtime error:\|FAILED" "$2/asan-shard-$shard.log"; then
                status=1
                cat "$2/asan-shard-$shard.log"
            else
                tail -n 3 "$2/asan-shard-$shard.log"
            fi
        done
        exit $status' _ "$dir/tests/orlenta-tests" "$dir"

    # A host that serves a freed run loop, or a plug-in handler after its instance is gone,
    # shows here on every run instead of now and then; so does an editor of one of several
    # playing instances that leaves something behind when the host closes it.
    echo "--- address,undefined, host editor lifecycle and rounds"
    with_display "$dir/hosting/orlenta-host-tests" --gtest_brief=1 \
        --gtest_filter='HostEditorLifecycle.*:*HostEditorRounds.EditorsOfPlayingInstances*'
}

run_thread()
{
    local dir=${ORLENTA_TSAN_BUILD_DIR:-$ROOT/build-tsan}
    sanitized_tree thread "$dir" orlenta-concurrency-tests

    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
    local run=("$dir/tests/orlenta-concurrency-tests")

    # ThreadSanitizer cannot map its shadow memory under the large address randomisation of
    # recent kernels; running without randomisation avoids that.
    if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
        run=(setarch "$(uname -m)" -R "${run[@]}")
    fi
    with_display "${run[@]}"
}

case "$WHICH" in
    address) run_address ;;
    thread) run_thread ;;
    all) run_address; run_thread ;;
    *) echo "usage: $0 [address|thread|all]" >&2; exit 2 ;;
esac
