#!/bin/sh
# Fetch JUCE 8 as Debian 13's source package `juce` without touching the machine's own apt
# configuration: a private sources list holding one deb-src line for trixie, pointed at the
# mirror this machine already uses.
#
#   sh scripts/get-juce.sh DEST   ->  DEST/juce  (modules, CMake support, juceaide)
set -eu

DEST=${1:?usage: get-juce.sh DEST}
command -v dpkg-source >/dev/null || { echo "get-juce: needs dpkg-dev" >&2; exit 1; }

# The mirror is the one the machine takes its own release from (scripts/debian-mirror.sh reads
# it from apt's sources, in either format).
. "$(dirname "$0")/debian-mirror.sh"
MIRROR=$(debian_mirror archive) ||
    { echo "get-juce: no Debian mirror in /etc/apt/sources.list or /etc/apt/sources.list.d" >&2; exit 1; }

APTDIR="$DEST/.apt"
mkdir -p "$APTDIR/lists/partial" "$APTDIR/cache/archives/partial"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $MIRROR trixie main" > "$APTDIR/sources.list"
apt_private() {
    apt-get -o Dir::Etc::sourcelist="$APTDIR/sources.list" -o Dir::Etc::sourceparts=- \
            -o Dir::State::Lists="$APTDIR/lists" -o Dir::Cache="$APTDIR/cache" "$@"
}
apt_private -qq update
cd "$DEST"
# Prefer the revision the project is known to build with; take trixie's current one otherwise.
apt_private -qq source --download-only "juce=8.0.6+ds-2" || apt_private -qq source --download-only juce
dsc=$(ls -t juce_*.dsc | head -n 1)
rm -rf "$DEST/juce.tmp"
dpkg-source -x "$dsc" "$DEST/juce.tmp" >/dev/null
rm -rf "$DEST/juce" "$APTDIR" juce_*
mv "$DEST/juce.tmp" "$DEST/juce"
echo "get-juce: JUCE tree ready at $DEST/juce (from $dsc)"
