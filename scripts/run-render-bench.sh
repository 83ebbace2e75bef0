#!/bin/bash
# The renderer's memory and speed on long files and folders: peak memory (maximum resident
# set size) for stereo 48 kHz 24-bit files of 1, 10 and 60 minutes, which must stay flat
# with length because the renderer streams, and the time for a folder of files with one
# job and with two. Fails when the 60-minute file needs 150 MB or more.
# Results: build/bench/render.txt.
#
#   scripts/run-render-bench.sh [minutes ...]      default: 1 10 60
#
# Not part of the tests: it takes several minutes, and timings on a shared machine drift.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${ORLENTA_BENCH_BUILD_DIR:-$ROOT/build}
LIMIT_MB=150
MINUTES=("$@")
[ ${#MINUTES[@]} -eq 0 ] && MINUTES=(1 10 60)

bash "$ROOT/scripts/setup.sh"
# GNU time reports the peak memory; the shell's own time keyword does not.
if [ ! -x /usr/bin/time ]; then
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends time >/dev/null
fi

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target orlenta-render
RENDER="$BUILD/tools/render/orlenta-render"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$BUILD/bench"
RESULTS="$BUILD/bench/render.txt"
: > "$RESULTS"
report() { echo "$*" | tee -a "$RESULTS"; }

# One minute of the demo programme, then longer files made of copies of it.
"$RENDER" --seconds 60 --rate 48000 --bits 24 -o "$WORK/1.wav" >/dev/null
python3 - "$WORK" "${MINUTES[@]}" <<'PY'
import sys, wave
work, minutes = sys.argv[1], [int(m) for m in sys.argv[2:]]
with wave.open(f"{work}/1.wav") as one:
    params, frames = one.getparams(), one.readframes(one.getnframes())
for m in minutes:
    if m != 1:
        with wave.open(f"{work}/{m}.wav", "wb") as out:
            out.setparams(params)
            for _ in range(m):
                out.writeframesraw(frames)
PY

report "orlenta-render peak memory, stereo 48 kHz 24-bit WAV in and out, default settings"
peak60=0
for m in "${MINUTES[@]}"; do
    /usr/bin/time -f "%M %e" -o "$WORK/time" "$RENDER" "$WORK/$m.wav" -o "$WORK/out.wav" --jobs 1 >/dev/null
    read -r kb seconds < "$WORK/time"
    report "$(printf '%4d min   %6.1f MB   %7.1f s' "$m" "$(awk "BEGIN { print $kb / 1024 }")" "$seconds")"
    if [ "$m" -eq 60 ]; then peak60=$((kb / 1024)); fi
    rm -f "$WORK/out.wav"
    if [ "$m" -ne 1 ]; then rm -f "$WORK/$m.wav"; fi
done

# A folder of four one-minute files, one job and then two.
mkdir -p "$WORK/folder"
for i in 1 2 3 4; do cp "$WORK/1.wav" "$WORK/folder/song-$i.wav"; done
report "a folder of 4 one-minute files:"
for jobs in 1 2; do
    /usr/bin/time -f "%M %e" -o "$WORK/time" "$RENDER" "$WORK/folder" -o "$WORK/out" --jobs "$jobs" >/dev/null
    read -r kb seconds < "$WORK/time"
    report "$(printf '  --jobs %d   %6.1f s   %6.1f MB' "$jobs" "$seconds" "$(awk "BEGIN { print $kb / 1024 }")")"
    rm -rf "$WORK/out"
done

if [ "$peak60" -ge "$LIMIT_MB" ]; then
    echo "run-render-bench: the 60-minute file needed ${peak60} MB, more than ${LIMIT_MB} MB"
    exit 1
fi
