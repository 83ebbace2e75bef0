#!/bin/bash
# Prepare a Debian 12 or 13 machine to build and test ORLENTA. Idempotent: every step checks
# whether its result is already there. Downloads are cached in $ORLENTA_DEPS (outside the
# build tree, default ~/.cache/orlenta), fonts are copied into resources/ (ignored by git).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
DEPS=${ORLENTA_DEPS:-$HOME/.cache/orlenta}
JUCE_VERSION=8.0.6
mkdir -p "$DEPS"

log() { echo "setup: $*"; }

# --- Debian packages -------------------------------------------------------------------
# file and man-db: CPack reads the binaries' types with file, the package test checks the manual
# page with man. git lists the sources that the format check reads.
PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config dpkg-dev git file man-db
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev
    libxinerama-dev libxcursor-dev libxext-dev zlib1g-dev libpng-dev libjpeg-dev
    libgtest-dev libbenchmark-dev xvfb xauth fonttools clang
    lilv-utils clang-format libsndfile1-dev libebur128-dev
    libjack-jackd2-dev jackd2 pandoc weasyprint poppler-utils parallel jq rsync
    libflac-dev libogg-dev libvorbis-dev libopus-dev libmp3lame-dev ardour
    lintian appstream desktop-file-utils lv2-dev sordi
)

SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
updated=0
install_missing() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    log "installing ${missing[*]}"
    if [ $updated = 0 ]; then
        $SUDO apt-get update -qq
        updated=1
    fi
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The machine's own Node.js may come from elsewhere with npm included; only add Debian's if absent.
command -v npm >/dev/null || PACKAGES+=(nodejs npm)
install_missing "${PACKAGES[@]}"

# Package names that differ between releases. The sanitizers' runtime and the symbolizer must be
# those of the clang that builds the sanitized trees (14 on Debian 12, 19 on Debian 13): without
# the symbolizer a leak report has no function names and LeakSanitizer's suppressions cannot match.
CLANG_MAJOR=$(clang -dumpversion | cut -d. -f1)
RELEASE_PACKAGES=("libclang-rt-$CLANG_MAJOR-dev" "llvm-$CLANG_MAJOR")
# Debian 13 moved jack_lsp (the JACK test lists the Standalone's ports with it) out of jackd2.
command -v jack_lsp >/dev/null || RELEASE_PACKAGES+=(jack-example-tools)
install_missing "${RELEASE_PACKAGES[@]}"

# --- JUCE 8 from Debian 13's source package ---------------------------------------------
JUCE_DIR="$DEPS/juce-$JUCE_VERSION"
if [ ! -f "$JUCE_DIR/juce/CMakeLists.txt" ]; then
    log "fetching JUCE $JUCE_VERSION"
    mkdir -p "$JUCE_DIR"
    sh "$ROOT/scripts/get-juce.sh" "$JUCE_DIR"
fi

# --- Our patches to the framework --------------------------------------------------------
# Each file in scripts/juce-patches says what it mends and when to drop it. They are applied to
# the fetched tree once; a patch that no longer applies (another framework version) stops here.
for patch in "$ROOT"/scripts/juce-patches/*.patch; do
    [ -e "$patch" ] || continue
    if patch -d "$JUCE_DIR/juce" -p1 -R --dry-run -s -f < "$patch" >/dev/null 2>&1; then
        continue
    fi
    log "patching JUCE: $(basename "$patch")"
    patch -d "$JUCE_DIR/juce" -p1 -N -s < "$patch"
done

# --- Static archives Debian does not ship ---------------------------------------------------
# Highway, mpg123 and libsndfile, and zlib, libpng and libjpeg built position-independent, from
# Debian's source packages, for the link rules of cmake/LinkRules.cmake; kept per release of
# the machine that builds them.
RELEASE=$(. /etc/os-release && echo "$VERSION_CODENAME")
STATIC_PREFIX="$DEPS/static-$RELEASE"
bash "$ROOT/scripts/static-deps.sh" fetch "$DEPS/static-sources" "$RELEASE"
bash "$ROOT/scripts/static-deps.sh" build "$DEPS/static-sources" "$RELEASE" "$STATIC_PREFIX"
echo "$STATIC_PREFIX" > "$DEPS/static-path"

# --- Fonts from the npm registry ----------------------------------------------------------
# The resource table is built from the original file names; the published files are cut
# down to the code points the interface draws (Latin-1 plus a few typographic marks).
FONT_DIR="$DEPS/fonts"
RES="$ROOT/resources"
mkdir -p "$FONT_DIR" "$RES"
fetch_font_package() {
    local pkg=$1 version=$2 name=${1##*/}
    if [ ! -d "$FONT_DIR/$name-$version" ]; then
        log "fetching $pkg@$version"
        local tmp; tmp=$(mktemp -d)
        (cd "$tmp" && npm pack --silent "$pkg@$version" >/dev/null)
        mkdir -p "$FONT_DIR/$name-$version.tmp"
        tar xzf "$tmp"/*.tgz -C "$FONT_DIR/$name-$version.tmp"
        mv "$FONT_DIR/$name-$version.tmp" "$FONT_DIR/$name-$version"
        rm -rf "$tmp"
    fi
}
fetch_font_package @expo-google-fonts/nunito 0.4.2
fetch_font_package @expo-google-fonts/barlow-condensed 0.4.1

UNICODES="U+0020-007E,U+00A0-00FF,U+2013,U+2014,U+2018,U+2019,U+201C,U+201D,U+2022,U+2026,U+2212"
place_font() {
    local src=$1 dst=$RES/$2
    [ -f "$dst" ] && [ "$dst" -nt "$src" ] && return 0
    if command -v pyftsubset >/dev/null && \
       pyftsubset "$src" --unicodes="$UNICODES" --layout-features='kern' --output-file="$dst.tmp" 2>/dev/null; then
        mv "$dst.tmp" "$dst"
    else
        cp "$src" "$dst"
    fi
}
N="$FONT_DIR/nunito-0.4.2/package"
B="$FONT_DIR/barlow-condensed-0.4.1/package"
place_font "$N/500Medium/Nunito_500Medium.ttf" Nunito-Medium.ttf
place_font "$N/700Bold/Nunito_700Bold.ttf" Nunito-Bold.ttf
place_font "$N/800ExtraBold/Nunito_800ExtraBold.ttf" Nunito-ExtraBold.ttf
place_font "$B/500Medium/BarlowCondensed_500Medium.ttf" BarlowCondensed-Medium.ttf
place_font "$B/600SemiBold/BarlowCondensed_600SemiBold.ttf" BarlowCondensed-SemiBold.ttf

echo "$JUCE_DIR/juce" > "$DEPS/juce-path"
log "ready (JUCE at $JUCE_DIR/juce)"
