#!/bin/bash
# orlenta-render's manners on a command line, case by case from a table: what it prints on
# stdout and stderr, its exit code, and what it leaves on disk. A mistake on the command line
# gives one line naming it; a problem with the output names the output path and the reason in
# words; a read-only output is never replaced; a run with nothing to render creates nothing.
#
#   tests/system/render-command-line.sh RENDERER VERSION
set -euo pipefail

RENDER=$(realpath -- "${1:?usage: render-command-line.sh RENDERER VERSION}")
VERSION=${2:?}
WORK=$(mktemp -d)
trap 'chmod -R u+w "$WORK"; rm -rf "$WORK"' EXIT
cd "$WORK"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A folder nobody but its owner may write into stands for an unwritable output location; the
# superuser writes anywhere, so as root that case runs as the unprivileged user "nobody", with a
# copy of the renderer it may execute.
mkdir locked empty
chmod 555 locked
as_writer=()
if [ "$(id -u)" -eq 0 ]; then
    if command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
        chmod 755 "$WORK"
        cp "$RENDER" "$WORK/orlenta-render"
        as_writer=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    else
        as_writer=(skip)
    fi
fi

"$RENDER" --seconds 0.2 -o kept.wav >/dev/null
chmod 444 kept.wav
kept_sum=$(md5sum <kept.wav)
"$RENDER" --seconds 0.2 -o writable.wav >/dev/null
writable_sum=$(md5sum <writable.wav)

# name | exit code | what stderr must hold (a pattern for grep -E; empty: nothing) | arguments
cases=(
    "version|0||--version"
    "unknown option|2|^orlenta-render: unknown option '--frobnicate'; try --help$|--frobnicate"
    "bad value|2|^orlenta-render: --bits expects 16, 24 or 32; try --help$|--bits 20"
    "read-only output|1|'$WORK/kept.wav' is read-only, so it is left as it is|--seconds 0.3 -o kept.wav"
    "writable output|0||--seconds 0.3 -o writable.wav"
    "unwritable folder|2|^orlenta-render: cannot write '$WORK/locked/out.wav': permission denied$|--seconds 0.2 -o locked/out.wav"
    "output folder in an unwritable one|2|cannot create the output folder '$WORK/locked/sub': permission denied$|--seconds 0.2 -o locked/sub/"
    "missing folder|2|^orlenta-render: cannot write '$WORK/missing/out.wav': no such folder$|--seconds 0.2 -o missing/out.wav"
    "empty input folder|1|^orlenta-render: $WORK/empty: no audio files in this folder$|empty -o rendered/ --plot plots/"
)

for entry in "${cases[@]}"; do
    IFS='|' read -r name code pattern arguments <<<"$entry"
    command=("$RENDER")
    if [[ "$name" == *unwritable* && ${#as_writer[@]} -gt 0 ]]; then
        [ "${as_writer[0]}" = skip ] && { echo "skipped ($name): no setpriv to run as an unprivileged user"; continue; }
        command=("${as_writer[@]}" "$WORK/orlenta-render")
    fi
    # shellcheck disable=SC2086 # the arguments are words of the table
    "${command[@]}" $arguments >out.txt 2>err.txt && status=0 || status=$?
    [ "$status" -eq "$code" ] || fail "$name: exit code $status, not $code"
    if [ -z "$pattern" ]; then
        [ ! -s err.txt ] || fail "$name: stderr holds $(cat err.txt)"
    else
        [ "$(wc -l <err.txt)" -eq 1 ] || fail "$name: stderr holds $(wc -l <err.txt) lines, not one"
        grep -qE -- "$pattern" err.txt || fail "$name: stderr is '$(cat err.txt)'"
    fi
done

# The one line --version prints, and nothing on stdout for a mistake.
"$RENDER" --version >out.txt || true
[ "$(cat out.txt)" = "orlenta-render (ORLENTA) $VERSION" ] || fail "--version prints '$(cat out.txt)'"
"$RENDER" --frobnicate >out.txt 2>/dev/null || true
[ ! -s out.txt ] || fail "a mistake on the command line prints on stdout: $(head -n 1 out.txt)"

# What was left on disk: the read-only file as it was, the writable one replaced, no folder
# made for nothing, and no temporary file anywhere.
[ "$(md5sum <kept.wav)" = "$kept_sum" ] || fail "the read-only output was replaced"
[ "$(stat -c %a kept.wav)" = 444 ] || fail "the read-only output's mode is now $(stat -c %a kept.wav)"
[ "$(md5sum <writable.wav)" != "$writable_sum" ] || fail "the writable output was not replaced"
for made in missing locked/sub rendered plots; do
    [ ! -e "$made" ] || fail "$made was created"
done
leftovers=$(find . -name '.*' ! -name . | head -n 3)
[ -z "$leftovers" ] || fail "temporary files were left: $leftovers"

[ "$failures" -eq 0 ] && echo "orlenta-render's command line behaves: ${#cases[@]} cases"
exit $((failures > 0))
