#!/bin/bash
# The soak: minutes of audio through one processor, offline and faster than real time, while
# a restless host automates every parameter, loads the factory presets and switches
# OVERSAMPLING. Fails when the output is ever non-finite, clicks where nothing jumped, or
# memory grows (see tools/soak). Not part of CI: it takes a few minutes.
#
#   scripts/run-soak.sh [minutes of audio] [more orlenta-soak options]     default 10 minutes
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${ORLENTA_BUILD_DIR:-$ROOT/build}
MINUTES=${1:-10}
shift || true

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
[ -f "$BUILD/build.ninja" ] || cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target orlenta-soak orlenta-factory-presets

"$BUILD/tools/soak/orlenta-soak" --minutes "$MINUTES" --presets "$BUILD/factory-presets" "$@"
