#!/bin/bash
# Builds the Debian package of ORLENTA with CPack: the VST3 and LV2 plug-ins (with their
# presets), the Standalone app with its desktop entry, icons and metadata, the renderer, the
# manual pages, the factory presets, the user manual, the copyright, changelog and news, under
# /usr (cmake/Packaging.cmake lists where).
#
#   scripts/package.sh [build-dir]      -> build-dir/package/orlenta_<version>_<arch>.deb
#
# Install it with: sudo apt install ./build/package/orlenta_*.deb
#
# Two runs of one commit give the same bytes, in any folder and at any time: every time stamp
# is the changelog's date (SOURCE_DATE_EPOCH, cmake/SourceDateEpoch.cmake), and CPack runs with
# the umask a package's files want, since it gives the .deb's own members the modes of the
# files it writes. scripts/check-reproducible.sh builds one commit twice to show it.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}

bash "$ROOT/scripts/setup.sh"
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target $(bash "$ROOT/scripts/install.sh" --targets) orlenta-man-page

rm -rf "$BUILD/package"
(umask 022 && cd "$BUILD" && cpack -G DEB -B "$BUILD/package" >/dev/null)
rm -rf "$BUILD/package/_CPack_Packages"
echo "package: $(ls "$BUILD"/package/*.deb)"
