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
