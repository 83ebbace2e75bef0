#!/bin/bash
# Sourced by package-portable.sh: the Debian 11 root the portable release is built in, so that
# every shipped binary needs no newer glibc than 2.31. Cached in $ORLENTA_DEPS/roots with the
# CMake and static archives built inside it; made again when its package list changes.

source "$(dirname "${BASH_SOURCE[0]}")/roots.sh"

BUILD_SUITE=bullseye
# What the release's build needs from Debian 11: the compiler, the framework's and the codecs'
# headers and archives; dpkg-dev for dpkg-parsechangelog, which gives the build its version
# check and its time stamp (cmake/SourceDateEpoch.cmake), and file, which CPack reads the
# binaries with. CMake, Highway, mpg123 and libsndfile, and the position-independent
# zlib, libpng and libjpeg archives (of the versions whose headers these packages hold), come
# from scripts/static-deps.sh.
BUILD_ROOT_PACKAGES=(
    build-essential dpkg-dev pkg-config ninja-build ccache file xz-utils python3
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxext-dev libjack-jackd2-dev zlib1g-dev libpng-dev libjpeg-dev
    libflac-dev libogg-dev libvorbis-dev libopus-dev libmp3lame-dev
)
# Inside the root.
ROOT_CMAKE=/opt/orlenta-cmake
ROOT_STATIC=/opt/orlenta-static
ROOT_CCACHE=/var/cache/orlenta-ccache

# build_root_path: the cached root, made (or made again) as needed, with its tools built.
ensure_build_root() {
    local deps=$1 source=$2
    local dir="$deps/roots/$BUILD_SUITE-build" stamp
    stamp=$(printf '%s\n' "${BUILD_ROOT_PACKAGES[@]}" | sha256sum | cut -c1-16)
    export PORTABLE_DEBS="$deps/roots/debs"
    if [ ! -f "$dir/.orlenta-root" ]; then
        echo "package-portable: making the Debian 11 build root (debootstrap, once)"
        make_root "$BUILD_SUITE" "$dir" "${BUILD_ROOT_PACKAGES[@]}"
        echo "$stamp" >"$dir/.orlenta-root"
    elif [ "$(cat "$dir/.orlenta-root")" != "$stamp" ]; then
        root_apt "$dir" "$PORTABLE_DEBS/$BUILD_SUITE" "${BUILD_ROOT_PACKAGES[@]}"
        echo "$stamp" >"$dir/.orlenta-root"
    fi
    bash "$source/scripts/static-deps.sh" fetch "$deps/static-sources" "$BUILD_SUITE"
    bash "$source/scripts/static-deps.sh" fetch-cmake "$deps/static-sources"
    in_build_root "$dir" "$deps" "$source" bash "$source/scripts/static-deps.sh" build-cmake "$deps/static-sources" "$ROOT_CMAKE"
    in_build_root "$dir" "$deps" "$source" bash "$source/scripts/static-deps.sh" build "$deps/static-sources" "$BUILD_SUITE" "$ROOT_STATIC"
    BUILD_ROOT=$dir
}

# in_build_root DIR DEPS SOURCE COMMAND...: the source tree, the framework and the source
# packages appear in the root under the paths they have here. CCACHE_DISABLE reaches the root's
# compiler cache (check-reproducible.sh compiles everything anew).
in_build_root() {
    local dir=$1 deps=$2 source=$3
    shift 3
    local juce
    juce=$(cat "$deps/juce-path")
    ROOT_BINDS="$source:$source $deps/static-sources:$deps/static-sources $juce:$juce" root_run "$dir" \
        CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" CCACHE_DIR="$ROOT_CCACHE" \
        CCACHE_BASEDIR="$source" CCACHE_NOHASHDIR=1 ${CCACHE_DISABLE:+CCACHE_DISABLE=$CCACHE_DISABLE} \
        PATH="$ROOT_CMAKE/bin:/usr/sbin:/usr/bin:/sbin:/bin" "$@"
}
