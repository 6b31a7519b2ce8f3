#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh <dir> [cmake args...] [-- targets...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
args=(); targets=()
while (($#)); do
  if [[ "$1" == "--" ]]; then shift; targets=("$@"); break; fi
  args+=("$1"); shift
done
export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$dir" -G Ninja "${args[@]}"
if ((${#targets[@]})); then
  cmake --build "$dir" --parallel "${KESTRUNE_JOBS:-$(nproc)}" --target "${targets[@]}"
else
  cmake --build "$dir" --parallel "${KESTRUNE_JOBS:-$(nproc)}"
fi
