# Sourced by run-sanitizers.sh and run-fuzz.sh: configures and builds a sanitized tree. Both
# scripts build the AddressSanitizer tree through this one function, so they configure it
# identically (any difference would make cmake configure it afresh and rebuild it).
#
#   sanitized_tree address FOLDER TARGET...     clang, AddressSanitizer + UndefinedBehaviorSanitizer
#                                               with libFuzzer's coverage: the test suite and the
#                                               fuzz targets from one build of the framework
#   sanitized_tree thread FOLDER TARGET...      the default compiler, ThreadSanitizer: the
#                                               uninstrumented framework modules come out of
#                                               ccache from the plain build
#
# Only the named targets are built (no plug-in formats, no benchmarks): the sanitized
# framework build is what takes the time.

export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
# Objects built with debug information (the framework's helper tool juceaide, the sanitized
# trees' line tables) would otherwise be cached per build folder, and every tree would compile
# its own copy of the helper.
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache

sanitized_tree() # kind, folder, targets...
{
    local kind=$1 dir=$2
    shift 2
    local options=(-DCMAKE_BUILD_TYPE=Release -DORLENTA_BUILD_BENCH=OFF)

    case "$kind" in
        address)
            # The host tests in this tree load the plain tree's bundles (build/).
            options+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                      -DORLENTA_SANITIZE=address,undefined -DORLENTA_BUILD_FUZZERS=ON
                      -DORLENTA_HOSTED_ARTEFACTS_DIR="$ROOT/build/ORLENTA_artefacts/Release") ;;
        thread)
            options+=(-DORLENTA_SANITIZE=thread) ;;
        *)
            echo "sanitized_tree: unknown kind $kind" >&2; return 2 ;;
    esac

    cmake -S "$ROOT" -B "$dir" -G Ninja "${options[@]}" >/dev/null
    cmake --build "$dir" --target "$@"
}

# The test main and the preset fuzzer start the framework's GUI side, which wants a display.
with_display()
{
    if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
        xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
    else
        "$@"
    fi
}
