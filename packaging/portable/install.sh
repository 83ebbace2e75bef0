#!/bin/sh
# Installs ORLENTA from this folder: per user by default, or system-wide. Every file it puts in
# place is listed in a manifest, which --uninstall reads to remove exactly those files (and the
# folders it made, once empty); presets and settings that ORLENTA saves for you are kept.
#
#   ./install.sh                      for you: ~/.vst3, ~/.lv2, ~/.local/bin, ~/.local/share
#   sudo ./install.sh --system        for everyone, under /usr/local
#   ./install.sh --prefix DIR         under DIR (DIR/lib/vst3, DIR/lib/lv2, DIR/bin, DIR/share)
#   ./install.sh --uninstall [--system | --prefix DIR]
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
mode=user
prefix=""
action=install
while [ $# -gt 0 ]; do
    case "$1" in
        --system) mode=system; prefix=/usr/local ;;
        --prefix) mode=system; prefix=${2:?--prefix needs a folder}; shift ;;
        --uninstall) action=uninstall ;;
        -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "install.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done

# Where each part goes. A user's plug-ins go where hosts look for them (~/.vst3, ~/.lv2).
if [ "$mode" = user ]; then
    data=${XDG_DATA_HOME:-$HOME/.local/share}
    vst3_dir="$HOME/.vst3"
    lv2_dir="$HOME/.lv2"
    bin_dir="$HOME/.local/bin"
    vst3_presets="$HOME/.vst3/presets"
else
    prefix=$(mkdir -p "$prefix" && cd "$prefix" && pwd)
    data="$prefix/share"
    vst3_dir="$prefix/lib/vst3"
    lv2_dir="$prefix/lib/lv2"
    bin_dir="$prefix/bin"
    vst3_presets="$prefix/share/vst3/presets"
fi
manifest="$data/varnek-audio/orlenta/install-manifest.txt"

uninstall() {
    [ -f "$manifest" ] || { echo "install.sh: nothing to uninstall ($manifest not found)" >&2; return 1; }
    # Files first, then the folders this install made, deepest first, where they are empty.
    grep '^f ' "$manifest" | cut -c3- | while IFS= read -r file; do rm -f "$file"; done
    rm -f "$manifest"
    grep '^d ' "$manifest.dirs" 2>/dev/null | cut -c3- | sort -r | while IFS= read -r dir; do
        rmdir "$dir" 2>/dev/null || true
    done
    rm -f "$manifest.dirs"
    rmdir "$(dirname "$manifest")" 2>/dev/null || true
    echo "uninstalled ORLENTA"
}

# make_dir DIR: makes DIR and its missing parents, and notes each one it made.
make_dir() {
    missing=""
    dir=$1
    while [ ! -d "$dir" ]; do
        missing="$dir
$missing"
        dir=$(dirname "$dir")
    done
    mkdir -p "$1"
    printf '%s' "$missing" | while IFS= read -r made; do [ -z "$made" ] || echo "d $made" >>"$manifest.dirs"; done
}

# put SOURCE-TREE TARGET: copies a file or folder tree, noting every file.
put() {
    if [ -d "$1" ]; then
        (cd "$1" && find . -type f) | sort | while IFS= read -r rel; do
            put "$1/${rel#./}" "$2/${rel#./}"
        done
    else
        make_dir "$(dirname "$2")"
        cp "$1" "$2.orlenta-new" && mv -f "$2.orlenta-new" "$2"
        echo "f $2" >>"$manifest"
    fi
}

if [ "$action" = uninstall ]; then
    uninstall
    exit
fi

# A second install replaces the first: its files go, then this one's come.
[ ! -f "$manifest" ] || uninstall >/dev/null
make_dir "$(dirname "$manifest")"
: >"$manifest"
touch "$manifest.dirs"

put "$HERE/lib/vst3/ORLENTA.vst3" "$vst3_dir/ORLENTA.vst3"
put "$HERE/lib/lv2/ORLENTA.lv2" "$lv2_dir/ORLENTA.lv2"
put "$HERE/bin/ORLENTA" "$bin_dir/ORLENTA"
put "$HERE/bin/orlenta-render" "$bin_dir/orlenta-render"
chmod 755 "$bin_dir/ORLENTA" "$bin_dir/orlenta-render"
# The plug-in reads the factory presets here (per user, /usr/local or /usr), and VST3 hosts
# read their presets from the VST3 preset folder.
put "$HERE/share/varnek-audio/orlenta/factory-presets" "$data/varnek-audio/orlenta/factory-presets"
put "$HERE/share/vst3/presets/Varnek Audio/ORLENTA" "$vst3_presets/Varnek Audio/ORLENTA"
put "$HERE/share/doc/orlenta" "$data/doc/orlenta"
put "$HERE/share/man/man1/orlenta-render.1.gz" "$data/man/man1/orlenta-render.1.gz"
put "$HERE/share/man/man1/ORLENTA.1.gz" "$data/man/man1/ORLENTA.1.gz"
put "$HERE/share/applications/com.varnekaudio.orlenta.desktop" "$data/applications/com.varnekaudio.orlenta.desktop"
put "$HERE/share/icons/hicolor/scalable/apps/com.varnekaudio.orlenta.svg" \
    "$data/icons/hicolor/scalable/apps/com.varnekaudio.orlenta.svg"

echo "installed ORLENTA: the VST3 in $vst3_dir, the LV2 in $lv2_dir, ORLENTA and orlenta-render in $bin_dir"
case ":$PATH:" in
    *":$bin_dir:"*) ;;
    *) echo "note: $bin_dir is not on your PATH" ;;
esac
if [ "$mode" = system ] && [ "$prefix" != /usr/local ]; then
    echo "note: the plug-in looks for its factory presets under ~/.local, /usr/local and /usr only"
fi
echo "to remove it: $0 --uninstall${prefix:+ --prefix $prefix}"
