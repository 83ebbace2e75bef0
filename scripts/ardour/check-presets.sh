#!/bin/bash
# ORLENTA's LV2 factory presets in a real DAW, headless: Ardour (Debian's ardourN-lua:
# ardour7-lua on Debian 12, ardour8-lua on 13; dummy back end) must list every preset of the
# table for the plug-in, and applying one must give the plug-in exactly the preset's parameters:
# the state Ardour saves with the session (the plug-in stores it through its LV2 state
# interface) must hold the same parameter values as the preset file (to the parameters' steps;
# state-parameters.py). Takes a minute (Ardour starts once per preset); run by hand:
#
#   scripts/ardour/check-presets.sh [build-dir]
# ORLENTA_ARDOUR_ONLY=NAME checks one preset; ORLENTA_ARDOUR_KEEP=1 keeps the work folder.
set -euo pipefail

source "$(dirname "$0")/prepare.sh" "${1:-}" ORLENTA_LV2 orlenta-lv2-presets
BUNDLE="$ARTEFACTS/LV2/ORLENTA.lv2"

WORK=$(mktemp -d)
[ "${ORLENTA_ARDOUR_KEEP:-0}" = 1 ] && echo "work folder: $WORK" || trap 'rm -rf "$WORK"' EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config"
mkdir -p "$HOME/.lv2"
ln -s "$BUNDLE" "$HOME/.lv2/ORLENTA.lv2"

parameters_of() { python3 "$HERE/state-parameters.py" "$1"; }

mapfile -t presets < <(grep -v '^#' "$ROOT/presets/factory-presets.csv" | grep -v '^name,' | grep -v '^\s*$' | cut -d, -f1)
labels=$(IFS=';'; echo "${presets[*]}")
passed=0 failed=0 last=""
for name in "${presets[@]}"; do
    [ -n "${ORLENTA_ARDOUR_ONLY:-}" ] && [ "$name" != "$ORLENTA_ARDOUR_ONLY" ] && continue
    dir="$WORK/$(echo "$name" | tr ' ' '-')"
    mkdir -p "$dir"
    last=$dir
    if ! ORLENTA_WORK="$dir" ORLENTA_PRESET="$name" ORLENTA_LABELS="$labels" "${ARDOUR_LUA[@]}" "$HERE/presets-in-ardour.lua" >"$dir/ardour.log" 2>&1; then
        echo "$name: Ardour run failed"; tail -n 8 "$dir/ardour.log"; failed=$((failed + 1)); continue
    fi
    listed=$(grep '^preset' "$dir/ardour.log" | grep -vc 'NOT LISTED' || true)
    saved=$(grep -rlF ':StateString>' "$dir/session" --include='*.ttl' | head -n 1 || true)
    expected=$(grep -lF "rdfs:label \"$name\"" "$BUNDLE"/presets/*.ttl | head -n 1)
    if [ -n "$saved" ] && [ "$(parameters_of "$saved")" = "$(parameters_of "$expected")" ]; then
        echo "$name: applied; Ardour lists $listed of the ${#presets[@]} factory presets; the saved parameters equal the preset's"
        passed=$((passed + 1))
    else
        echo "$name: the parameters Ardour saved differ from the preset's:"
        [ -n "$saved" ] && diff <(parameters_of "$expected") <(parameters_of "$saved") | sed 's/^/  /' || true
        failed=$((failed + 1))
    fi
done
echo "Ardour's preset list for ORLENTA (label, URI), from the last run:"
[ -n "$last" ] && grep -h '^preset' "$last/ardour.log" | cut -f2- | sed 's/^/  /'
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
