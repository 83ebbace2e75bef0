#!/bin/bash
# The README's two pictures, made by the project's own tools from a build: the editor as it
# draws itself (orlenta-manual-images, playing the demo at the default settings, under Xvfb
# when there is no display; a restored state leaves the preset name at INIT, as a host's
# restore does, so a preset's settings would show under the wrong name), and the renderer's
# plot of the demo through the Loud Master preset (orlenta-render --plot). Run it whenever the editor's look or the plot changes, and commit
# docs/images/ with the change.
#
#   scripts/make-readme-images.sh [BUILD_DIR]   (needs orlenta-manual-images, orlenta-render and
#                                                orlenta-factory-presets built there)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
PRESET="$BUILD/factory-presets/Loud Master.oltapreset"
OUT="$ROOT/docs/images"

for tool in tools/manual/orlenta-manual-images tools/render/orlenta-render; do
    [ -x "$BUILD/$tool" ] || { echo "make-readme-images: $BUILD/$tool is missing: build it first" >&2; exit 1; }
done
[ -f "$PRESET" ] || { echo "make-readme-images: $PRESET is missing: build orlenta-factory-presets" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$OUT"

display=()
[ -z "${DISPLAY:-}" ] && display=(xvfb-run -a -s "-screen 0 1280x800x24")
"${display[@]}" "$BUILD/tools/manual/orlenta-manual-images" "$scratch" >/dev/null
cp "$scratch/editor.png" "$OUT/editor.png"

"$BUILD/tools/render/orlenta-render" -o "$scratch/demo.wav" --preset "$PRESET" --plot "$OUT/render-plot.png" >/dev/null
echo "make-readme-images: $OUT/editor.png, $OUT/render-plot.png"
