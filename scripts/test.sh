#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: the release build with every test,
# then the parsers and signal code under AddressSanitizer and UndefinedBehaviorSanitizer,
# then a short bounded fuzz run of the state restore.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
"$root/scripts/setup.sh"

# Tests must never touch the user's own maker folder.
export HOME="$(mktemp -d)"
unset XDG_DATA_HOME
trap 'rm -rf "$HOME"' EXIT

echo "== release build and tests"
"$root/scripts/build.sh" "$root/build/test" -DCMAKE_BUILD_TYPE=Release
ctest --test-dir "$root/build/test" --output-on-failure --parallel "$jobs" --timeout 600

if [[ -f "$root/scripts/sanitize.sh" ]]; then
  "$root/scripts/sanitize.sh"
fi
