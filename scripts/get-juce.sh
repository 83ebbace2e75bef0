#!/bin/sh
# Fetch JUCE 8 as Debian 13's source package `juce` without touching the machine's own apt
# configuration: a private sources list holding one deb-src line for trixie, pointed at the
# mirror this machine already uses.
#
#   sh scripts/get-juce.sh DEST   ->  DEST/juce  (modules, CMake support, juceaide)
set -eu

DEST=${1:?usage: get-juce.sh DEST}
command -v dpkg-source >/dev/null || { echo "get-juce: needs dpkg-dev" >&2; exit 1; }

# The mirror is the one the machine takes its own release from. Its sources are in either
# format: deb822 stanzas (*.sources, what Debian 13 and container images write) or one-line
# entries (sources.list and *.list, what Debian's installer writes), each naming suites, so an
# entry for the release's codename is the Debian archive (not the security archive, not a
# third-party repository). Without a codename, the first archive whose path ends in /debian.
CODENAME=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
list_archives() { # prints "URI SUITE" for every entry of every sources file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -r "$file" ] || continue
        awk 'BEGIN { RS = "" }
             { uris = ""; suites = ""
               n = split($0, line, "\n")
               for (i = 1; i <= n; i++) {
                   if (line[i] ~ /^URIs:/) uris = line[i]
                   if (line[i] ~ /^Suites:/) suites = line[i]
               }
               nu = split(uris, u, /[ \t]+/); ns = split(suites, s, /[ \t]+/)
               for (i = 2; i <= nu; i++) for (j = 2; j <= ns; j++) print u[i], s[j] }' "$file"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -r "$file" ] || continue
        # deb [options] URI suite component...; the options may hold spaces inside the brackets.
        sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$file" | awk '$1 == "deb" || $1 == "deb-src" { print $2, $3 }'
    done
}
MIRROR=$(list_archives | awk -v codename="$CODENAME" '
    $1 ~ /:\/\// && $2 == codename { print $1; exit }
    $1 ~ /:\/\/.*\/debian\/?$/ && fallback == "" { fallback = $1 }
    END { if (fallback != "") print fallback }' | head -n 1)
[ -n "$MIRROR" ] || { echo "get-juce: no Debian mirror in /etc/apt/sources.list or /etc/apt/sources.list.d" >&2; exit 1; }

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
