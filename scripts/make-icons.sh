#!/bin/bash
# The app's PNG icons at the sizes desktops and software centres look for, drawn from the one
# SVG (packaging/com.varnekaudio.orlenta.svg) by librsvg. Run it again after changing the SVG;
# the PNGs are kept in packaging/icons/ so that a build needs no SVG renderer.
#
#   scripts/make-icons.sh
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
SVG="$ROOT/packaging/com.varnekaudio.orlenta.svg"
command -v rsvg-convert >/dev/null || { echo "make-icons: needs rsvg-convert (Debian's librsvg2-bin)" >&2; exit 1; }

for size in 16 22 24 32 48 64 128 256 512; do
    folder="$ROOT/packaging/icons/${size}x${size}"
    mkdir -p "$folder"
    rsvg-convert --width "$size" --height "$size" "$SVG" --output "$folder/com.varnekaudio.orlenta.png"
done
echo "make-icons: $(find "$ROOT/packaging/icons" -name '*.png' | wc -l) icons in packaging/icons"
