#!/usr/bin/env bash
# Sets up, builds, installs the VST3 and LV2 for this user and starts the standalone app.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DKESTRUNE_BUILD_TESTS=OFF -DKESTRUNE_BUILD_BENCH=OFF

artefacts="$root/build/release/Kestrune_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Kestrune.vst3" "$HOME/.lv2/Kestrune.lv2"
cp -R "$artefacts/VST3/Kestrune.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/Kestrune.lv2" "$HOME/.lv2/"
echo "installed $HOME/.vst3/Kestrune.vst3 and $HOME/.lv2/Kestrune.lv2"

exec "$artefacts/Standalone/Kestrune"
