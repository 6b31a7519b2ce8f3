#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh <dir> [cmake args...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"; shift
export CCACHE_BASEDIR="$root"
jobs="$(nproc)"
cmake -S "$root" -B "$dir" -G Ninja "$@"
cmake --build "$dir" --parallel "$jobs"
