#!/bin/bash
# The dependency check of every shipped binary: lists each ELF file's needed libraries and its
# highest GLIBC_, GLIBCXX_ and CXXABI_ symbol versions, and fails on a library outside
# packaging/runtime-libraries.txt, on any GLIBCXX_ or CXXABI_ version (the C++ runtime is
# linked in), and, given a floor, on a GLIBC_ version above it.
#
#   scripts/check-linkage.sh [--glibc-floor 2.31] FILE-OR-FOLDER...
#
# Folders are searched for ELF files. Exit 0 when every file passes, 1 otherwise, 2 for bad use.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
ALLOWED="$ROOT/packaging/runtime-libraries.txt"
floor=""
paths=()
while [ $# -gt 0 ]; do
    case "$1" in
        --glibc-floor) floor=${2:?--glibc-floor needs a version}; shift 2 ;;
        -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) paths+=("$1"); shift ;;
    esac
done
[ ${#paths[@]} -gt 0 ] || { echo "usage: check-linkage.sh [--glibc-floor VERSION] FILE-OR-FOLDER..." >&2; exit 2; }
command -v readelf >/dev/null || { echo "check-linkage: needs readelf (binutils)" >&2; exit 2; }

mapfile -t allowed < <(grep -v '^\s*#' "$ALLOWED" | awk 'NF { print $1 }')

is_elf() { [ "$(head -c 4 "$1" 2>/dev/null | od -An -c | tr -d ' ')" = '177ELF' ]; }

elf_files() {
    for path in "${paths[@]}"; do
        if [ -d "$path" ]; then
            find "$path" -type f | sort | while read -r file; do if is_elf "$file"; then echo "$file"; fi; done
        elif is_elf "$path"; then
            echo "$path"
        else
            echo "check-linkage: $path is not an ELF file" >&2
            echo "$path"
        fi
    done
}

# The highest version of one family (GLIBC, GLIBCXX, CXXABI) the file refers to, or nothing.
highest() { { grep -oE "Name: $1_[0-9][0-9.]*" <<<"$2" || true; } | sed "s/Name: $1_//" | sort -V | tail -n 1; }

newer_than() { [ "$1" != "$2" ] && [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -n 1)" = "$1" ]; }

checked=0
failed=0
while read -r file; do
    checked=$((checked + 1))
    problems=()
    if ! is_elf "$file"; then
        problems+=("not an ELF file")
        needed=""
        glibc="" glibcxx="" cxxabi=""
    else
        needed=$(readelf -d -W "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
        versions=$(readelf -V -W "$file")
        glibc=$(highest GLIBC "$versions")
        glibcxx=$(highest GLIBCXX "$versions")
        cxxabi=$(highest CXXABI "$versions")
        for library in $needed; do
            printf '%s\n' "${allowed[@]}" | grep -qxF "$library" || problems+=("needs $library, which is not allowed")
        done
        [ -z "$glibcxx" ] || problems+=("uses the shared C++ runtime (GLIBCXX_$glibcxx)")
        [ -z "$cxxabi" ] || problems+=("uses the shared C++ ABI library (CXXABI_$cxxabi)")
        if [ -n "$floor" ] && [ -n "$glibc" ] && newer_than "$glibc" "$floor"; then
            problems+=("needs GLIBC_$glibc, newer than the floor $floor")
        fi
    fi
    echo "$file"
    echo "  needs     ${needed:-nothing}"
    echo "  versions  GLIBC_${glibc:--}  GLIBCXX_${glibcxx:--}  CXXABI_${cxxabi:--}"
    if [ ${#problems[@]} -eq 0 ]; then
        echo "  ok"
    else
        failed=$((failed + 1))
        printf '  FAIL: %s\n' "${problems[@]}"
    fi
done < <(elf_files)

[ "$checked" -gt 0 ] || { echo "check-linkage: no ELF files found" >&2; exit 1; }
echo "check-linkage: $checked files, $failed failed${floor:+ (glibc floor $floor)}"
[ "$failed" -eq 0 ]
