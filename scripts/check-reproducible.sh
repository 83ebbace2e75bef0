#!/bin/bash
# Builds one commit twice from scratch and checks that the two packages are the same bytes. The
# two clones sit in folders of different names and depths, build without the compiler cache (so
# every object is compiled anew), at different times and with different umasks (the second lets
# the group write), each with the packaging script as a user would run it. When they differ it
# names the differing members and files.
#
#   scripts/check-reproducible.sh [COMMIT]              scripts/package.sh: the .deb
#   scripts/check-reproducible.sh --portable [COMMIT]   scripts/package-portable.sh: the tarball
#                                                       and the .deb of the portable release
#
# The native builds use one copy of the dependency cache (the framework and the fonts, from
# ORLENTA_DEPS), made before they start, so nothing done to the cache meanwhile reaches one build
# and not the other; setup applies the commit's framework patches to it. The portable builds use
# ORLENTA_DEPS itself, whose Debian 11 root and static archives are their inputs (needs root).
#
# Not part of the test command: it compiles the plug-ins, the app, the renderer and the manual
# twice over (about 7 minutes of CPU time each; both took 6 minutes on a shared 15-core
# machine). ORLENTA_REPRO_KEEP=1 keeps the work folder.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
PORTABLE=0
[ "${1:-}" != --portable ] || { PORTABLE=1; shift; }
COMMIT=$(git -C "$ROOT" rev-parse "${1:-HEAD}")
WORK=$(mktemp -d)
if [ "${ORLENTA_REPRO_KEEP:-0}" = 1 ]; then
    echo "work folder: $WORK"
else
    trap 'rm -rf "$WORK"' EXIT
fi

DEPS=${ORLENTA_DEPS:-$HOME/.cache/orlenta}
if [ "$PORTABLE" = 0 ]; then
    mkdir -p "$WORK/deps"
    cp -a "$DEPS"/juce-* "$DEPS"/fonts "$WORK/deps/"
    export ORLENTA_DEPS="$WORK/deps"
else
    export ORLENTA_DEPS="$DEPS"
fi

# package_side SOURCE: the packaging script of the check, run in a clone.
package_side() {
    if [ "$PORTABLE" = 0 ]; then
        bash "$1/scripts/package.sh" "$1/build"
    else
        bash "$1/scripts/package-portable.sh"
    fi
}

build_side() { # FOLDER UMASK: builds in WORK/FOLDER, and lists what it made in WORK/FOLDER.made
    local source="$WORK/$1/orlenta"
    git clone -q --no-checkout "$ROOT" "$source"
    git -C "$source" checkout -q "$COMMIT"
    (umask "$2" && CCACHE_DISABLE=1 package_side "$source" >"$WORK/$1.log" 2>&1) ||
        { tail -n 30 "$WORK/$1.log"; echo "check-reproducible: the build in $1 failed"; exit 1; }
    find "$source/build/package" -maxdepth 1 \( -name '*.deb' -o -name '*.tar.xz' \) | sort >"$WORK/$1.made"
}

started=$(date +%s)
build_side a 022
build_side longer-name/second 002
mapfile -t first <"$WORK/a.made"
mapfile -t second <"$WORK/longer-name/second.made"
echo "check-reproducible: two builds of ${COMMIT:0:12} in $(( $(date +%s) - started )) s"

# unpack FILE DIR: a package's or an archive's files, to name those that differ.
unpack() {
    mkdir -p "$2"
    case "$1" in
        *.deb) dpkg-deb -x "$1" "$2" ;;
        *) tar -xJf "$1" -C "$2" ;;
    esac
}
listing() {
    case "$1" in
        *.deb) dpkg-deb -c "$1" ;;
        *) tar -tvJf "$1" ;;
    esac
}

differ=0
for i in "${!first[@]}"; do
    a=${first[$i]} b=${second[$i]}
    if cmp -s "$a" "$b"; then
        echo "check-reproducible: identical: $(basename "$a") (sha256 $(sha256sum <"$a" | cut -c1-16))"
        continue
    fi
    differ=1
    echo "check-reproducible: $(basename "$a") differs"
    if [[ "$a" == *.deb ]]; then
        for member in debian-binary control.tar.gz data.tar.xz; do
            cmp -s <(ar p "$a" "$member") <(ar p "$b" "$member") || echo "  member $member differs"
        done
    fi
    unpack "$a" "$WORK/unpacked-$i-a"
    unpack "$b" "$WORK/unpacked-$i-b"
    diff -rq "$WORK/unpacked-$i-a" "$WORK/unpacked-$i-b" | sed 's/^/  /' || true
    diff <(listing "$a") <(listing "$b") | sed 's/^/  /' || true
done
exit "$differ"
