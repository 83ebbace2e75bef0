#!/bin/bash
# Install the built plug-ins for the current user: VST3 into ~/.vst3, LV2 (with its presets)
# into ~/.lv2, the Standalone app and the renderer into ~/.local/bin, the factory presets, the
# VST3 presets into ~/.vst3/presets and the user manual where the editor's logo menu finds it.
#
#   scripts/install.sh [build-dir]     install from a build (default: build)
#   scripts/install.sh --targets       print the build targets an install needs
set -euo pipefail

TARGETS="ORLENTA_VST3 ORLENTA_LV2 orlenta-lv2-presets ORLENTA_Standalone orlenta-render orlenta-factory-presets orlenta-manual"
if [ "${1:-}" = --targets ]; then
    echo "$TARGETS"
    exit 0
fi

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build}
ARTEFACTS="$BUILD/ORLENTA_artefacts/Release"
DATA_HOME=${XDG_DATA_HOME:-$HOME/.local/share}

copy_bundle() {
    local source=$1 target_dir=$2
    mkdir -p "$target_dir"
    rm -rf "$target_dir/$(basename "$source")"
    cp -R "$source" "$target_dir/"
    echo "installed $target_dir/$(basename "$source")"
}

# Replaces a folder's files of one kind with the build's, so that presets dropped from the
# set do not linger.
replace_files() {
    local source_dir=$1 pattern=$2 target_dir=$3
    mkdir -p "$target_dir"
    find "$target_dir" -maxdepth 1 -name "$pattern" -delete
    find "$source_dir" -maxdepth 1 -name "$pattern" -exec install -m 644 {} "$target_dir/" \;
}

copy_bundle "$ARTEFACTS/VST3/ORLENTA.vst3" "$HOME/.vst3"
copy_bundle "$ARTEFACTS/LV2/ORLENTA.lv2" "$HOME/.lv2"
mkdir -p "$HOME/.local/bin"
install -m 755 "$ARTEFACTS/Standalone/ORLENTA" "$HOME/.local/bin/ORLENTA"
install -m 755 "$BUILD/tools/render/orlenta-render" "$HOME/.local/bin/orlenta-render"
echo "installed $HOME/.local/bin/ORLENTA and $HOME/.local/bin/orlenta-render"

# Factory presets go under the per-user prefix, where the plug-in looks first; it copies them
# into the user's preset folder.
FACTORY_PRESETS="$HOME/.local/share/varnek-audio/orlenta/factory-presets"
replace_files "$BUILD/factory-presets" "*.oltapreset" "$FACTORY_PRESETS"
echo "installed the factory presets into $FACTORY_PRESETS"

# The per-user VST3 preset folder for the vendor and product, where VST3 hosts look.
VST3_PRESETS="$HOME/.vst3/presets/Varnek Audio/ORLENTA"
replace_files "$BUILD/host-presets/vst3" "*.vstpreset" "$VST3_PRESETS"
echo "installed the VST3 presets into $VST3_PRESETS"

# The logo menu's "Open User Manual" looks in the user's data folder first.
MANUAL_DIR="$DATA_HOME/doc/orlenta"
mkdir -p "$MANUAL_DIR"
install -m 644 "$BUILD/manual/ORLENTA-User-Manual.pdf" "$MANUAL_DIR/"
echo "installed the user manual as $MANUAL_DIR/ORLENTA-User-Manual.pdf"
