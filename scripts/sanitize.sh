#!/usr/bin/env bash
# The parsers, the state restore and the signal code under AddressSanitizer and
# UndefinedBehaviorSanitizer, then a short, bounded fuzz run of the state restore.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

echo "== sanitizer build and tests"
"$root/scripts/build.sh" "$root/build/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_SANITIZE=ON \
  -DKESTRUNE_BUILD_BENCH=OFF -DKESTRUNE_HOST_TESTS=OFF -- kestrune_dsp_tests kestrune_plugin_tests kestrune_gui_tests
"$root/build/asan/tests/kestrune_dsp_tests" --gtest_brief=1
"$root/build/asan/tests/kestrune_plugin_tests" --gtest_brief=1 \
  --gtest_filter='StateDocument*:SlotManagement*:SlotBuffers*:ConvolutionEngine*:ConvolutionSlot*:ParameterLayout*:Modulation*:Snapshot*'
# The knob's inline value editor, closed with its window open, and slot panels removed, moved and
# replaced from their own clicks, the display's ring reading, and the update check's reading of
# the feed and its cache, hostile bodies included; needs the X server of the test command.
"$root/build/asan/tests/kestrune_gui_tests" --gtest_brief=1 \
  --gtest_filter='QuibKnobTest.ClosingTheWindowWithTheValueEditorOpen:QuibKnobTest.TypedValues:EditorModel.*:FxSlotTest.*:EqDisplayTest.RingReading:UpdatesTest.NewerVersion*:UpdatesTest.StoredDay*:UpdatesTest.Redirects*:UpdatesTest.CacheAndDay:SettingsFileTest.*:ThemeTest.*'

if [[ -f "$root/tests/fuzz/CMakeLists.txt" ]]; then
  echo "== fuzz run of the state restore"
  CC=clang CXX=clang++ "$root/scripts/build.sh" "$root/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_FUZZ=ON \
    -DKESTRUNE_BUILD_BENCH=OFF -DKESTRUNE_HOST_TESTS=OFF -- kestrune_state_fuzz
  # New finds go to a scratch folder; the seed documents stay as they are.
  finds="$(mktemp -d)"
  "$root/build/fuzz/tests/fuzz/kestrune_state_fuzz" "$finds" "$root/tests/fuzz/corpus" \
    -max_total_time=60 -timeout=10 -rss_limit_mb=4096
  rm -rf "$finds"
fi

# The shared settings file's reader, on damaged, binary and compressed forms.
if [[ -f "$root/tests/fuzz/SettingsFuzz.cpp" ]]; then
  echo "== fuzz run of the settings file reader"
  CC=clang CXX=clang++ "$root/scripts/build.sh" "$root/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_FUZZ=ON \
    -DKESTRUNE_BUILD_BENCH=OFF -DKESTRUNE_HOST_TESTS=OFF -- kestrune_settings_fuzz
  finds="$(mktemp -d)"
  "$root/build/fuzz/tests/fuzz/kestrune_settings_fuzz" "$finds" "$root/tests/fuzz/corpus-settings" \
    -max_total_time=30 -timeout=10 -rss_limit_mb=4096
  rm -rf "$finds"
fi
