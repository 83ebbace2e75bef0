#!/bin/bash
# Benchmarks: ORLENTA's processing cost over its settings, side by side with the multiband
# compressors Debian ships (ZaMultiCompX2, LSP Multiband Compressor Stereo, Calf Multiband
# Compressor), all loaded through the same LV2 hosting, plus the cost of the open editor.
# Results: build/bench/results.json, build/bench/editor.json and the table, build/bench/results.txt
# (which ends with the engine's passes and the detector chain, each next to its dependency floor).
#
#   scripts/run-bench.sh [orlenta-bench options]     e.g. --rounds 5 --seconds 60
#
# Not part of the tests: shared machines drift by tens of percent over minutes, so only the
# ratios between plug-ins measured in the same run mean much.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${ORLENTA_BENCH_BUILD_DIR:-$ROOT/build}

bash "$ROOT/scripts/setup.sh"

# The peers are needed here only, so they are installed here rather than by setup.
PEERS=(zam-plugins lsp-plugins-lv2 calf-plugins)
missing=()
for p in "${PEERS[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target orlenta-bench orlenta-bench-editor orlenta-bench-chain orlenta-bench-passes

mkdir -p "$BUILD/bench"
# The editor is measured in a real window, so that part needs a display.
display=()
[ -z "${DISPLAY:-}" ] && display=(xvfb-run -a -s "-screen 0 1920x1080x24")
"${display[@]}" "$BUILD/bench/orlenta-bench" -o "$BUILD/bench" "$@"
"${display[@]}" "$BUILD/bench/orlenta-bench-editor" 10 "$BUILD/bench/editor.json" | tee -a "$BUILD/bench/results.txt"
# The detector chain alone, and the engine's other passes, each next to the floor its dependent
# operations set.
"$BUILD/bench/orlenta-bench-passes" | tee -a "$BUILD/bench/results.txt"
"$BUILD/bench/orlenta-bench-chain" | tee -a "$BUILD/bench/results.txt"
