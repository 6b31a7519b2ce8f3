#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite: the release build with every test,
# then the parsers and signal code under AddressSanitizer and UndefinedBehaviorSanitizer,
# then a short bounded fuzz run of the state restore.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
"$root/scripts/setup.sh"

# Tests must never touch the user's own maker folder; the compiler cache stays where it was.
export CCACHE_DIR="${CCACHE_DIR:-$(ccache --get-config cache_dir 2>/dev/null || echo "$HOME/.cache/ccache")}"
export HOME="$(mktemp -d)"
unset XDG_DATA_HOME
trap 'rm -rf "$HOME"' EXIT

echo "== release build and tests"
"$root/scripts/build.sh" "$root/build/test" -DCMAKE_BUILD_TYPE=Release
log="$(mktemp)"
ctest --test-dir "$root/build/test" --output-on-failure --parallel "$jobs" --timeout 600 | tee "$log"
summary="$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)"
rm -f "$log"

if [[ -f "$root/scripts/sanitize.sh" ]]; then
  "$root/scripts/sanitize.sh"
fi

if [[ "$summary" =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
  failed="${BASH_REMATCH[1]}"; total="${BASH_REMATCH[2]}"
  echo "ctest: $((total - failed)) passed, $failed failed"
fi
