#!/bin/bash
# The static archives every shipped binary links where Debian ships none, or none that a
# plug-in (a shared object) can take: Highway, libsndfile with its MP3 decoder mpg123, and
# zlib, libpng and libjpeg built position-independent; from Debian's source packages.
# Highway, mpg123 and libsndfile are Debian 12's on every build machine, so the native build
# and the portable release (built in a Debian 11 root) run the same SIMD dispatch and the same
# decoders.
#
#   scripts/static-deps.sh fetch SOURCES RELEASE          the source packages, unpacked into SOURCES
#   scripts/static-deps.sh build SOURCES RELEASE PREFIX   the archives for a machine of RELEASE
#
# Both steps are skipped when their result is already there.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
# Debian 12's revisions, the ones the project is tested with, on every release.
PINNED=(highway=1.0.3-3+deb12u1 mpg123=1.31.2-1+deb12u1 libsndfile=1.2.0-1+deb12u1)
# The image libraries at the build machine's own release, so that their headers there (which
# the framework and FreeType's headers see) describe exactly the archives linked.
OWN_RELEASE=(zlib libpng1.6 libjpeg-turbo)
JOBS=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

log() { echo "static-deps: $*"; }

# Where a package's unpacked source lives: SOURCES/SUITE/NAME.
source_dir() { echo "$1/$2/${3%%=*}"; }

# Every package the build on RELEASE needs, as SUITE:PACKAGE[=VERSION].
wanted_packages() {
    local release=$1
    # The image libraries first: libpng's and libsndfile's builds find zlib in the prefix.
    for package in "${OWN_RELEASE[@]}"; do echo "$release:$package"; done
    for package in "${PINNED[@]}"; do echo "bookworm:$package"; done
}

fetch() {
    local sources=$1 release=$2
    shift 2
    fetch_entries "$sources" "$release" $(wanted_packages "$release")
}

# fetch_entries SOURCES RELEASE SUITE:PACKAGE...: the source packages not yet unpacked.
fetch_entries() {
    local sources=$1 release=$2 mirror security aptdir
    shift 2
    source "$ROOT/scripts/debian-mirror.sh"
    local wanted=()
    for entry in "$@"; do
        [ -d "$(source_dir "$sources" "${entry%%:*}" "${entry#*:}")" ] || wanted+=("$entry")
    done
    [ ${#wanted[@]} -gt 0 ] || return 0
    mirror=$(debian_mirror archive) || { log "no Debian archive in apt's sources" >&2; exit 1; }
    # A private sources list, so the machine's own apt configuration is left as it is.
    aptdir=$(mktemp -d)
    mkdir -p "$aptdir/lists/partial" "$aptdir/cache/archives/partial"
    local keyring="[signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]"
    security=$(debian_mirror security || true)
    for suite in $(printf '%s\n' bookworm "$release" | sort -u); do
        echo "deb-src $keyring $mirror $suite main"
        echo "deb-src $keyring $mirror $suite-updates main"
        [ -z "$security" ] || echo "deb-src $keyring $security $suite-security main"
    done >"$aptdir/sources.list"
    local apt=(apt-get -o APT::Sandbox::User=root -o Dir::Etc::sourcelist="$aptdir/sources.list"
               -o Dir::Etc::sourceparts=- -o Dir::State::Lists="$aptdir/lists" -o Dir::Cache="$aptdir/cache")
    "${apt[@]}" -qq update
    for entry in "${wanted[@]}"; do
        local suite=${entry%%:*} package=${entry#*:} name dest
        name=${package%%=*}
        dest=$(source_dir "$sources" "$suite" "$package")
        log "fetching the source package $package ($suite)"
        # A pinned revision is asked for as it is; the others as the suite has them.
        local request="$package"
        [ "$package" != "$name" ] || request="$name/$suite"
        (cd "$aptdir" && "${apt[@]}" -qq source --download-only "$request" >/dev/null 2>&1) ||
            { log "cannot fetch the source package $request" >&2; exit 1; }
        mkdir -p "$(dirname "$dest")"
        rm -rf "$dest.tmp"
        dpkg-source --no-check -x "$(ls "$aptdir/${name}_"*.dsc | head -n 1)" "$dest.tmp" >/dev/null
        mv "$dest.tmp" "$dest"
        rm -f "$aptdir/${name}_"* "$(dirname "$dest")/${name}_"*
    done
    rm -rf "$aptdir"
}

cmake_static() {
    local src=$1 prefix=$2 build
    shift 2
    build=$(mktemp -d)
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
        -DCMAKE_PREFIX_PATH="$prefix" "$@" >"$build.log" 2>&1 &&
        cmake --build "$build" --parallel "$JOBS" >>"$build.log" 2>&1 &&
        cmake --install "$build" >>"$build.log" 2>&1 || { tail -n 30 "$build.log" >&2; exit 1; }
    rm -rf "$build" "$build.log"
}

build_highway() {
    cmake_static "$1" "$2" -DHWY_ENABLE_TESTS=OFF -DHWY_ENABLE_EXAMPLES=OFF -DHWY_ENABLE_CONTRIB=OFF \
        -DHWY_ENABLE_INSTALL=ON -DHWY_WARNINGS_ARE_ERRORS=OFF
}

# mpg123 as Debian configures it for amd64 (its decoders for every x86-64 instruction set,
# picked at run time), without the output modules and programs.
build_mpg123() {
    local src=$1 prefix=$2 build
    build=$(mktemp -d)
    # Its warnings name their source file as Debian's build does (src/...), not this machine's path.
    (cd "$build" && CPPFLAGS="-fmacro-prefix-map=$src/=" "$src/configure" --prefix="$prefix" --libdir="$prefix/lib" \
        --enable-static --disable-shared \
        --with-pic --disable-components --enable-libmpg123 >"$build.log" 2>&1 &&
        make -j "$JOBS" >>"$build.log" 2>&1 && make install >>"$build.log" 2>&1) ||
        { tail -n 30 "$build.log" >&2; exit 1; }
    rm -rf "$build" "$build.log"
}

build_libsndfile() {
    cmake_static "$1" "$2" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF \
        -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DBUILD_REGTEST=OFF -DINSTALL_MANPAGES=OFF \
        -DENABLE_PACKAGE_CONFIG=ON
}

# A copy of the source to build in, for the packages that build only inside their own tree.
in_tree_copy() {
    local copy
    copy=$(mktemp -d)
    cp -a "$1/." "$copy/"
    echo "$copy"
}

build_zlib() {
    local src prefix=$2
    src=$(in_tree_copy "$1")
    (cd "$src" && CFLAGS="-O2 -fPIC" ./configure --static --prefix="$prefix" --libdir="$prefix/lib" >build.log 2>&1 &&
        make -j "$JOBS" libz.a >>build.log 2>&1 && make install >>build.log 2>&1) ||
        { tail -n 30 "$src/build.log" >&2; exit 1; }
    rm -rf "$src"
}

build_libpng1.6() {
    local src=$1 prefix=$2 build
    build=$(mktemp -d)
    (cd "$build" && CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" "$src/configure" --prefix="$prefix" \
        --libdir="$prefix/lib" --enable-static --disable-shared --with-pic >"$build.log" 2>&1 &&
        make -j "$JOBS" >>"$build.log" 2>&1 && make install >>"$build.log" 2>&1) ||
        { tail -n 30 "$build.log" >&2; exit 1; }
    rm -rf "$build" "$build.log"
}

# The framework reads JPEG files only for images, so no SIMD (and no assembler) is needed.
build_libjpeg-turbo() {
    cmake_static "$1" "$2" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
}

build() {
    local sources=$1 release=$2 prefix=$3 recipe
    mkdir -p "$prefix"
    # A change to this script's recipes builds the archives again.
    recipe=$(sha256sum "$0" | cut -c1-12)
    for entry in $(wanted_packages "$release"); do
        local suite=${entry%%:*} package=${entry#*:} name
        name=${package%%=*}
        local stamp="$prefix/.built-$suite-${package//[=+:]/-}-$recipe"
        [ -f "$stamp" ] && continue
        log "building $package from $suite (static)"
        "build_$name" "$(source_dir "$sources" "$suite" "$package")" "$prefix"
        touch "$stamp"
    done
}

# CMake for a release whose own is older than the project needs (Debian 11's 3.18), with its
# bundled libraries and without TLS (it downloads nothing here).
CMAKE_PACKAGE=bookworm:cmake=3.25.1-1
build_cmake() {
    local sources=$1 prefix=$2 src
    [ -x "$prefix/bin/cmake" ] && return 0
    log "building $CMAKE_PACKAGE"
    src=$(in_tree_copy "$(source_dir "$sources" bookworm cmake)")
    (cd "$src" && ./bootstrap --parallel="$JOBS" --prefix="$prefix" -- -DCMAKE_USE_OPENSSL=OFF \
        -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >build.log 2>&1 &&
        make -j "$JOBS" >>build.log 2>&1 && make install >>build.log 2>&1) ||
        { tail -n 30 "$src/build.log" >&2; exit 1; }
    rm -rf "$src"
}

usage="usage: static-deps.sh fetch SOURCES RELEASE | build SOURCES RELEASE PREFIX | fetch-cmake SOURCES | build-cmake SOURCES PREFIX"
case "${1:-}" in
    fetch) fetch "${2:?$usage}" "${3:?$usage}" ;;
    build) build "${2:?$usage}" "${3:?$usage}" "${4:?$usage}" ;;
    fetch-cmake) fetch_entries "${2:?$usage}" bookworm "$CMAKE_PACKAGE" ;;
    build-cmake) build_cmake "${2:?$usage}" "${3:?$usage}" ;;
    *) echo "$usage" >&2; exit 2 ;;
esac
