#!/bin/bash
# A JUCE-based host's editor rounds over several playing instances, with the host's own code
# deleting the editor between two runs of its loop (HostEditorRounds.EditorsClosedBetweenTheHostsLoops
# in the host tests: open the editor in a window, 25 ms, resize by 24 pixels, 10 ms, clear,
# hide and delete it, save and restore the state, 5 ms, next instance), run many times, with a
# count of the runs that crash the host. The framework's hosting crashes now and then with
# any plug-in's editor in these rounds (see the test), so they are judged by counts, not by
# the test command.
#
#   scripts/run-editor-rounds.sh [--runs N] [--asan] [--format lv2|vst3|both] [--lv2 BUNDLE]
#                                [--from-queue] [PLAN...]
#
#   PLAN      INSTANCES:ROUNDS, one process per plan and run (default: 2:50 4:50 32:50)
#   --runs    processes per plan and format (default 5)
#   --asan    the sanitized host (build-asan, built here as run-sanitizers.sh builds it),
#             loading the plain tree's bundles; without it the plain tree's host
#   --format  which of ORLENTA's formats (default both)
#   --lv2     put another LV2 bundle through the same rounds, for comparison (LV2 only)
#   --from-queue  the host closes the editor from a message of its queue instead
#             (HostEditorRounds.EditorsOfPlayingInstancesOpenResizeAndCloseInTurn), which no
#             plug-in can crash this way
#
# Build the plain tree first (scripts/build.sh). Exits 1 when any run failed.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/scripts/sanitized-tree.sh"

runs=5 asan=0 formats=(VST3 LV2) other="" plans=()
test=EditorsClosedBetweenTheHostsLoops
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=$2; shift 2 ;;
        --asan) asan=1; shift ;;
        --format)
            case "$2" in
                lv2) formats=(LV2) ;; vst3) formats=(VST3) ;; both) formats=(VST3 LV2) ;;
                *) echo "run-editor-rounds: unknown format $2" >&2; exit 2 ;;
            esac
            shift 2 ;;
        --lv2) other=$(realpath "$2"); formats=(LV2); shift 2 ;;
        --from-queue) test=EditorsOfPlayingInstancesOpenResizeAndCloseInTurn; shift ;;
        -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) plans+=("$1"); shift ;;
    esac
done
[ ${#plans[@]} -gt 0 ] || plans=(2:50 4:50 32:50)

if [ $asan = 1 ]; then
    dir=${ORLENTA_ASAN_BUILD_DIR:-$ROOT/build-asan}
    sanitized_tree address "$dir" orlenta-host-tests
    host="$dir/hosting/orlenta-host-tests" kind="sanitized host"
    export ASAN_OPTIONS="halt_on_error=1 detect_leaks=0 ${ASAN_OPTIONS:-}"
    export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"
else
    host="$ROOT/build/hosting/orlenta-host-tests" kind="plain host"
fi
[ -x "$host" ] || { echo "run-editor-rounds: $host is missing: run scripts/build.sh first" >&2; exit 2; }

logs=$(mktemp -d)
status=0
printf '%-8s %-10s %-12s %s\n' format plan runs "failed (first line of each failure)"
for format in "${formats[@]}"; do
    for plan in "${plans[@]}"; do
        failed=0 reasons=()
        for run in $(seq "$runs"); do
            log="$logs/$format-${plan/:/-}-$run.log"
            if ! ORLENTA_EDITOR_ROUNDS=$plan ORLENTA_EDITOR_ROUNDS_LV2=$other \
                with_display "$host" --gtest_filter="*HostEditorRounds.$test/$format" > "$log" 2>&1; then
                failed=$((failed + 1))
                reasons+=("$(grep -a -m1 -E 'Segmentation fault|ERROR: AddressSanitizer|runtime error|Failure' "$log" \
                             | sed "s|$ROOT/||; s|^.*/juce/modules/|juce/modules/|" | cut -c1-90)")
            fi
        done
        [ $failed -eq 0 ] || status=1
        label=$format; [ -n "$other" ] && label=$(basename "$other")
        summary=$( [ $failed -eq 0 ] || printf '%s\n' "${reasons[@]}" | sort | uniq -c | sed 's/^ *\([0-9]*\) /\1 x /' | paste -sd ';' )
        printf '%-8s %-10s %-12s %s\n' "$label" "$plan" "$failed/$runs" "$summary"
    done
done
echo "($test, $kind; logs in $logs)"
exit $status
