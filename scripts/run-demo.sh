#!/bin/bash
# Command one: set up a fresh machine, build, install the plug-ins, and render the built-in
# demo through ORLENTA with default settings.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$ROOT/build"

bash "$ROOT/scripts/build.sh" "$BUILD"
bash "$ROOT/scripts/install.sh" "$BUILD"

mkdir -p "$BUILD/demo"
"$BUILD/tools/render/orlenta-render" -o "$BUILD/demo/orlenta-demo.wav"
