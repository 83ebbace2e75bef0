#!/bin/bash
# Command two: set up a fresh machine, build, and run every test (the GUI tests under Xvfb),
# then the sanitized runs: the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# the concurrency tests under ThreadSanitizer, and every kept fuzz input replayed through its
# fuzz target, each within a time limit. Nothing is explored at random here, so the verdict
# depends only on the commit; exploratory fuzzing is scripts/run-fuzz.sh's own (see the README).
# ORLENTA_SKIP_SANITIZERS=1 leaves the sanitized runs out.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$ROOT/build"

bash "$ROOT/scripts/build.sh" "$BUILD" -DORLENTA_WARNINGS_AS_ERRORS=ON
bash "$ROOT/scripts/check-format.sh"
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir "$BUILD" -j 2 --output-on-failure

if [ "${ORLENTA_SKIP_SANITIZERS:-0}" != 1 ]; then
    bash "$ROOT/scripts/run-sanitizers.sh" all
    bash "$ROOT/scripts/run-fuzz.sh" --replay
fi
