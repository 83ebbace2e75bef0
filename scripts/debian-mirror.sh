#!/bin/sh
# Where this machine's apt fetches Debian from, for the scripts that fetch Debian's source
# packages (get-juce.sh, static-deps.sh) or make Debian roots (portable/roots.sh) without
# touching apt's own configuration. Sourced by sh and bash alike:
#
#   . scripts/debian-mirror.sh; debian_mirror archive     the Debian archive, e.g. http://.../debian
#                               debian_mirror security    the security archive (fails when none)
#
# apt's sources are in either format: deb822 stanzas (sources.list.d/*.sources, what Debian 13
# and container images write) or one-line entries (sources.list and sources.list.d/*.list, what
# Debian's installer writes, on Debian 12 too). Every entry names its suites, so the archive is
# the entry for the machine's own codename (not its security suite, not a third party's
# repository), and the security archive the entry for a "-security" suite. Without a codename
# (or with no entry for it), the first URI whose path ends in /debian, or in /debian-security.

# Prints "URI SUITE" for every enabled entry of every sources file.
debian_mirror_entries() {
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -r "$file" ] || continue
        awk 'BEGIN { RS = "" }
             { uris = ""; suites = ""; enabled = 1
               n = split($0, line, "\n")
               for (i = 1; i <= n; i++) {
                   if (line[i] ~ /^URIs:/) uris = line[i]
                   if (line[i] ~ /^Suites:/) suites = line[i]
                   if (line[i] ~ /^Enabled:[ \t]*no/) enabled = 0
               }
               if (!enabled) next
               nu = split(uris, u, /[ \t]+/); ns = split(suites, s, /[ \t]+/)
               for (i = 2; i <= nu; i++) for (j = 2; j <= ns; j++) print u[i], s[j] }' "$file"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -r "$file" ] || continue
        # deb [options] URI suite component...; the options may hold spaces inside the brackets.
        sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$file" | awk '$1 == "deb" || $1 == "deb-src" { print $2, $3 }'
    done
}

debian_mirror() {
    _kind=${1:?usage: debian_mirror archive|security}
    _codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
    _uri=$(debian_mirror_entries | awk -v kind="$_kind" -v codename="$_codename" '
        $1 !~ /:\/\// { next }
        kind == "archive" && codename != "" && $2 == codename { print $1; exit }
        kind == "security" && $2 ~ /-security$/ { print $1; exit }
        kind == "archive" && $1 ~ /\/debian\/?$/ && fallback == "" { fallback = $1 }
        kind == "security" && $1 ~ /\/debian-security\/?$/ && fallback == "" { fallback = $1 }
        END { if (fallback != "") print fallback }' | head -n 1)
    [ -n "$_uri" ] || return 1
    echo "${_uri%/}"
}
