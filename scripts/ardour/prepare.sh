# Sourced by the Ardour checks: installs Ardour's headless Lua interpreter when missing and
# builds the given targets (unless ORLENTA_ARDOUR_BUILT=1: the test suite runs a check on the
# build it is testing, which is complete and must not be rebuilt under it).
#
#   source prepare.sh BUILD_DIR TARGET...    sets ROOT, BUILD (absolute), HERE and ARTEFACTS,
#                                            and ARDOUR_LUA, the command that runs a Lua script
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# Absolute, since the plug-ins are linked into a home of their own.
BUILD=$(mkdir -p "${1:-$ROOT/build}" && cd "${1:-$ROOT/build}" && pwd)
shift || true
HERE="$ROOT/scripts/ardour"
ARTEFACTS="$BUILD/ORLENTA_artefacts/Release"

if ! command -v ardour7-lua >/dev/null; then
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends ardour >/dev/null
fi

# Ardour's headless Lua interpreter, with freed memory overwritten (glibc's MALLOC_PERTURB_): a
# use after free in a run, such as an object of Ardour's destroyed after its session and audio
# engine, then crashes every time instead of once in a while.
ARDOUR_LUA=(env MALLOC_PERTURB_=165 ardour7-lua)

[ "${ORLENTA_ARDOUR_BUILT:-0}" = 1 ] && return 0
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target "$@"
