#!/bin/bash
# Builds the user manual: the editor draws its pictures (orlenta-manual-images, under Xvfb when
# there is no display), then pandoc turns docs/manual/ORLENTA-User-Manual.md into HTML and
# WeasyPrint typesets that, with docs/manual/manual.css, into a PDF. The build runs this
# (target orlenta-manual); by hand:
#
#   scripts/make-manual.sh IMAGES_TOOL OUTPUT_FOLDER PRESET_FILE VERSION
#       -> OUTPUT_FOLDER/ORLENTA-User-Manual.pdf
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
TOOL=${1:?usage: make-manual.sh IMAGES_TOOL OUTPUT_FOLDER PRESET_FILE VERSION}
OUT=${2:?}
PRESET=${3:?}
VERSION=${4:?}
SOURCE="$ROOT/docs/manual"

for tool in pandoc weasyprint; do
    command -v "$tool" >/dev/null || { echo "make-manual: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

mkdir -p "$OUT/images"
display=()
[ -z "${DISPLAY:-}" ] && display=(xvfb-run -a -s "-screen 0 1280x800x24")
"${display[@]}" "$TOOL" "$OUT/images" "$PRESET" >/dev/null

# Relative picture paths resolve against the images folder. The same source gives the same
# manual: the date is the source's, the build sets SOURCE_DATE_EPOCH for the time stamps of the
# fonts WeasyPrint embeds, and the pictures and the style sheet go into the HTML itself, since
# WeasyPrint names each picture in the PDF after its address, which for a file would carry the
# folder the build ran in.
cd "$OUT/images"
embed=--self-contained
pandoc --help | grep -q -- --embed-resources && embed=--embed-resources
pandoc "$SOURCE/ORLENTA-User-Manual.md" --standalone "$embed" --toc --toc-depth=2 \
    --metadata version="$VERSION" --metadata date="Version $VERSION" \
    --css "$SOURCE/manual.css" -t html5 -o "$OUT/manual.html"
weasyprint --quiet "$OUT/manual.html" "$OUT/ORLENTA-User-Manual.pdf.tmp"
mv "$OUT/ORLENTA-User-Manual.pdf.tmp" "$OUT/ORLENTA-User-Manual.pdf"
echo "make-manual: $OUT/ORLENTA-User-Manual.pdf"
