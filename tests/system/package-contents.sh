#!/bin/bash
# The Debian package, made from the build by CPack exactly as scripts/package.sh makes it, is
# inspected the way a user's package manager sees it (dpkg-deb --info and --contents), and the
# renderer, the LV2 bundle and the presets are then used from the unpacked tree.
#
#   tests/system/package-contents.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

BUILD=${1:?usage: package-contents.sh BUILD_DIR SOURCE_DIR}
SOURCE=${2:?}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$BUILD" && cpack -G DEB -B "$WORK/out" >"$WORK/cpack.log" 2>&1) || { cat "$WORK/cpack.log"; exit 1; }
deb=$(ls "$WORK"/out/*.deb)
echo "package: $(basename "$deb"), $(($(stat -c %s "$deb") / 1024)) KiB"

# --- what dpkg is told ---------------------------------------------------------------------
info=$(dpkg-deb --info "$deb")
field() { echo "$info" | sed -n "s/^ $1: //p"; }
[ "$(field Package)" = orlenta ] || fail "package name is '$(field Package)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture is '$(field Architecture)'"
[ -n "$(field Version)" ] || fail "no version"
depends=$(field Depends)
echo "depends: $depends"
for library in libc6 libfreetype6 "libasound2 | libasound2t64" libx11-6; do
    [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library"
done
# The C++ runtime and the other libraries are linked in.
for library in libstdc++6 libgcc-s1 libhwy1 libpng16-16 libjpeg62-turbo libsndfile1; do
    [[ "$depends" != *"$library"* ]] || fail "Depends names $library, which the binaries link statically"
done

# --- what it installs, and where ----------------------------------------------------------
contents=$(dpkg-deb --contents "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }')
expect_file() { grep -qxF "./$1" <<<"$contents" || fail "the package lacks /$1"; }
expect_file usr/bin/ORLENTA
expect_file usr/bin/orlenta-render
expect_file usr/lib/vst3/ORLENTA.vst3/Contents/x86_64-linux/ORLENTA.so
expect_file usr/lib/lv2/ORLENTA.lv2/libORLENTA.so
expect_file usr/lib/lv2/ORLENTA.lv2/manifest.ttl
expect_file usr/share/applications/com.varnekaudio.orlenta.desktop
expect_file usr/share/icons/hicolor/scalable/apps/com.varnekaudio.orlenta.svg
expect_file usr/share/man/man1/orlenta-render.1.gz
expect_file usr/share/doc/orlenta/ORLENTA-User-Manual.pdf
expect_file usr/share/doc/orlenta/copyright

mapfile -t presets < <(grep -v '^#' "$SOURCE/presets/factory-presets.csv" | grep -v '^name,' | grep -v '^\s*$' | cut -d, -f1)
[ ${#presets[@]} -gt 0 ] || fail "no presets in the table"
for name in "${presets[@]}"; do
    expect_file "usr/share/varnek-audio/orlenta/factory-presets/$name.oltapreset"
    expect_file "usr/share/vst3/presets/Varnek Audio/ORLENTA/$name.vstpreset"
done

# --- the unpacked tree works -----------------------------------------------------------------
ROOTFS="$WORK/root"
dpkg-deb -x "$deb" "$ROOTFS"
render="$ROOTFS/usr/bin/orlenta-render"
if "$render" --seconds 4 -o "$WORK/demo.wav" \
    --preset "$ROOTFS/usr/share/varnek-audio/orlenta/factory-presets/Drum Bus.oltapreset" >"$WORK/render.txt"; then
    grep -q "avg reduction" "$WORK/render.txt" || fail "the renderer's report has no band rows"
    [ -s "$WORK/demo.wav" ] || fail "the renderer wrote no audio"
else
    fail "the packaged renderer failed"; cat "$WORK/render.txt"
fi

# The LV2 bundle as a host finds it: lilv lists every factory preset for the plug-in.
if command -v lv2info >/dev/null; then
    LV2_PATH="$ROOTFS/usr/lib/lv2" lv2info https://varnekaudio.com/plugins/orlenta >"$WORK/lv2info.txt" 2>&1 || true
    for name in "${presets[@]}"; do
        grep -qF "$name" "$WORK/lv2info.txt" || fail "lv2info does not list the preset $name"
    done
fi

# The user manual is a PDF of several pages that carries the editor's pictures.
manual="$ROOTFS/usr/share/doc/orlenta/ORLENTA-User-Manual.pdf"
pages=$(pdfinfo "$manual" 2>/dev/null | awk '/^Pages:/ { print $2 }')
pictures=$(pdfimages -list "$manual" 2>/dev/null | awk 'NR > 2 && $3 == "image"' | wc -l)
echo "user manual: ${pages:-no} pages, $pictures pictures"
[ "${pages:-0}" -ge 8 ] || fail "the user manual has ${pages:-no} pages"
[ "$pictures" -ge 3 ] || fail "the user manual carries $pictures of the editor's pictures"

# The manual page formats without warnings; the desktop entry is valid where the checker exists.
man_warnings=$(MANWIDTH=80 man --warnings -l "$ROOTFS/usr/share/man/man1/orlenta-render.1.gz" 2>&1 >/dev/null || true)
[ -z "$man_warnings" ] || fail "the manual page has warnings: $man_warnings"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$ROOTFS/usr/share/applications/com.varnekaudio.orlenta.desktop" || fail "invalid desktop entry"
fi

# Every option the renderer offers is in its manual page.
for option in $("$render" --help | grep -oE '^  (-[a-z], )?--?[a-z-]+' | grep -oE -- '--?[a-z-]+$'); do
    zcat "$ROOTFS/usr/share/man/man1/orlenta-render.1.gz" | sed 's/\\-/-/g' | grep -qF -- "$option" ||
        fail "the manual page does not describe $option"
done

[ "$failures" -eq 0 ] && echo "the package holds and runs what it should"
exit $((failures > 0))
