#!/bin/bash
# orlenta-render under SIGINT and SIGTERM while libsndfile does not come back: the open or a read
# of an input spins for ever (a copy of the renderer built with tests/system/stuck-libsndfile.c
# in place of those calls stands in for such a call). A signal during the open, or a second one anywhere, ends the renderer at once;
# one during a read ends it a second later; either way with 130 or 143 and no file left in the
# output folder, not even a hidden temporary one. A signal during a render that is not stuck
# still stops it cleanly between blocks.
#
#   tests/system/render-signals.sh STUCK_RENDERER     (build/tests/orlenta-render-stuck)
set -euo pipefail

RENDER=$(realpath -- "${1:?usage: render-signals.sh STUCK_RENDERER}")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$RENDER" --seconds 4 -o "$WORK/source.wav" >/dev/null
mkdir "$WORK/in"
for name in a-stuck-open a-stuck-reopen b-stuck-read c-slow-read d-song e-slow-read; do
    cp "$WORK/source.wav" "$WORK/in/$name.wav"
done

now_ms() { date +%s%3N; }

# Runs the renderer on the named inputs into a fresh output folder, waits until each stuck input
# is stuck in the library (or, for a render that is not stuck, until it is writing), sends the signals a
# tenth of a second apart, and checks the exit code, the time from the first signal to the end
# and the output folder. Arguments: case name, signals ("INT INT"), expected code, the most
# milliseconds it may take, the text stderr must hold, then the renderer's arguments.
interrupt() {
    local name=$1 signals=$2 expected=$3 most_ms=$4 said=$5
    shift 5
    local out=$WORK/out-$name err=$WORK/err-$name
    mkdir "$out"
    "$RENDER" "$@" -o "$out" >/dev/null 2>"$err" &
    local pid=$! stuck
    stuck=$(printf '%s\n' "$@" | grep -c stuck- || true)
    for _ in $(seq 200); do
        if [ "$stuck" -gt 0 ] && [ "$(grep -c "never returns" "$err")" = "$stuck" ]; then
            break
        fi
        [ "$stuck" = 0 ] && [ -n "$(ls -A "$out")" ] && break
        sleep 0.05
    done
    # A job that is writing has its temporary file by now: the stop must delete it.
    [[ $* == *stuck-read* ]] && { [ -n "$(ls -A "$out")" ] || fail "$name: no temporary output before the signal"; }
    local start first=1
    start=$(now_ms)
    for signal in $signals; do
        [ $first = 1 ] || sleep 0.1
        first=0
        kill -s "$signal" "$pid" 2>/dev/null || true
    done
    local code=0
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -s KILL "$pid"
        fail "$name: still running 5 s after the signals"
    fi
    wait "$pid" || code=$?
    local took=$(($(now_ms) - start))
    [ "$code" = "$expected" ] || fail "$name: exit code $code, not $expected"
    [ "$took" -le "$most_ms" ] || fail "$name: ended $took ms after the first signal (at most $most_ms)"
    [ -z "$(ls -A "$out")" ] || fail "$name: left $(find "$out" -mindepth 1 -printf '%f ')"
    grep -q "$said" "$err" || fail "$name: stderr does not say '$said': $(cat "$err")"
    echo "$name: exit $code after $took ms"
}

hard="stopped at once; the files in progress were deleted"
# One job stuck in its open while another is writing (and then stuck in a read).
interrupt open-twice-int "INT INT" 130 1000 "$hard" "$WORK/in/a-stuck-reopen.wav" "$WORK/in/b-stuck-read.wav" --jobs 2
interrupt open-twice-term "TERM TERM" 143 1000 "$hard" "$WORK/in/a-stuck-reopen.wav" "$WORK/in/b-stuck-read.wav" \
    --jobs 2
# Stuck while the batch is planned, before any job has started.
interrupt open-once "INT" 130 1000 "$hard" "$WORK/in/a-stuck-open.wav" "$WORK/in/d-song.wav"
interrupt read-twice "INT INT" 130 1000 "$hard" "$WORK/in/b-stuck-read.wav"
interrupt read-once "TERM" 143 2000 "$hard" "$WORK/in/b-stuck-read.wav"
# Not stuck: the first signal stops every job between blocks, as it always has (both files read
# slowly enough that neither is finished when it comes).
interrupt clean-stop "INT" 130 1000 "interrupted; the files in progress were not written" \
    "$WORK/in/c-slow-read.wav" "$WORK/in/e-slow-read.wav" --jobs 2

[ $failures = 0 ] || { echo "$failures failures"; exit 1; }
echo "render-signals: every stop ended the renderer in time and left no file"
