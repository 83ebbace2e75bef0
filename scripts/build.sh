#!/bin/bash
# Set up the machine (idempotent) and build ORLENTA: the plug-in formats with their presets,
# the renderer, the user manual and manual page, and the test programs that ctest runs (not the
# benchmarks, the soak or the fuzzers: their scripts build them).
# Usage: scripts/build.sh [build-dir] [extra cmake args...]
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
shift || true

bash "$ROOT/scripts/setup.sh"

# Objects are shared between checkouts through ccache, with paths relative to the source tree.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
# Objects built with debug information (the framework's helper tool juceaide, the sanitized
# trees' line tables) would otherwise be cached per build folder, and every tree would compile
# its own copy of the helper.
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# The environment form also reaches the framework's own helper build (juceaide) at configure time.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$BUILD" --target ORLENTA_All orlenta-render orlenta-factory-presets orlenta-lv2-presets \
    orlenta-manual orlenta-man-page orlenta-tests orlenta-host-tests
