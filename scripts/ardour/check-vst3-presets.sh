#!/bin/bash
# ORLENTA's VST3 presets in Debian's Ardour, headless (ardour7-lua on Debian 12, ardour8-lua on
# 13; dummy back end): the .vstpreset files sit in ~/.vst3/presets/Varnek Audio/ORLENTA, where
# Ardour's preset menu finds them, and Ardour's own preset call (p:load_preset) must return for
# every one of them, within a time limit, and apply it:
#   - the state the plug-in saves with the session right after the load holds exactly the
#     preset file's parameters (to the parameters' steps; state-parameters.py), although the
#     instance had every parameter at the far end of its range before;
#   - Ardour's own values of the parameters (its controls and automation) are those a fresh
#     instance shows after loading the same preset.
# Ardour 7.3 froze in the call until the framework's VST3 wrapper told it of the new values
# only after the call had returned (scripts/juce-patches/vst3-set-state-deferred-restart.patch).
# Every preset is loaded in one Ardour run, about ten seconds; ctest runs it (ArdourVst3Presets).
#
#   scripts/ardour/check-vst3-presets.sh [build-dir]
# ORLENTA_ARDOUR_BUILT=1 takes the build as it is (the test suite), ORLENTA_ARDOUR_ONLY=NAME
# loads one preset, ORLENTA_ARDOUR_TIME_LIMIT sets the limit in seconds (default 60),
# ORLENTA_ARDOUR_KEEP=1 keeps the work folder.
set -euo pipefail

source "$(dirname "$0")/prepare.sh" "${1:-}" ORLENTA_VST3 orlenta-factory-presets
BUNDLE="$ARTEFACTS/VST3/ORLENTA.vst3"
PRESETS="$BUILD/host-presets/vst3"
LIMIT=${ORLENTA_ARDOUR_TIME_LIMIT:-60}

WORK=$(mktemp -d)
[ "${ORLENTA_ARDOUR_KEEP:-0}" = 1 ] && echo "work folder: $WORK" || trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config"
mkdir -p "$HOME/.vst3/presets/Varnek Audio"
ln -s "$BUNDLE" "$HOME/.vst3/ORLENTA.vst3"
ln -s "$PRESETS" "$HOME/.vst3/presets/Varnek Audio/ORLENTA"
# Ardour loads only VST3 plug-ins that its scanner has indexed into its cache, and trusts an
# entry only when it is newer than the module to the second: one linked just now waits.
module="$BUNDLE/Contents/x86_64-linux/ORLENTA.so"
[ $(($(date +%s) - $(stat -L -c %Y "$module"))) -lt 2 ] && sleep 2
ardour_vst3_scan "$HOME/.vst3/ORLENTA.vst3"

mapfile -t presets < <(grep -v '^#' "$ROOT/presets/factory-presets.csv" | grep -v '^name,' | grep -v '^\s*$' | cut -d, -f1)
if [ -n "${ORLENTA_ARDOUR_ONLY:-}" ]; then presets=("$ORLENTA_ARDOUR_ONLY"); fi
labels=$(IFS=';'; echo "${presets[*]}")

LOG="$WORK/ardour.log"
status=0
ORLENTA_WORK="$WORK" ORLENTA_LABELS="$labels" timeout --kill-after=5 "$LIMIT" \
    "${ARDOUR_LUA[@]}" "$HERE/vst3-presets-in-ardour.lua" >"$LOG" 2>&1 || status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "Ardour froze loading $(grep '^loading' "$LOG" | tail -n 1 | cut -f2): no return within $LIMIT s"
elif [ "$status" -ne 0 ]; then
    echo "Ardour run failed (exit $status):"; tail -n 8 "$LOG"
fi

# Ardour's value of each parameter after the load, in the used and in the fresh instance.
values_of() { # preset instance
    awk -F'\t' -v preset="$1" -v instance="$2" '$1 == "value" && $2 == preset && $3 == instance { print $4 "\t" $5 }' "$LOG"
}
# The two agree to float precision (Ardour holds the values as normalised floats).
same_values() { # preset
    local used fresh
    used=$(values_of "$1" used) fresh=$(values_of "$1" fresh)
    [ -n "$used" ] && [ "$(cut -f1 <<<"$used")" = "$(cut -f1 <<<"$fresh")" ] &&
        paste <(cut -f2 <<<"$used") <(cut -f2 <<<"$fresh") |
        awk -F'\t' '{ d = $1 - $2; if (d < -1e-6 || d > 1e-6) bad = 1 } END { exit bad }'
}
parameters_of() { python3 "$HERE/state-parameters.py" "$1"; }

passed=0 failed=0
for name in "${presets[@]}"; do
    snapshot="$WORK/session/$name.ardour"
    if ! grep -qxF "loaded	$name	$name" "$LOG" || [ ! -f "$snapshot" ]; then
        echo "$name: not applied"; failed=$((failed + 1)); continue
    fi
    expected=$(parameters_of "$PRESETS/$name.vstpreset")
    if [ "$(parameters_of "$snapshot")" != "$expected" ]; then
        echo "$name: the parameters the plug-in saved differ from the preset's:"
        diff <(echo "$expected") <(parameters_of "$snapshot") | sed 's/^/  /' || true
        failed=$((failed + 1))
    elif ! same_values "$name"; then
        echo "$name: Ardour's values after the load differ from a fresh instance's:"
        paste <(values_of "$name" used) <(values_of "$name" fresh) | sed 's/^/  /'
        failed=$((failed + 1))
    else
        echo "$name: applied; the saved parameters equal the preset's, Ardour shows a fresh instance's values"
        passed=$((passed + 1))
    fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
