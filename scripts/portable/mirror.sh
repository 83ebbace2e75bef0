#!/bin/bash
# Sourced: where this machine's apt fetches Debian from.

# The archive this machine installs from: the first non-security URI in apt's sources, in
# the deb822 form (sources.list.d/*.sources) or the classic one (sources.list, *.list).
portable_mirror() {
    local kind=$1 # archive or security
    local pattern='security'
    local files=(/etc/apt/sources.list.d/*.sources /etc/apt/sources.list /etc/apt/sources.list.d/*.list)
    local uri
    for file in "${files[@]}"; do
        [ -r "$file" ] || continue
        uri=$(awk -v kind="$kind" -v pat="$pattern" '
            function pick(u) { if (u !~ /debian/) return; if ((kind == "security") == (u ~ pat)) { print u; exit } }
            /^URIs:/ { for (i = 2; i <= NF; i++) pick($i) }
            /^deb[ \t]/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { pick($i); break } }' "$file")
        [ -n "$uri" ] && { echo "${uri%/}"; return 0; }
    done
    return 1
}
