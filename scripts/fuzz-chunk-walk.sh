#!/bin/bash
# Fuzzes the chunk walk (tools/render/ChunkWalk*) against libsndfile itself, from the kept audio
# corpora: the walk must refuse exactly the bytes on which libsndfile's open would never come back,
# from memory and from a file (fuzz/ChunkWalkDifferential.cpp). The walk follows one version of
# libsndfile's header parse, so run this after libsndfile changes, and after changing the walk.
#
#   scripts/fuzz-chunk-walk.sh [seconds]      default 600; at nice 19, on two cores
#
# It fetches Debian's source of the installed libsndfile (apt-get source, through a list of source
# archives of its own made from the system's), adds a limit that gives up after a million header
# reads and says so, and builds it with clang and libFuzzer's coverage in build-walk-fuzz/, which
# also keeps the corpus it grows. A disagreement stops the run with the input saved as
# build-walk-fuzz/crash-*; a file on which libsndfile loops joins fuzz/corpus-audio once the walk
# refuses it.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=${ORLENTA_WALK_FUZZ_DIR:-$ROOT/build-walk-fuzz}
SECONDS_TO_RUN=${1:-600}
version=$(dpkg-query -W -f='${Version}' libsndfile1)
SOURCE=$WORK/libsndfile-$version
mkdir -p "$WORK"

if [ ! -f "$SOURCE/src/common.c" ]; then
    apt=$WORK/apt
    mkdir -p "$apt/lists/partial" "$apt/sources"
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$apt/sources/source.sources"
    else
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$apt/sources/source.list"
    fi
    options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources" -o Dir::State::Lists="$apt/lists")
    apt-get "${options[@]}" update >/dev/null 2>&1
    (cd "$WORK" && apt-get "${options[@]}" source "libsndfile=$version" >/dev/null 2>&1)
    mv "$WORK"/libsndfile-[0-9]*/ "$SOURCE.unpacked" && mv "$SOURCE.unpacked" "$SOURCE"
    # Every header field goes through psf_binheader_readf; a parse that loops calls it for ever.
    python3 - "$SOURCE/src/common.c" <<'PATCH'
import sys
path = sys.argv[1]
text = open(path).read()
head = "int\npsf_binheader_readf (SF_PRIVATE *psf, char const *format, ...)\n{"
assert head in text
text = text.replace(head, "int psf_walk_calls = 0, psf_walk_stalled = 0 ;\n\n" + head, 1)
start = text.index(head)
body = text.index("\tva_start (argptr, format) ;", start)
text = text[:body] + "\tif (++ psf_walk_calls > 1000000)\n\t{\tpsf_walk_stalled = 1 ;\n\t\treturn 0 ;\n\t\t} ;\n\n" + text[body:]
open(path, "w").write(text)
PATCH
fi

if [ ! -f "$WORK/build/libsndfile.a" ]; then
    CC=clang CFLAGS="-O2 -g -fsanitize=fuzzer-no-link" cmake -S "$SOURCE" -B "$WORK/build" -DBUILD_SHARED_LIBS=OFF \
        -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF \
        -DENABLE_CPACK=OFF >/dev/null 2>&1
    cmake --build "$WORK/build" --target sndfile >/dev/null
fi
clang++ -std=c++17 -O2 -g -fsanitize=fuzzer -I"$ROOT/tools" -I"$SOURCE/include" -I"$WORK/build/include" \
    "$ROOT/fuzz/ChunkWalkDifferential.cpp" "$ROOT"/tools/render/ChunkWalk*.cpp "$WORK/build/libsndfile.a" -lm \
    -o "$WORK/orlenta-fuzz-chunk-walk"

mkdir -p "$WORK/corpus"
echo "--- the chunk walk against libsndfile $version, ${SECONDS_TO_RUN} s on two cores (log: $WORK/fuzz-*.log)"
cd "$WORK"
nice -n 19 ./orlenta-fuzz-chunk-walk -jobs=2 -workers=2 -max_total_time="$SECONDS_TO_RUN" -max_len=4096 -timeout=20 \
    -dict="$ROOT/fuzz/audio-file.dict" -artifact_prefix="$WORK/crash-" corpus "$ROOT/fuzz/corpus-audio" \
    "$ROOT/fuzz/minimised/audio-probe" "$ROOT/fuzz/minimised/audio-file" >/dev/null 2>&1 || true
if ls "$WORK"/crash-* >/dev/null 2>&1; then
    grep -h "disagree" "$WORK"/fuzz-*.log || true
    echo "the walk and libsndfile disagree on $(ls "$WORK"/crash-*)"
    exit 1
fi
runs=$(cat "$WORK"/fuzz-*.log | sed -n 's/^Done \([0-9]*\) runs.*/\1/p' | awk '{ n += $1 } END { print n }')
echo "the walk agrees with libsndfile on every input ($runs executions)"
