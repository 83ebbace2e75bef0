#!/bin/bash
# The portable release on each Debian release it promises: fresh minimal roots of Debian 11, 12
# and 13 (debootstrap --variant=minbase), each holding first only the packages the .deb
# depends on, then Xvfb, JACK and the release's own lilv-utils. In each root:
#   - the tarball installs for a user; orlenta-render renders the demo and a file of each input
#     format (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3) within the engine's bound of the native
#     build (-80 dBFS, every report figure within 0.05 dB), and --self-check passes;
#   - a host built in the Debian 11 root from the hosting kit loads the VST3 and the LV2: they
#     process the demo within the bound, report the native latency and restore a saved state
#     to the same sound; lv2info lists ORLENTA with its factory presets;
#   - the Standalone starts under Xvfb with JACK's dummy back end, registers its four ports and
#     draws its editor (a screenshot, checked not to be blank, kept as a PNG);
#   - --uninstall removes every file the install made, for a user and with --system;
#   - the .deb installs with apt and /usr/bin/orlenta-render --self-check passes.
# Also the release's render matrix against the native reference build (the engine's bound).
# Needs root and the Debian archive; not part of the test command.
#
#   scripts/check-portable.sh [bullseye] [bookworm] [trixie]   (default: all three)
#
# The figures go to build/portable/check/report.txt, the screenshots beside it.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
DEPS=${ORLENTA_DEPS:-$HOME/.cache/orlenta}
NATIVE="$ROOT/build"
RELEASE="$ROOT/build/portable/release"
CHECK="$ROOT/build/portable/check"
SUITES=("$@")
[ ${#SUITES[@]} -gt 0 ] || SUITES=(bullseye bookworm trixie)
[ "$(id -u)" -eq 0 ] || { echo "check-portable: run as root (debootstrap and chroot)" >&2; exit 1; }
LIMIT_DBFS=-80
FIGURE_LIMIT_DB=0.05
URI=https://varnekaudio.com/plugins/orlenta
started=$(date +%s)

log() { echo "check-portable: $*"; }
failures=0
report() { echo "$*" | tee -a "$CHECK/report.txt"; }
fail() { report "FAIL: $*"; failures=$((failures + 1)); }

# --- The release, with the host and the render matrix built in the Debian 11 root ------------
export ORLENTA_DEPS=$DEPS
PORTABLE_EXTRA_TARGETS="orlenta-host-check orlenta-render-matrix" bash "$ROOT/scripts/package-portable.sh"
source "$ROOT/scripts/portable/roots.sh"
source "$ROOT/scripts/portable/build-root.sh"
BUILD_ROOT="$DEPS/roots/$BUILD_SUITE-build"
tarball=$(ls "$ROOT"/build/package/orlenta-*-linux-x86_64.tar.xz)
deb=$(ls "$ROOT"/build/package/orlenta_*_amd64.deb)

rm -rf "$CHECK"
mkdir -p "$CHECK/in" "$CHECK/native" "$CHECK/stage/host"
: >"$CHECK/report.txt"
need_host_packages sndfile-programs netpbm

# --- The native build's renders, the reference for every root ------------------------------
log "the native build's renders"
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT} CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake --build "$NATIVE" --target orlenta-render orlenta-host-check orlenta-audio-compare ORLENTA_VST3 ORLENTA_LV2 \
    orlenta-lv2-presets orlenta-render-matrix orlenta-render-matrix-reference >/dev/null
ARTEFACTS="$NATIVE/ORLENTA_artefacts/Release"
compare="$NATIVE/hosting/orlenta-audio-compare"
"$NATIVE/hosting/orlenta-host-check" --write-demo "$CHECK/in/demo.wav" 12
# One file of each input format, made from the demo by libsndfile's converter.
for format in wav:-pcm16 aiff:-pcm16 flac:-pcm16 ogg:-vorbis opus:-opus mp3:; do
    sndfile-convert ${format#*:} "$CHECK/in/demo.wav" "$CHECK/in/demo-${format%%:*}.${format%%:*}"
done
# What each root renders, rendered here the same way: the demo at the default settings, and
# each format's file with the compression working.
cat >"$CHECK/stage/render-all.sh" <<'RENDER'
#!/bin/bash
set -euo pipefail
render=$1 out=$2 in=$3
mkdir -p "$out/formats"
"$render" --json -o "$out/demo.wav" --format wav --bits 32 >"$out/demo.json"
"$render" --json "$in"/demo-*.* -o "$out/formats" --format wav --bits 32 \
    --param MODE=Loud --param DETECTOR_MODE="Mix Bus" >"$out/formats.json"
RENDER
bash "$CHECK/stage/render-all.sh" "$NATIVE/tools/render/orlenta-render" "$CHECK/native" "$CHECK/in"
for format in vst3 lv2; do
    bundle="$ARTEFACTS/VST3/ORLENTA.vst3"
    [ "$format" = vst3 ] || bundle="$ARTEFACTS/LV2/ORLENTA.lv2"
    xvfb-run -a "$NATIVE/hosting/orlenta-host-check" "$format" "$bundle" "$CHECK/in/demo.wav" \
        "$CHECK/native/host-$format.wav" >"$CHECK/native/host-$format.txt" 2>/dev/null
done
native_latency=$(grep -oE 'latency [0-9]+' "$CHECK/native/host-vst3.txt" | cut -d' ' -f2)

# The largest difference of two renders in dBFS ("identical" when there is none), and whether
# it keeps within the bound.
difference_dbfs() { # REFERENCE CANDIDATE
    local line largest
    line=$("$compare" "$1" "$2" --max-lag 0 --tolerance 0 || true)
    largest=$(sed -n 's/.*largest difference \([^ ]*\) at.*/\1/p' <<<"$line")
    [ -n "$largest" ] || { echo "unreadable"; return; }
    awk -v d="$largest" 'BEGIN { if (d == 0) print "identical"; else printf "%.1f\n", 20 * log(d) / log(10) }'
}
dbfs_text() { [ "$1" = identical ] && echo "bit-identical to the native build" || echo "$1 dBFS from the native build"; }
within_bound() { [ "$1" = identical ] || awk -v d="$1" -v l="$LIMIT_DBFS" 'BEGIN { exit !(d != "unreadable" && d + 0 <= l) }'; }

# The largest difference between two JSON reports' figures, and the field it is in.
figure_difference() { # REFERENCE.json CANDIDATE.json
    jq -r -s '
        def figures: [paths(numbers) as $p | { key: ($p | map(tostring) | join(".")), value: getpath($p) }] | from_entries;
        def magnitude: if . < 0 then -. else . end;
        (.[0].files | map(figures)) as $a | (.[1].files | map(figures)) as $b
        | [range(0; $a | length) as $i | $a[$i] | to_entries[]
           | { key, d: (if $b[$i][.key] == null then 1e9 else ((.value - $b[$i][.key]) | magnitude) end) }]
        | max_by(.d) | "\(.d) \(.key)"' "$1" "$2" 2>/dev/null || echo "1e9 (no report)"
}

# --- The release's render matrix against the native reference build ------------------------
log "the render matrix: the native reference build and the release"
matrix="$ROOT/build/portable/matrix"
rm -rf "$matrix" && mkdir -p "$matrix"
"$NATIVE/tools/matrix/orlenta-render-matrix-reference" render "$matrix/reference" >/dev/null
"$NATIVE/tools/matrix/orlenta-render-matrix-reference" render-nudged "$matrix/nudged" >/dev/null
in_build_root "$BUILD_ROOT" "$DEPS" "$ROOT" "$RELEASE/tools/matrix/orlenta-render-matrix" render "$matrix/release" >/dev/null
report "== render matrix: the release (Debian 11, GCC 10) against the native reference-maths build"
if "$NATIVE/tools/matrix/orlenta-render-matrix-reference" bound "$matrix/reference" "$matrix/release" "$matrix/nudged" \
    >"$matrix/bound.txt"; then
    report "$(tail -n 1 "$matrix/bound.txt")"
else
    tail -n 5 "$matrix/bound.txt" | tee -a "$CHECK/report.txt"; fail "the release's render matrix is outside the engine's bound"
fi
# The release is compiled by GCC 10 and the native build by the machine's compiler: how far
# apart their renders are (none at all with GCC 12 and the engine's maths as it is; a compiler
# that contracts or reorders an operation differently shows here first).
"$NATIVE/tools/matrix/orlenta-render-matrix" render "$matrix/native" >/dev/null
"$NATIVE/tools/matrix/orlenta-render-matrix" compare "$matrix/native" "$matrix/release" >"$matrix/compare.txt" || true
report "native build against the release: $(tail -n 1 "$matrix/compare.txt")"

# --- What each root runs --------------------------------------------------------------------
cp "$RELEASE/hosting/orlenta-host-check" "$CHECK/stage/host/"
cp "$ROOT/tests/system/standalone-joins-jack.sh" "$CHECK/stage/"
# Unpacked here: a minimal root has no xz.
cp "$deb" "$CHECK/stage/"
mkdir -p "$CHECK/stage/release"
tar -xJf "$tarball" -C "$CHECK/stage/release"
cat >"$CHECK/stage/in-root.sh" <<'IN_ROOT'
#!/bin/bash
# Runs inside a check root: STAGE=what the host prepared, OUT=where the results go.
set -euo pipefail
step=$1
export HOME=/home/tester
mkdir -p "$HOME" "$OUT"
release=$(ls -d /opt/orlenta-*-linux-x86_64 2>/dev/null || true)
case "$step" in
    renderer)
        cp -a "$STAGE"/release/orlenta-*-linux-x86_64 /opt/
        release=$(ls -d /opt/orlenta-*-linux-x86_64)
        "$release/install.sh" >"$OUT/install.txt"
        export PATH="$HOME/.local/bin:$PATH"
        bash "$STAGE/render-all.sh" orlenta-render "$OUT" /check/in
        orlenta-render --self-check >"$OUT/self-check.txt" 2>&1 && echo passed >>"$OUT/self-check.txt"
        ;;
    hosts)
        export PATH="$HOME/.local/bin:$PATH"
        mkdir -p /tmp/fb
        Xvfb :7 -screen 0 1280x800x24 -fbdir /tmp/fb -nolisten tcp >/tmp/xvfb.log 2>&1 &
        xvfb=$!
        trap 'kill $xvfb 2>/dev/null || true' EXIT
        export DISPLAY=:7
        sleep 2
        "$STAGE/host/orlenta-host-check" vst3 "$HOME/.vst3/ORLENTA.vst3" /check/in/demo.wav "$OUT/host-vst3.wav" \
            >"$OUT/host-vst3.txt" 2>&1 || echo "exit $?" >>"$OUT/host-vst3.txt"
        "$STAGE/host/orlenta-host-check" lv2 "$HOME/.lv2/ORLENTA.lv2" /check/in/demo.wav "$OUT/host-lv2.wav" \
            >"$OUT/host-lv2.txt" 2>&1 || echo "exit $?" >>"$OUT/host-lv2.txt"
        LV2_PATH="$HOME/.lv2" lv2info "$URI" >"$OUT/lv2info.txt" 2>&1 || true
        SCREENSHOT="$OUT/standalone.xwd" XVFB_FBDIR=/tmp/fb bash "$STAGE/standalone-joins-jack.sh" \
            "$HOME/.local/bin/ORLENTA" >"$OUT/standalone.txt" 2>&1 || echo "exit $?" >>"$OUT/standalone.txt"
        ;;
    uninstall)
        # The install the checks used goes; then one per user and one with --system, each
        # undone, must leave every file of the root as it was.
        snapshot() { find / -xdev \( -path /proc -o -path /tmp -o -path /var -o -path /check \) -prune -o -type f -print | sort; }
        "$release/install.sh" --uninstall >"$OUT/uninstall.txt"
        find "$HOME/.vst3" "$HOME/.lv2" "$HOME/.local" -type f 2>/dev/null >"$OUT/left-in-home.txt" || true
        snapshot >"$OUT/user-before.txt"
        "$release/install.sh" >>"$OUT/uninstall.txt"
        grep -c '^f ' "$HOME/.local/share/varnek-audio/orlenta/install-manifest.txt" >"$OUT/user-installed.txt"
        "$release/install.sh" --uninstall >>"$OUT/uninstall.txt"
        snapshot >"$OUT/user-after.txt"
        "$release/install.sh" --system >>"$OUT/uninstall.txt"
        grep -c '^f ' /usr/local/share/varnek-audio/orlenta/install-manifest.txt >"$OUT/system-installed.txt"
        "$release/install.sh" --uninstall --system >>"$OUT/uninstall.txt"
        snapshot >"$OUT/system-after.txt"
        ;;
    deb)
        apt-get install -y -qq "$STAGE"/orlenta_*_amd64.deb >"$OUT/apt.txt" 2>&1
        /usr/bin/orlenta-render --self-check >"$OUT/deb-self-check.txt" 2>&1 && echo passed >>"$OUT/deb-self-check.txt"
        ;;
esac
IN_ROOT

mapfile -t presets < <(grep -v '^#' "$ROOT/presets/factory-presets.csv" | grep -v '^name,' | grep -v '^\s*$' | cut -d, -f1)
depends=$(dpkg-deb -f "$deb" Depends)
export PORTABLE_DEBS="$DEPS/roots/debs"

check_suite() {
    local suite=$1 dir="$DEPS/roots/check-$suite" out="$CHECK/$suite"
    local t0
    t0=$(date +%s)
    mkdir -p "$out"
    report ""
    report "== $suite"
    # Only what the .deb depends on, so the renderer shows that nothing else is needed.
    log "$suite: a minbase root with the .deb's dependencies"
    make_root "$suite" "$dir" || { fail "$suite: debootstrap failed"; return; }
    root_run "$dir" apt-get update -qq >>"$dir.log" 2>&1
    root_run "$dir" env DEBIAN_FRONTEND=noninteractive apt-get satisfy -y -qq --no-install-recommends "$depends" \
        >>"$dir.log" 2>&1 || { fail "$suite: apt cannot satisfy the .deb's Depends: $depends"; return; }
    in_check_root() { ROOT_BINDS="$CHECK/stage:/check/stage $CHECK/in:/check/in $out:/check/out" root_run "$dir" \
        STAGE=/check/stage OUT=/check/out URI="$URI" bash /check/stage/in-root.sh "$@"; }
    in_check_root renderer || fail "$suite: the renderer step failed"
    for f in demo formats; do
        local figures
        figures=$(figure_difference "$CHECK/native/$f.json" "$out/$f.json")
        if [ "${figures% *}" = 0 ]; then
            report "$suite: report figures ($f): every one as the native build's"
        else
            report "$suite: report figures ($f): largest difference ${figures% *} (${figures#* })"
        fi
        awk -v d="${figures% *}" -v l="$FIGURE_LIMIT_DB" 'BEGIN { exit !(d <= l) }' ||
            fail "$suite: a report figure moved by more than $FIGURE_LIMIT_DB dB"
    done
    for rendered in "$CHECK"/native/demo.wav "$CHECK"/native/formats/*.wav; do
        local name=${rendered#"$CHECK/native/"} d
        d=$(difference_dbfs "$rendered" "$out/$name")
        report "$suite: orlenta-render $name: $(dbfs_text "$d")"
        within_bound "$d" || fail "$suite: orlenta-render $name differs from the native build by $d dBFS"
    done
    grep -q "^passed" "$out/self-check.txt" || fail "$suite: orlenta-render --self-check failed"
    report "$suite: orlenta-render --self-check $(grep -q '^passed' "$out/self-check.txt" && echo passed || echo FAILED)"

    log "$suite: Xvfb, JACK and lilv-utils"
    local jack_tools=""
    root_run "$dir" apt-cache show jack-example-tools >/dev/null 2>&1 && jack_tools=jack-example-tools
    root_apt "$dir" "$PORTABLE_DEBS/$suite" xvfb jackd2 lilv-utils $jack_tools ||
        { fail "$suite: cannot install Xvfb, JACK and lilv-utils"; return; }
    in_check_root hosts || fail "$suite: the hosts step failed"
    for format in vst3 lv2; do
        local latency d
        latency=$(grep -oE 'latency [0-9]+' "$out/host-$format.txt" | cut -d' ' -f2 || true)
        d=$(difference_dbfs "$CHECK/native/host-$format.wav" "$out/host-$format.wav")
        report "$suite: host $format: latency ${latency:-none} samples (native $native_latency), demo $(dbfs_text "$d")," \
            "$(grep -o 'restored into a second instance: .*' "$out/host-$format.txt" || echo 'no state restore')"
        [ "${latency:-}" = "$native_latency" ] || fail "$suite: the $format reports latency ${latency:-none}"
        within_bound "$d" || fail "$suite: the $format's render differs from the native build by $d dBFS"
        grep -q "the same sound, bit for bit" "$out/host-$format.txt" || fail "$suite: the $format's restored state sounds different"
    done
    local listed=0
    for name in "${presets[@]}"; do grep -qF "$name" "$out/lv2info.txt" && listed=$((listed + 1)); done
    grep -q "^$URI" "$out/lv2info.txt" || fail "$suite: lv2info does not list ORLENTA"
    report "$suite: lv2info $(lv2_version "$dir") lists ORLENTA and $listed of ${#presets[@]} factory presets"
    [ "$listed" -eq ${#presets[@]} ] || fail "$suite: lv2info lists $listed of ${#presets[@]} presets"
    report "$suite: standalone: $(grep -o "ORLENTA's ports.*" "$out/standalone.txt" || echo 'NO PORTS')"
    grep -q "ORLENTA:in_1 ORLENTA:in_2 ORLENTA:out_1 ORLENTA:out_2" "$out/standalone.txt" ||
        { fail "$suite: the Standalone registered no ports"; tail -n 5 "$out/standalone.txt"; }
    if [ -s "$out/standalone.xwd" ]; then
        xwdtopnm "$out/standalone.xwd" 2>/dev/null | pnmtopng >"$CHECK/standalone-$suite.png"
        local colours
        colours=$(xwdtopnm "$out/standalone.xwd" 2>/dev/null | ppmhist -noheader | wc -l || true)
        report "$suite: standalone screenshot $CHECK/standalone-$suite.png, $colours colours"
        [ "$colours" -ge 16 ] || fail "$suite: the Standalone's screenshot is blank ($colours colours)"
    else
        fail "$suite: no screenshot of the Standalone"
    fi

    in_check_root uninstall || fail "$suite: the uninstall step failed"
    local user_left system_left home_left
    home_left=$(wc -l <"$out/left-in-home.txt")
    user_left=$(comm -3 "$out/user-before.txt" "$out/user-after.txt" | wc -l)
    system_left=$(comm -3 "$out/user-after.txt" "$out/system-after.txt" | wc -l)
    report "$suite: install.sh put $(cat "$out/user-installed.txt") files for a user and $(cat "$out/system-installed.txt")" \
        "with --system; after --uninstall, $home_left files left in ~/.vst3, ~/.lv2 and ~/.local, and" \
        "$user_left (user) and $system_left (--system) files of the root differ from before"
    [ "$home_left" -eq 0 ] || fail "$suite: --uninstall left files in the user's folders"
    [ "$user_left" -eq 0 ] || fail "$suite: a user's install and --uninstall left the root changed"
    [ "$system_left" -eq 0 ] || fail "$suite: --system and --uninstall --system left the root changed"

    in_check_root deb || fail "$suite: apt could not install the .deb"
    report "$suite: apt install ./$(basename "$deb"), then /usr/bin/orlenta-render --self-check" \
        "$(grep -q '^passed' "$out/deb-self-check.txt" && echo passed || echo FAILED)"
    grep -q "^passed" "$out/deb-self-check.txt" || fail "$suite: the installed package's self-check failed"
    report "$suite: $(($(date +%s) - t0)) s"
    rm -rf "$dir"
}

lv2_version() { chroot "$1" dpkg-query -W -f '${Version}' lilv-utils 2>/dev/null || true; }

for suite in "${SUITES[@]}"; do
    check_suite "$suite"
done

report ""
report "check-portable: ${#SUITES[@]} releases, $failures failures, $(($(date +%s) - started)) s"
[ "$failures" -eq 0 ]
