#!/bin/bash
# The dependency check on this build: every shipped binary links only the allowed libraries and
# no shared C++ runtime; and the check itself refuses what it must (a program with the shared
# C++ runtime, a glibc newer than a floor).
#
#   tests/system/linkage.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

BUILD=${1:?usage: linkage.sh BUILD_DIR SOURCE_DIR}
SOURCE=${2:?}
CHECK="$SOURCE/scripts/check-linkage.sh"
ARTEFACTS="$BUILD/ORLENTA_artefacts/Release"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

shipped=("$ARTEFACTS/VST3/ORLENTA.vst3" "$ARTEFACTS/LV2/ORLENTA.lv2" "$ARTEFACTS/Standalone/ORLENTA"
         "$BUILD/tools/render/orlenta-render")
if bash "$CHECK" "${shipped[@]}" >"$WORK/shipped.txt"; then
    grep -q "^check-linkage: 4 files, 0 failed" "$WORK/shipped.txt" || fail "the check did not find the 4 shipped binaries"
else
    fail "a shipped binary breaks the link rules"
fi
cat "$WORK/shipped.txt"

# The test program links the shared C++ runtime, as shipped binaries must not.
expect_refused() {
    local what=$1 reason=$2
    shift 2
    if bash "$CHECK" "$@" >"$WORK/refused.txt"; then
        fail "the check passed $what"
    elif ! grep -qF "$reason" "$WORK/refused.txt"; then
        fail "the check refused $what without saying '$reason'"; cat "$WORK/refused.txt"
    fi
}
expect_refused "a program with the shared C++ runtime" "needs libstdc++.so.6, which is not allowed" \
    "$BUILD/tests/orlenta-tests"
expect_refused "a program with the shared C++ runtime" "uses the shared C++ runtime (GLIBCXX_" "$BUILD/tests/orlenta-tests"
expect_refused "a glibc newer than the floor" "newer than the floor 2.17" --glibc-floor 2.17 "$BUILD/tools/render/orlenta-render"

[ "$failures" -eq 0 ] && echo "the shipped binaries keep the link rules"
exit $((failures > 0))
