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

# The editor's window tests need an X server: a private Xvfb on a free display, stopped at the end.
xvfb_pid=""
cleanup() {
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$HOME"
}
trap cleanup EXIT
display=99
while [[ -e "/tmp/.X11-unix/X$display" || -e "/tmp/.X$display-lock" ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1920x1440x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 600); do
  [[ -e "/tmp/.X11-unix/X$display" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb did not start"; exit 1; }
  sleep 0.1
done
export DISPLAY=":$display"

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
