#!/bin/bash
# Checks that every C++ source follows the committed .clang-format. With --fix it rewrites them
# instead. Its options make clang-format 14 (Debian 12) and 19 (Debian 13, which has no other)
# lay our code out alike; other versions may break some lines differently.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"

FORMAT=$(command -v clang-format || true)
if [ -z "$FORMAT" ]; then
    echo "check-format: clang-format is not installed (scripts/setup.sh installs it)" >&2
    exit 1
fi

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
    "$FORMAT" -i "${files[@]}"
    exit 0
fi

bad=()
for file in "${files[@]}"; do
    "$FORMAT" --dry-run --Werror "$file" >/dev/null 2>&1 || bad+=("$file")
done
if [ ${#bad[@]} -gt 0 ]; then
    echo "check-format: these files differ from .clang-format (scripts/check-format.sh --fix rewrites them):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "check-format: ${#files[@]} files follow .clang-format ($("$FORMAT" --version | grep -o 'version [0-9.]*'))"
