#!/usr/bin/env bash
# Installs what building and testing need, only when it is missing; safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache git
  juce-modules-source
  libflac-dev libasound2-dev libjack-jackd2-dev libcurl4-openssl-dev
  libfreetype-dev libfontconfig1-dev libx11-dev libxcomposite-dev libxcursor-dev
  libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev lv2-dev libfftw3-dev libsoxr-dev
  clang libclang-rt-14-dev
  xvfb xdotool x11-utils imagemagick fonts-dejavu-core
  lsp-plugins-lv2
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# npm fetches the open fonts; a machine may already carry its own Node.js
if ! command -v npm >/dev/null 2>&1; then missing+=(nodejs npm); fi

if ((${#missing[@]})); then
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Open fonts embedded in the plug-in come from npm packages pinned in package.json.
root="$(cd "$(dirname "$0")/.." && pwd)"
if [[ -f "$root/package.json" && ! -d "$root/node_modules" ]]; then
  (cd "$root" && npm ci --no-audit --no-fund --loglevel=error)
fi
