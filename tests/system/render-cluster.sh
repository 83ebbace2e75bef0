#!/bin/bash
# scripts/render-cluster.sh through GNU parallel on this machine as two hosts: the local one
# (':') and a second reached through an ssh stand-in, which runs the command here in a home of
# its own, so that --transfer really copies files there and back. GNU parallel merges repeated
# ':' sshlogins into one host, hence the stand-in. The folder holds nested folders (one with a
# space in its name), a damaged file, a mono file, a text file and a hidden folder. Every output
# must equal orlenta-render --jobs 1's bit for bit, the report must list every file with the
# renderer's own measurements, and a resumed run must render only what did not finish.
#
# With --timeout, a renderer stuck inside libsndfile (a copy of the renderer whose open of one file
# spins for ever, built with tests/system/stuck-libsndfile.c) is stopped and its file reported;
# the other file is rendered.
#
#   tests/system/render-cluster.sh RENDERER SOURCE_DIR STUCK_RENDERER
set -euo pipefail

RENDER=$(realpath -- "${1:?usage: render-cluster.sh RENDERER SOURCE_DIR STUCK_RENDERER}")
SOURCE=${2:?}
STUCK=$(realpath -- "${3:?}")
SCRIPT=$SOURCE/scripts/render-cluster.sh
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in parallel jq rsync; do
    command -v $tool >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done
bash -n "$SCRIPT" || fail "the script does not parse"
if command -v shellcheck >/dev/null; then
    shellcheck "$SCRIPT" "$0" || fail "shellcheck finds faults"
fi

# The script finds files by the same extensions as the renderer's folder inputs.
renderer_extensions=$(sed -n '/^bool hasAudioExtension/,/^}/p' "$SOURCE/tools/render/AudioFiles.cpp" |
    grep -o '"[^"]*"' | tr -d '"' | tr ';' '\n' | sort)
script_extensions=$(sed -n 's/^AUDIO_EXTENSIONS="\(.*\)"$/\1/p' "$SCRIPT" | tr ' ' '\n' | sort)
if [ -z "$script_extensions" ] || [ "$renderer_extensions" != "$script_extensions" ]; then
    fail "the script's audio extensions differ from the renderer's"
fi

# --- the folder ----------------------------------------------------------------------------------
# A mono 16-bit 48 kHz WAV of half a second of noise, written by hand: the renderer writes stereo.
write_mono_wav() {
    local bytes=48000
    le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24)); }
    {
        printf '%b' "RIFF$(le32 $((36 + bytes)))WAVEfmt $(le32 16)\\x01\\x00\\x01\\x00$(le32 48000)$(le32 96000)"
        printf '%b' "\\x02\\x00\\x10\\x00data$(le32 $bytes)"
        head -c $bytes /dev/urandom
    } >"$1"
}
IN=$WORK/in
mkdir -p "$IN/live set/mono" "$IN/.hidden"
"$RENDER" --seconds 1 -o "$IN/a.wav" >/dev/null
"$RENDER" --seconds 1 --rate 44100 --bits 24 -o "$IN/live set/b.flac" >/dev/null
printf 'RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00not a format chunk' >"$IN/live set/damaged.wav"
write_mono_wav "$IN/live set/mono/c.wav"
echo "track list" >"$IN/live set/notes.txt"
cp "$IN/a.wav" "$IN/.hidden/a.wav"
FOLDERS=("." "live set" "live set/mono")
EXPECTED_ORDER="a.wav
live set/b.flac
live set/damaged.wav
live set/mono/c.wav"

# The renderer as the hosts run it, logging each call with the home it ran in; while the file
# "stop" exists, the mono file's job ends as if its host had killed it.
cat >"$WORK/renderer" <<EOF
#!/bin/bash
echo "\$HOME \$*" >>"$WORK/calls"
[ -e "$WORK/stop" ] && [[ "\$*" == *c.wav* ]] && exit 143
exec "$RENDER" "\$@"
EOF
# ssh HOST COMMAND..., as GNU parallel and rsync call it. Like sshd, it gives the command a login
# shell in SHELL: GNU parallel's remote worker runs each job with \$SHELL, and the test's own
# environment may have none (CI's has not).
cat >"$WORK/ssh" <<EOF
#!/bin/bash
host=\$1
shift
[ "\$1" = -- ] && shift
export HOME="$WORK/home-\$host" SHELL=/bin/bash
mkdir -p "\$HOME" && cd "\$HOME" && exec bash -c "\$*"
EOF
chmod +x "$WORK/renderer" "$WORK/ssh"
HOSTS=(--sshlogin 1/: --sshlogin "1/$WORK/ssh far")
touch "$WORK/calls"
render_calls() { grep -c -- ' -o ' "$WORK/calls" || true; }

# orlenta-render --jobs 1 on each folder: the outputs and reports to match.
reference() {
    local into=$1
    shift
    for folder in "${FOLDERS[@]}"; do
        "$RENDER" --jobs 1 --json "$@" "$IN/$folder" -o "$into/$folder/" 2>/dev/null || true
    done | jq -s '[.[].files[]]' >"$into.json"
}

# The outputs, the report (every file in input order, the renderer's own measurements and
# reasons, paths on this machine) and the exit code of one run.
check_run() {
    local name=$1 out=$2 code=$3 expected_code=$4 reference=$5
    [ "$code" -eq "$expected_code" ] || fail "$name: exit code $code, expected $expected_code"
    diff -r --exclude=.orlenta-cluster "$reference" "$out" >/dev/null ||
        fail "$name: the outputs differ from orlenta-render --jobs 1's: $(diff -rq --exclude=.orlenta-cluster "$reference" "$out" | head -3)"
    local report=$WORK/$name.json
    [ "$(jq -r '.files[].input' "$report")" = "$(while read -r rel; do echo "$IN/$rel"; done <<<"$EXPECTED_ORDER")" ] ||
        fail "$name: the report lists $(jq -c '[.files[].input]' "$report")"
    [ "$(jq -c '[.files[] | del(.input, .output)]' "$report")" = \
        "$(jq -c '[.[] | del(.input, .output)]' "$reference.json")" ] ||
        fail "$name: the report's entries differ from the renderer's"
    local written
    written=$(cd "$out" && find . -path ./.orlenta-cluster -prune -o -type f -printf "$out/%P\n" | sort)
    [ "$(jq -r '.files[].output // empty' "$report" | sort)" = "$written" ] ||
        fail "$name: the report's outputs are not the files written"
    grep -qxF "render-cluster: $IN/live set/damaged.wav: $(jq -r '.[] | select(.status == "error") | .error' "$reference.json")" \
        "$WORK/$name.err" || fail "$name: stderr does not name the damaged file with its reason"
}

# --- in place: both hosts see the same paths -------------------------------------------------------
OPTIONS=(--param MODE=Loud --param "DETECTOR_MODE=Mix Bus" --format flac --bits 16)
reference "$WORK/ref-flac" "${OPTIONS[@]}"
start=$SECONDS
code=0
"$SCRIPT" "${HOSTS[@]}" --renderer "$WORK/renderer" "${OPTIONS[@]}" "$IN" "$WORK/out" >"$WORK/shared.json" \
    2>"$WORK/shared.err" || code=$?
echo "in place: $(render_calls) files rendered, $(grep -c "^$WORK/home-far .* -o " "$WORK/calls") on the second host, in $((SECONDS - start)) s"
check_run shared "$WORK/out" $code 1 "$WORK/ref-flac"
grep -q "^$WORK/home-far .* -o " "$WORK/calls" || fail "in place: the second host rendered nothing"
grep -vq "^$WORK/home-far " "$WORK/calls" || fail "in place: the local host rendered nothing"

calls=$(render_calls)
code=0
"$SCRIPT" --resume "${HOSTS[@]}" --renderer "$WORK/renderer" "${OPTIONS[@]}" "$IN" "$WORK/out" \
    >"$WORK/resumed.json" 2>"$WORK/resumed.err" || code=$?
[ "$(render_calls)" -eq "$calls" ] || fail "--resume after a finished run rendered $(($(render_calls) - calls)) files again"
check_run resumed "$WORK/out" $code 1 "$WORK/ref-flac"

code=0
"$SCRIPT" --renderer "$WORK/renderer" --param NO_SUCH_PARAMETER=1 "$IN" "$WORK/refused" >/dev/null 2>&1 || code=$?
if [ "$code" -ne 2 ] || [ -e "$WORK/refused/.orlenta-cluster" ]; then
    fail "an unknown parameter gave exit code $code, or the run began"
fi

# --- no shared file system: two stand-in hosts, so that every file is copied there and back -----
# A preset (a saved state) travels with the files.
"$RENDER" --seconds 0.1 --param MODE=Aggressive --param ADAPT=80 --state-out "$WORK/hard.oltapreset" >/dev/null
reference "$WORK/ref-preset" --preset "$WORK/hard.oltapreset"
COPYING=(--transfer --sshlogin "1/$WORK/ssh far" --sshlogin "1/$WORK/ssh farther" --preset "$WORK/hard.oltapreset")
touch "$WORK/stop"
calls=$(render_calls)
code=0
"$SCRIPT" "${COPYING[@]}" --renderer "$WORK/renderer" "$IN" "$WORK/out-copied" \
    >"$WORK/stopped.json" 2>"$WORK/stopped.err" || code=$?
[ "$code" -eq 1 ] || fail "stopped: exit code $code, expected 1"
[ "$(jq -r '.files[3] | .status + " " + (.error | split(" on ")[0])' "$WORK/stopped.json")" = "error not rendered: the job" ] ||
    fail "stopped: the report has $(jq -c '.files[3]' "$WORK/stopped.json") for the killed job"
[ "$(jq .interrupted "$WORK/stopped.json")" = true ] || fail "stopped: the report does not say the run is incomplete"
copied=$(tail -n +$((calls + 1)) "$WORK/calls" | grep -c "^$WORK/home-far.* \.orlenta-input/.* -o \./" || true)
[ "$copied" -eq 4 ] || fail "--transfer: $copied of 4 files were rendered on a copy"

rm "$WORK/stop"
calls=$(render_calls)
code=0
"$SCRIPT" "${COPYING[@]}" --resume --renderer "$WORK/renderer" "$IN" "$WORK/out-copied" \
    >"$WORK/copied.json" 2>"$WORK/copied.err" || code=$?
[ "$(render_calls)" -eq $((calls + 1)) ] ||
    fail "--resume rendered $(($(render_calls) - calls)) files, expected only the one that was killed"
check_run copied "$WORK/out-copied" $code 1 "$WORK/ref-preset"
[ -z "$(find "$WORK"/home-* -type f)" ] || fail "--transfer left files on the host: $(find "$WORK"/home-* -type f | head -3)"

# --- a time limit per file: a renderer stuck inside the library is stopped, the other file is not --
mkdir "$WORK/in-stuck"
cp "$IN/a.wav" "$WORK/in-stuck/a-stuck-open.wav"
cp "$IN/a.wav" "$WORK/in-stuck/b.wav"
start=$SECONDS
code=0
"$SCRIPT" --timeout 3 --renderer "$STUCK" "$WORK/in-stuck" "$WORK/out-stuck" >"$WORK/stuck.json" \
    2>"$WORK/stuck.err" || code=$?
echo "--timeout 3: ended in $((SECONDS - start)) s"
[ "$code" -eq 1 ] || fail "--timeout: exit code $code, expected 1"
[ "$(jq -r '.files[0].error' "$WORK/stuck.json")" = "not rendered: the job on : took longer than --timeout 3 s" ] ||
    fail "--timeout: the report has $(jq -c '.files[0]' "$WORK/stuck.json") for the stuck file"
[ "$(jq -r '.files[1].status' "$WORK/stuck.json")" = ok ] || fail "--timeout: the other file was not rendered"
[ "$(cd "$WORK/out-stuck" && find . -path ./.orlenta-cluster -prune -o -type f -printf '%P\n')" = b.wav ] ||
    fail "--timeout: the output folder holds $(find "$WORK/out-stuck" -path '*/.orlenta-cluster' -prune -o -type f -print)"

[ "$failures" -eq 0 ] && echo "render-cluster.sh renders, reports and resumes as orlenta-render does"
exit $((failures > 0))
