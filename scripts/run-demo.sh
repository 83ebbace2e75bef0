#!/bin/bash
# Command one: set up a fresh machine, build what it installs (the VST3 and LV2 plug-ins with
# their presets, the Standalone app, the renderer and the user manual), install them for this
# user, and render the built-in demo twice: at the default settings, where ORLENTA's gentle
# Transparent mode leaves the demo's drums and bass almost untouched, and with the Loud Master
# factory preset, a mix-bus setting that visibly compresses them. The two reports print side by side, with the paths of their plots.
# Builds no tests, no hosting kit and no benchmarks: scripts/run-tests.sh does that.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$ROOT/build"
PRESET="Loud Master"

bash "$ROOT/scripts/setup.sh"
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target $(bash "$ROOT/scripts/install.sh" --targets)
bash "$ROOT/scripts/install.sh" "$BUILD"

DEMO="$BUILD/demo"
mkdir -p "$DEMO"
render="$BUILD/tools/render/orlenta-render"
"$render" -o "$DEMO/orlenta-demo.wav" --plot "$DEMO/orlenta-demo.png" >"$DEMO/default.txt"
"$render" -o "$DEMO/orlenta-demo-preset.wav" --plot "$DEMO/orlenta-demo-preset.png" \
    --preset "$BUILD/factory-presets/$PRESET.oltapreset" >"$DEMO/preset.txt"

# Side by side, without the title and the lines that name files (they follow the table).
echo
awk -v left="default settings" -v right="factory preset $PRESET" '
    FNR == 1 { file++ }
    /^ORLENTA / || /  ->  / || /^plot / || /^$/ { next }
    file == 1 { a[++n] = $0; if (length ($0) > width) width = length ($0) }
    file == 2 { b[++m] = $0 }
    END {
        width += 4
        printf "%-" width "s%s\n", left, right
        printf "%-" width "s%s\n", "----------------", "----------------------"
        for (i = 1; i <= (n > m ? n : m); i++) printf "%-" width "s%s\n", a[i], b[i]
    }' "$DEMO/default.txt" "$DEMO/preset.txt"
# The paths as seen from where the command was typed (build/demo/... from the source folder).
shown() { echo "${1#"$PWD"/}"; }
echo
echo "audio: $(shown "$DEMO/orlenta-demo.wav"), $(shown "$DEMO/orlenta-demo-preset.wav")"
echo "plots: $(shown "$DEMO/orlenta-demo.png"), $(shown "$DEMO/orlenta-demo-preset.png")"
