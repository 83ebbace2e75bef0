#!/bin/bash
# Builds one commit twice from scratch and checks that the two Debian packages are the same
# bytes. The two clones sit in folders of different names and depths, build without the
# compiler cache (so every object is compiled anew), at different times and with different
# umasks (the second lets the group write), each with scripts/package.sh as a user would.
# When they differ it names the differing members and files. Both builds use one copy of the
# dependency cache (the framework and the fonts, from ORLENTA_DEPS), made before they start, so
# nothing done to the cache meanwhile reaches one build and not the other; setup applies the
# commit's framework patches to it.
#
#   scripts/check-reproducible.sh [COMMIT]      (default HEAD)
#
# Not part of the test command: it compiles the plug-ins, the app, the renderer and the manual
# twice over (about 7 minutes of CPU time each; both took 6 minutes on a shared 15-core
# machine). ORLENTA_REPRO_KEEP=1 keeps the work folder.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
COMMIT=$(git -C "$ROOT" rev-parse "${1:-HEAD}")
WORK=$(mktemp -d)
if [ "${ORLENTA_REPRO_KEEP:-0}" = 1 ]; then
    echo "work folder: $WORK"
else
    trap 'rm -rf "$WORK"' EXIT
fi

DEPS=${ORLENTA_DEPS:-$HOME/.cache/orlenta}
mkdir -p "$WORK/deps"
cp -a "$DEPS"/juce-* "$DEPS"/fonts "$WORK/deps/"
export ORLENTA_DEPS="$WORK/deps"

build_side() { # FOLDER UMASK
    local source="$WORK/$1/orlenta"
    git clone -q --no-checkout "$ROOT" "$source"
    git -C "$source" checkout -q "$COMMIT"
    (umask "$2" && CCACHE_DISABLE=1 bash "$source/scripts/package.sh" "$source/build" >"$WORK/$1.log" 2>&1) ||
        { tail -n 30 "$WORK/$1.log"; echo "check-reproducible: the build in $1 failed"; exit 1; }
    ls "$source"/build/package/*.deb
}

started=$(date +%s)
first=$(build_side a 022)
second=$(build_side longer-name/second 002)
echo "check-reproducible: two builds of ${COMMIT:0:12} in $(( $(date +%s) - started )) s"

if cmp -s "$first" "$second"; then
    echo "check-reproducible: the packages are identical ($(basename "$first"), $(sha256sum <"$first" | cut -c1-16))"
    exit 0
fi

echo "check-reproducible: the packages differ"
for member in debian-binary control.tar.gz data.tar.xz; do
    cmp -s <(ar p "$first" "$member") <(ar p "$second" "$member") || echo "  member $member differs"
done
for side in a b; do
    mkdir -p "$WORK/unpacked-$side"
done
dpkg-deb -x "$first" "$WORK/unpacked-a"
dpkg-deb -x "$second" "$WORK/unpacked-b"
diff -rq "$WORK/unpacked-a" "$WORK/unpacked-b" | sed 's/^/  /' || true
diff <(dpkg-deb -c "$first") <(dpkg-deb -c "$second") | sed 's/^/  /' || true
exit 1
