#!/bin/bash
# The portable release: the VST3, the LV2, the Standalone and orlenta-render built in a Debian
# 11 root (glibc 2.31, GCC 10) under the link rules of cmake/LinkRules.cmake, so that they load
# on any x86-64 Linux since glibc 2.31; packed as a tarball with an installer, and as a .deb made
# by CPack from the same binaries. Needs root (debootstrap, chroot) and the Debian archive.
#
#   scripts/package-portable.sh   ->  build/package/orlenta-<version>-linux-x86_64.tar.xz
#                                     build/package/orlenta_<version>_amd64.deb
#
# Two runs on one commit give the same bytes (scripts/check-reproducible.sh --portable shows it),
# and the .deb must pass lintian --pedantic without an error or a warning.
#
# The first run makes the root and builds CMake and the static archives in it (cached in
# $ORLENTA_DEPS/roots); later runs rebuild incrementally. The release tree is build/portable;
# PORTABLE_EXTRA_TARGETS names more of its targets to build (check-portable.sh's programs).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
DEPS=${ORLENTA_DEPS:-$HOME/.cache/orlenta}
NATIVE="$ROOT/build"
RELEASE="$ROOT/build/portable/release"
OUT="$ROOT/build/package"
GLIBC_FLOOR=2.31
[ "$(id -u)" -eq 0 ] || { echo "package-portable: run as root (debootstrap and chroot)" >&2; exit 1; }

log() { echo "package-portable: $*"; }

bash "$ROOT/scripts/setup.sh"
export ORLENTA_DEPS=$DEPS
# Every file made here, in the root too, gets the modes a package's files want whoever runs it:
# CPack gives the .deb's own members the modes of the files it writes.
umask 022
source "$ROOT/scripts/portable/build-root.sh"

# The user manual is the same document on every release: it comes from the native build,
# which has the typesetting tools and draws the editor's pictures.
log "the user manual (native build)"
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT} CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake -S "$ROOT" -B "$NATIVE" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$NATIVE" --target orlenta-manual >/dev/null

need_host_packages debootstrap
ensure_build_root "$DEPS" "$ROOT"
in_root() { in_build_root "$BUILD_ROOT" "$DEPS" "$ROOT" "$@"; }

log "building the release in the Debian 11 root"
in_root cmake -S "$ROOT" -B "$RELEASE" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORLENTA_BUILD_TESTS=OFF \
    -DORLENTA_BUILD_BENCH=OFF -DORLENTA_JUCE_DIR="$(cat "$DEPS/juce-path")" -DORLENTA_STATIC_PREFIX="$ROOT_STATIC" \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
in_root cmake --build "$RELEASE" --target $(bash "$ROOT/scripts/install.sh" --targets | sed 's/orlenta-manual//') \
    orlenta-man-page ${PORTABLE_EXTRA_TARGETS:-} >"$RELEASE.log" 2>&1 || { tail -n 40 "$RELEASE.log"; exit 1; }
mkdir -p "$RELEASE/manual"
cp "$NATIVE/manual/ORLENTA-User-Manual.pdf" "$RELEASE/manual/"

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$RELEASE/CPackConfig.cmake")
# The release build's one time stamp (cmake/SourceDateEpoch.cmake: the changelog's date, or
# SOURCE_DATE_EPOCH when set), which CPack gives the .deb's files: the tarball's too.
epoch=$(sed -n 's/^set(ENV{SOURCE_DATE_EPOCH} \(.*\))$/\1/p' "$RELEASE/packaging/CPackProjectConfig.cmake")
name="orlenta-$version-linux-x86_64"
rm -rf "$OUT/$name" "$OUT/$name.tar.xz" "$OUT/orlenta_${version}_amd64.deb" "$RELEASE/package"
mkdir -p "$OUT"

# --- The tarball: the tree a system install makes, with the installer, README and licences --
log "staging $name"
STAGE="$ROOT/build/portable/stage"
rm -rf "$STAGE"
in_root env DESTDIR="$STAGE" cmake --install "$RELEASE" --prefix / >/dev/null
mkdir -p "$OUT/$name"
cp -a "$STAGE/." "$OUT/$name/"
install -m 755 "$ROOT/packaging/portable/install.sh" "$OUT/$name/install.sh"
install -m 644 "$ROOT/packaging/portable/README" "$OUT/$name/README"
# ORLENTA's licence, the copyright file naming every component linked into the binaries, and
# the licence texts it refers to.
install -m 644 "$ROOT/LICENSE" "$ROOT/packaging/copyright" "$OUT/$name/"
install -d -m 755 "$OUT/$name/licenses"
install -m 644 "$ROOT"/packaging/licenses/* "$OUT/$name/licenses/"
# The same bytes from every run of one commit: names in order, owner and group 0, every time the
# build's, modes from the owner's bits (whatever the umask of the files' maker), and xz with
# fixed settings (one thread, since a multi-threaded xz cuts its output into blocks).
tar -C "$OUT" --format=gnu --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
    --mode='go=u,go-w' -cf - "$name" | xz -6 --threads=1 --check=crc64 >"$OUT/$name.tar.xz"

# --- The .deb, by CPack from the same tree's install rules -----------------------------------
log "making the .deb"
in_root sh -c "cd '$RELEASE' && cpack -G DEB -B '$RELEASE/package'" >"$RELEASE/cpack.log" 2>&1 ||
    { cat "$RELEASE/cpack.log"; exit 1; }
cp "$RELEASE/package/orlenta_${version}_amd64.deb" "$OUT/"
rm -rf "$RELEASE/package/_CPack_Packages"

# --- The dependency check on both, with the glibc floor -----------------------------------
log "checking the shipped files (glibc floor $GLIBC_FLOOR)"
DEB_TREE="$ROOT/build/portable/deb-tree"
rm -rf "$DEB_TREE"
dpkg-deb -x "$OUT/orlenta_${version}_amd64.deb" "$DEB_TREE"
bash "$ROOT/scripts/check-linkage.sh" --glibc-floor "$GLIBC_FLOOR" "$OUT/$name" | tee "$ROOT/build/portable/linkage-tarball.txt"
bash "$ROOT/scripts/check-linkage.sh" --glibc-floor "$GLIBC_FLOOR" "$DEB_TREE" | tee "$ROOT/build/portable/linkage-deb.txt"
echo "Depends: $(dpkg-deb -f "$OUT/orlenta_${version}_amd64.deb" Depends)"

# --- What a distribution's packager runs on the .deb -----------------------------------------
log "lintian --pedantic on the .deb"
need_host_packages lintian
lintian --pedantic --fail-on error,warning "$OUT/orlenta_${version}_amd64.deb" | tee "$ROOT/build/portable/lintian.txt"
rm -rf "$OUT/$name"
log "$OUT/$name.tar.xz"
log "$OUT/orlenta_${version}_amd64.deb"
