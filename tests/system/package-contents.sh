#!/bin/bash
# The Debian package, made from the build by CPack exactly as scripts/package.sh makes it, is
# inspected the way a user's package manager sees it (dpkg-deb --info and --contents) and the
# way a distribution's packager does (lintian --pedantic, appstreamcli, desktop-file-validate),
# and the renderer, the LV2 bundle and the presets are then used from the unpacked tree. A
# second package made later, with another umask, must hold the same bytes.
#
#   tests/system/package-contents.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail

BUILD=${1:?usage: package-contents.sh BUILD_DIR SOURCE_DIR VERSION}
SOURCE=${2:?}
VERSION=${3:?}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

make_package() { # FOLDER UMASK
    (umask "$2" && cd "$BUILD" && cpack -G DEB -B "$1" >"$1.log" 2>&1) || { cat "$1.log"; exit 1; }
}
make_package "$WORK/out" 022
deb=$(ls "$WORK"/out/*.deb)
echo "package: $(basename "$deb"), $(($(stat -c %s "$deb") / 1024)) KiB"

# --- reproducible: the same bytes again ------------------------------------------------------
# Made again at another moment and with a builder's umask that lets the group write: every time
# in it is the changelog's, and every mode the package's own. The .deb's outer archive takes its
# members' modes from the umask cpack runs with, which scripts/package.sh sets; the members
# themselves (the control data and the files) must match byte for byte.
sleep 1
make_package "$WORK/again" 002
for member in debian-binary control.tar.gz data.tar.xz; do
    cmp -s <(ar p "$deb" "$member") <(ar p "$WORK"/again/*.deb "$member") ||
        fail "a second package differs in $member"
done
[ "$(ar t "$deb")" = "$(ar t "$WORK"/again/*.deb)" ] || fail "a second package has other members"

# --- what dpkg is told ---------------------------------------------------------------------
info=$(dpkg-deb --info "$deb")
field() { echo "$info" | sed -n "s/^ $1: //p"; }
[ "$(field Package)" = orlenta ] || fail "package name is '$(field Package)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture is '$(field Architecture)'"
[ "$(field Version)" = "$VERSION" ] || fail "the version is '$(field Version)', not $VERSION"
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
expect_file usr/share/metainfo/com.varnekaudio.orlenta.metainfo.xml
expect_file usr/share/icons/hicolor/scalable/apps/com.varnekaudio.orlenta.svg
for size in 16 22 24 32 48 64 128 256 512; do
    expect_file "usr/share/icons/hicolor/${size}x${size}/apps/com.varnekaudio.orlenta.png"
done
expect_file usr/share/man/man1/orlenta-render.1.gz
expect_file usr/share/man/man1/ORLENTA.1.gz
expect_file usr/share/doc/orlenta/ORLENTA-User-Manual.pdf
expect_file usr/share/doc/orlenta/copyright
expect_file usr/share/doc/orlenta/changelog.gz
expect_file usr/share/doc/orlenta/NEWS.Debian.gz
expect_file usr/share/doc-base/orlenta.orlenta-user-manual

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

# The bundle's metadata against the LV2 schemas (lv2_validate): the only faults left are the
# framework's lv2:portProperty on its parameters (lv2:enumeration, lv2:toggled), which hosts read
# to draw a switch or a menu although lv2core declares that property for ports only
# (scripts/juce-patches/lv2-ttl-validity.patch says why they stay); our presets have none.
bundle="$ROOTFS/usr/lib/lv2/ORLENTA.lv2"
lv2_validate "$bundle"/*.ttl "$bundle"/presets/*.ttl >"$WORK/lv2-validate.txt" 2>&1 || true
faults=$(grep -c '^error' "$WORK/lv2-validate.txt" || true)
accepted=$(grep -A2 '^error: Subject not in domain <http://lv2plug.in/ns/lv2core#Port>' "$WORK/lv2-validate.txt" |
    grep -c 'lv2core#portProperty$' || true)
echo "lv2_validate: $faults errors, $accepted of them the parameters' lv2:portProperty"
[ "$faults" -eq "$accepted" ] || { fail "lv2_validate finds other errors"; grep -A3 '^error' "$WORK/lv2-validate.txt" | head -n 40; }
grep -q 'a lv2:CompressorPlugin' "$bundle/dsp.ttl" || fail "the LV2 plug-in is not a lv2:CompressorPlugin"
grep -q "doap:revision \"$VERSION\"" "$bundle/dsp.ttl" || fail "the LV2 release is not $VERSION"

# The user manual is a PDF of several pages that carries the editor's pictures.
manual="$ROOTFS/usr/share/doc/orlenta/ORLENTA-User-Manual.pdf"
pages=$(pdfinfo "$manual" 2>/dev/null | awk '/^Pages:/ { print $2 }')
pictures=$(pdfimages -list "$manual" 2>/dev/null | awk 'NR > 2 && $3 == "image"' | wc -l)
echo "user manual: ${pages:-no} pages, $pictures pictures"
[ "${pages:-0}" -ge 8 ] || fail "the user manual has ${pages:-no} pages"
[ "$pictures" -ge 3 ] || fail "the user manual carries $pictures of the editor's pictures"

# The manual pages format without warnings; the desktop entry and the metadata are valid.
for page in orlenta-render ORLENTA; do
    man_warnings=$(MANWIDTH=80 man --warnings -l "$ROOTFS/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null || true)
    [ -z "$man_warnings" ] || fail "the manual page of $page has warnings: $man_warnings"
done
desktop-file-validate "$ROOTFS/usr/share/applications/com.varnekaudio.orlenta.desktop" || fail "invalid desktop entry"
appstreamcli validate --no-net --pedantic "$ROOTFS/usr/share/metainfo/com.varnekaudio.orlenta.metainfo.xml" \
    >"$WORK/appstream.txt" 2>&1 || { fail "appstreamcli rejects the metainfo"; cat "$WORK/appstream.txt"; }

# One version everywhere: the package, its changelog and news, the metadata's newest release,
# and the renderer.
for history in changelog.gz NEWS.Debian.gz; do
    newest=$(zcat "$ROOTFS/usr/share/doc/orlenta/$history" | dpkg-parsechangelog -l- -SVersion)
    [ "$newest" = "$VERSION" ] || fail "$history starts with $newest, not $VERSION"
done
grep -q "<release version=\"$VERSION\"" "$ROOTFS/usr/share/metainfo/com.varnekaudio.orlenta.metainfo.xml" ||
    fail "the metainfo has no release $VERSION"
[ "$("$render" --version)" = "orlenta-render (ORLENTA) $VERSION" ] || fail "orlenta-render --version: $("$render" --version)"

# What a distribution's packager runs: lintian, with no error and no warning (the package's
# overrides, each with its reason, are in packaging/lintian-overrides).
if ! lintian --pedantic --fail-on error,warning "$deb" >"$WORK/lintian.txt" 2>&1; then
    fail "lintian finds errors or warnings"; grep -v '^running with root' "$WORK/lintian.txt"
fi

# Every option the renderer offers is in its manual page.
zcat "$ROOTFS/usr/share/man/man1/orlenta-render.1.gz" | sed 's/\\-/-/g' >"$WORK/orlenta-render.1"
for option in $("$render" --help | grep -oE '^  (-[a-z], )?--?[a-z-]+' | grep -oE -- '--?[a-z-]+$'); do
    grep -qF -- "$option" "$WORK/orlenta-render.1" || fail "the manual page does not describe $option"
done

[ "$failures" -eq 0 ] && echo "the package holds and runs what it should"
exit $((failures > 0))
