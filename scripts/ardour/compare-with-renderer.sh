#!/bin/bash
# ORLENTA in a real DAW, headless: Ardour (Debian's ardourN-lua: ardour7-lua on Debian 12,
# ardour8-lua on 13; dummy audio back end) records a few seconds of a test signal, exports the
# track dry and through ORLENTA's LV2 and VST3, and each export must equal orlenta-render's
# output for the same input and settings once lined up (within float precision, with auto gain
# off; see the cases below). Too slow for CI (real-time recording, one Ardour start per case);
# run by hand:
#
#   scripts/ardour/compare-with-renderer.sh [build-dir]
#
# ardourN-lua cannot import files (that is the editor's job), so the input is recorded from the
# dummy back end's generator. ORLENTA_ARDOUR_SECONDS sets the recording length (default 8),
# ORLENTA_ARDOUR_SIGNAL the generator (default "Pink Noise"; "Demolition" cycles through test
# signals up to +12 dBFS), ORLENTA_ARDOUR_ONLY=NAME runs one case, ORLENTA_ARDOUR_KEEP=1 keeps
# the work folder.
set -euo pipefail

source "$(dirname "$0")/prepare.sh" "${1:-}" ORLENTA_LV2 ORLENTA_VST3 orlenta-render orlenta-audio-compare

WORK=$(mktemp -d)
[ "${ORLENTA_ARDOUR_KEEP:-0}" = 1 ] && echo "work folder: $WORK" || trap 'rm -rf "$WORK"' EXIT

# A home of its own: Ardour finds the plug-ins under test in ~/.lv2 and ~/.vst3 and the float
# WAV export preset in its configuration, and the user's own setup stays out of it.
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config"
mkdir -p "$HOME/.lv2" "$HOME/.vst3" "$XDG_CONFIG_HOME/$ARDOUR_NAME/export"
ln -s "$ARTEFACTS/LV2/ORLENTA.lv2" "$HOME/.lv2/ORLENTA.lv2"
ln -s "$ARTEFACTS/VST3/ORLENTA.vst3" "$HOME/.vst3/ORLENTA.vst3"
cp "$HERE"/export/orlenta-float.format "$HERE"/export/orlenta-float.preset "$XDG_CONFIG_HOME/$ARDOUR_NAME/export/"
# Ardour loads only VST3 plug-ins that its scanner has indexed into its cache.
ardour_vst3_scan "$HOME/.vst3/ORLENTA.vst3"

export ORLENTA_SECONDS=${ORLENTA_ARDOUR_SECONDS:-8}
export ORLENTA_SIGNAL=${ORLENTA_ARDOUR_SIGNAL:-Pink Noise}
export ORLENTA_EXPORT_PRESET=3c1f7a52-8d2e-4b6a-b0c4-7e9d5a2f1b36

# format | plug-in id | case name | settings for Ardour | the same settings for orlenta-render.
# Ardour sets VST3 parameters in their normalised 0..1 values, by name. Its Lua interface sets
# LV2 control ports only, and the LV2 carries its parameters as LV2 parameters (patch
# properties), so the LV2 runs at its defaults.
#
# Ardour's export plays the plug-in about 2 s of silence first (its pre-roll: 99250 samples at
# 48 kHz, in 1024-sample blocks of which the last ends 78 samples, the latency, before the
# programme), where the renderer's file starts with the programme. ORLENTA sounds the same after
# such a silence in either detector mode (Mix Bus re-seeds its detectors from the programme
# wherever it starts), except in the first moments: Instrument's warm-up has passed in the
# silence, so the first two seconds are left out of the verdict. Judged cases run with AUTO_GAIN
# off: with it on, its fade-in and its quick first averaging pass in the pre-roll too, and the
# correction differs for seconds (about -40 dB); those cases are measured and reported, not
# judged.
CASES=(
    "VST3|ORLENTA|no-auto-gain|Auto Gain=0|AUTO_GAIN=off|judged"
    "VST3|ORLENTA|loud-mixbus-4x|Auto Gain=0;Mode=0.6666667;Detector Mode=1;Oversampling=1|AUTO_GAIN=off;MODE=Loud;DETECTOR_MODE=Mix Bus;OVERSAMPLING=4x|judged"
    "LV2|https://varnekaudio.com/plugins/orlenta|defaults|-||reported"
    "VST3|ORLENTA|defaults|-||reported"
)

passed=0 failed=0
for entry in "${CASES[@]}"; do
    IFS='|' read -r format id name ardour_settings render_settings verdict <<<"$entry"
    [ -n "${ORLENTA_ARDOUR_ONLY:-}" ] && [ "$name" != "$ORLENTA_ARDOUR_ONLY" ] && continue
    dir="$WORK/$format-$name"
    mkdir -p "$dir"
    echo "== $format, $name"

    if ! ORLENTA_WORK="$dir" ORLENTA_PLUGIN_TYPE="$format" ORLENTA_PLUGIN_ID="$id" ORLENTA_PARAMS="$ardour_settings" \
            "${ARDOUR_LUA[@]}" "$HERE/render-in-ardour.lua" >"$dir/ardour.log" 2>&1 || [ ! -f "$dir/wet.wav" ]; then
        echo "Ardour run failed:"; grep -v "encoder is not available" "$dir/ardour.log" | tail -n 8
        failed=$((failed + 1)); continue
    fi
    grep -E "^(block size|recorded|plugin)" "$dir/ardour.log" | sed 's/^/  ardour: /'
    block=$(awk '/^block size/ { print $3 }' "$dir/ardour.log")

    params=()
    IFS=';' read -ra pairs <<<"$render_settings"
    for pair in "${pairs[@]}"; do [ -n "$pair" ] && params+=(--param "$pair"); done
    "$BUILD/tools/render/orlenta-render" "$dir/dry.wav" -o "$dir/renderer.wav" --block "${block:-1024}" \
        ${params[@]+"${params[@]}"} >"$dir/render.log"
    grep "latency" "$dir/render.log" | sed 's/^/  renderer: /'

    compare=("$BUILD/hosting/orlenta-audio-compare" "$dir/renderer.wav" "$dir/wet.wav" --settle 2 --tolerance 1e-6)
    if [ "$verdict" = reported ]; then
        "${compare[@]}" | sed 's/^/  /; s/: \(MATCH\|DIFFERENT\)$/ (auto gain on: reported, not judged)/' || true
    elif "${compare[@]}" | sed 's/^/  /'; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
    fi
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
