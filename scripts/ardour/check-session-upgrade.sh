#!/bin/bash
# A session saved with an earlier build of ORLENTA's LV2 opens with this one, in a real DAW,
# headless (Debian's ardourN-lua: ardour7-lua on Debian 12, ardour8-lua on 13; dummy back end):
# the earlier bundle applies a factory preset and the session is saved; this build's bundle then
# opens the session, plays a second and saves it again. The state the plug-in stores then
# (through its LV2 state interface) must hold the preset's parameters, as the earlier one did.
# Run it by hand after a change to the LV2 bundle's metadata or the plug-in's state (a minute):
#
#   scripts/ardour/check-session-upgrade.sh EARLIER_ORLENTA.lv2 [build-dir]
# ORLENTA_ARDOUR_PRESET=NAME picks the preset (default "Mix Glue").
set -euo pipefail

EARLIER=$(realpath -- "${1:?usage: check-session-upgrade.sh EARLIER_ORLENTA.lv2 [build-dir]}")
source "$(dirname "$0")/prepare.sh" "${2:-}" ORLENTA_LV2 orlenta-lv2-presets
BUNDLE="$ARTEFACTS/LV2/ORLENTA.lv2"
PRESET=${ORLENTA_ARDOUR_PRESET:-Mix Glue}

WORK=$(mktemp -d)
if [ "${ORLENTA_ARDOUR_KEEP:-0}" = 1 ]; then echo "work folder: $WORK"; else trap 'rm -rf "$WORK"' EXIT; fi
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config"
mkdir -p "$HOME/.lv2"
with_bundle() { ln -sfn "$1" "$HOME/.lv2/ORLENTA.lv2"; }

# The state the saved session refers to: Ardour writes a new state folder only when the
# plug-in's state differs from the one it read, and otherwise keeps referring to that one.
session_state() {
    local folder
    folder=$(grep -o 'state-dir="[^"]*"' "$WORK/session/orlenta.ardour" | head -n 1 | cut -d'"' -f2)
    find "$WORK/session/plugins" -path "*/$folder/state.ttl" | head -n 1
}
parameters_of() { python3 "$HERE/state-parameters.py" "$1"; }
expected=$(grep -lF "rdfs:label \"$PRESET\"" "$BUNDLE"/presets/*.ttl | head -n 1)

with_bundle "$EARLIER"
ORLENTA_WORK="$WORK" ORLENTA_PRESET="$PRESET" "${ARDOUR_LUA[@]}" "$HERE/presets-in-ardour.lua" >"$WORK/save.log" 2>&1 ||
    { tail -n 8 "$WORK/save.log"; echo "the earlier build's session could not be saved"; exit 1; }
saved=$(session_state)

with_bundle "$BUNDLE"
ORLENTA_WORK="$WORK" ORLENTA_REOPEN=1 "${ARDOUR_LUA[@]}" "$HERE/presets-in-ardour.lua" >"$WORK/reopen.log" 2>&1 ||
    { tail -n 8 "$WORK/reopen.log"; echo "this build could not open the session"; exit 1; }
resaved=$(session_state)
grep '^restored' "$WORK/reopen.log"
if [ "$resaved" = "$saved" ]; then
    echo "Ardour found the plug-in's state as this build saves it equal to the earlier build's, and kept $(basename "$(dirname "$saved")")"
else
    echo "Ardour saved a new state, $(basename "$(dirname "$resaved")")"
fi

status=0
for state in "$saved" "$resaved"; do
    if [ -z "$state" ]; then
        echo "no state saved"; status=1
    elif [ "$(parameters_of "$state")" != "$(parameters_of "$expected")" ]; then
        echo "$state holds other parameters than the preset $PRESET:"
        diff <(parameters_of "$expected") <(parameters_of "$state") | sed 's/^/  /' || true
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "the session saved with the earlier build opens with this one and keeps $PRESET's parameters"
exit "$status"
