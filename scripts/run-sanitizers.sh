#!/bin/bash
# Builds the test suite with ThreadSanitizer in its own build folder and runs the tests that
# drive real threads against each other (those with "Concurrency" in their name).
#
#   scripts/run-sanitizers.sh [gtest filter]      default filter: *Concurrency*
#
# ORLENTA_TSAN_BUILD_DIR overrides the build folder (default: build-tsan in the source tree).
# The sanitized build compiles the framework again, so the first run takes a while.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${ORLENTA_TSAN_BUILD_DIR:-$ROOT/build-tsan}
FILTER=${1:-*Concurrency*}

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORLENTA_SANITIZE=thread \
    -DORLENTA_BUILD_BENCH=OFF
ninja -C "$BUILD_DIR" orlenta-tests

# Any report fails the run; the exit code tells CI.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"

run=("$BUILD_DIR/tests/orlenta-tests" "--gtest_filter=$FILTER")

# ThreadSanitizer cannot map its shadow memory under the large address randomisation of
# recent kernels; running without randomisation avoids that.
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
    run=(setarch "$(uname -m)" -R "${run[@]}")
fi

# The test main starts the framework's GUI side, which wants a display.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    run=(xvfb-run -a "${run[@]}")
fi

"${run[@]}"
