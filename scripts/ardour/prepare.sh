# Sourced by the Ardour checks: finds (or installs) Ardour's headless Lua interpreter and
# builds the given targets (unless ORLENTA_ARDOUR_BUILT=1: the test suite runs a check on the
# build it is testing, which is complete and must not be rebuilt under it).
#
#   source prepare.sh BUILD_DIR TARGET...    sets ROOT, BUILD (absolute), HERE and ARTEFACTS,
#                                            ARDOUR_LUA (the command that runs a Lua script),
#                                            ARDOUR_NAME (ardour7, ardour8: its config folder)
#                                            and ardour_vst3_scan BUNDLE
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# Absolute, since the plug-ins are linked into a home of their own.
BUILD=$(mkdir -p "${1:-$ROOT/build}" && cd "${1:-$ROOT/build}" && pwd)
shift || true
HERE="$ROOT/scripts/ardour"
ARTEFACTS="$BUILD/ORLENTA_artefacts/Release"

# Ardour's programs and folders carry its major version: ardour7-lua, /usr/lib/ardour7 and
# ~/.config/ardour7 on Debian 12, ardour8-lua and the like on Debian 13. The newest Lua session
# tool on the PATH names the rest; its wrapper script says where Ardour's libraries live.
find_ardour_lua() {
    local name
    name=$(compgen -c ardour | grep -E '^ardour[0-9]+-lua$' | sort -u -V | tail -n 1)
    [ -z "$name" ] || command -v "$name"
}
ARDOUR_LUA_PROGRAM=$(find_ardour_lua)
if [ -z "$ARDOUR_LUA_PROGRAM" ]; then
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends ardour >/dev/null
    ARDOUR_LUA_PROGRAM=$(find_ardour_lua)
fi
[ -n "$ARDOUR_LUA_PROGRAM" ] || { echo "prepare: no ardourN-lua after installing Ardour" >&2; exit 1; }
ARDOUR_NAME=$(basename "$ARDOUR_LUA_PROGRAM" -lua) # ardour7, ardour8, ...
ARDOUR_LIB=$(sed -n 's/^export ARDOUR_DLL_PATH=//p' "$ARDOUR_LUA_PROGRAM" 2>/dev/null)
ARDOUR_LIB=${ARDOUR_LIB:-/usr/lib/$ARDOUR_NAME}
# The command that runs a Lua script in a headless Ardour session, with freed memory overwritten
# (glibc's MALLOC_PERTURB_): a use after free in a run, such as an object of Ardour's destroyed
# after its session and audio engine, then crashes every time instead of once in a while. And
# Ardour's VST3 scanner, which must index a plug-in before a session can load it.
ARDOUR_LUA=(env MALLOC_PERTURB_=165 "$ARDOUR_LUA_PROGRAM")
ardour_vst3_scan() { LD_LIBRARY_PATH="$ARDOUR_LIB" "$ARDOUR_LIB/ardour-vst3-scanner" -q -f "$@"; }

[ "${ORLENTA_ARDOUR_BUILT:-0}" = 1 ] && return 0
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target "$@"
