#!/bin/bash
# Install the built plug-ins for the current user: VST3 into ~/.vst3, LV2 into ~/.lv2 and
# the Standalone app and the renderer into ~/.local/bin.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
ARTEFACTS="$BUILD/ORLENTA_artefacts/Release"

copy_bundle() {
    local source=$1 target_dir=$2
    mkdir -p "$target_dir"
    rm -rf "$target_dir/$(basename "$source")"
    cp -R "$source" "$target_dir/"
    echo "installed $target_dir/$(basename "$source")"
}

copy_bundle "$ARTEFACTS/VST3/ORLENTA.vst3" "$HOME/.vst3"
copy_bundle "$ARTEFACTS/LV2/ORLENTA.lv2" "$HOME/.lv2"
mkdir -p "$HOME/.local/bin"
install -m 755 "$ARTEFACTS/Standalone/ORLENTA" "$HOME/.local/bin/ORLENTA"
install -m 755 "$BUILD/tools/render/orlenta-render" "$HOME/.local/bin/orlenta-render"
echo "installed $HOME/.local/bin/ORLENTA and $HOME/.local/bin/orlenta-render"

# Factory presets go under the per-user prefix, where the plug-in looks first; it copies them
# into the user's preset folder. Presets dropped from the set must not linger here.
FACTORY_PRESETS="$HOME/.local/share/varnek-audio/orlenta/factory-presets"
mkdir -p "$FACTORY_PRESETS"
rm -f "$FACTORY_PRESETS"/*.oltapreset
install -m 644 "$BUILD"/factory-presets/*.oltapreset "$FACTORY_PRESETS/"
echo "installed the factory presets into $FACTORY_PRESETS"
