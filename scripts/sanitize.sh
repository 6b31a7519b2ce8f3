#!/usr/bin/env bash
# The parsers, the state restore and the signal code under AddressSanitizer and
# UndefinedBehaviorSanitizer, then short, bounded fuzz runs of every reader of outside input.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

echo "== sanitizer build and tests"
"$root/scripts/build.sh" "$root/build/asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_SANITIZE=ON \
  -DKESTRUNE_BUILD_BENCH=OFF -DKESTRUNE_HOST_TESTS=OFF -- kestrune_dsp_tests kestrune_plugin_tests kestrune_gui_tests
"$root/build/asan/tests/kestrune_dsp_tests" --gtest_brief=1
"$root/build/asan/tests/kestrune_plugin_tests" --gtest_brief=1 \
  --gtest_filter='ProcessorSlices*:StateDocument*:SlotManagement*:SlotBuffers*:ConvolutionEngine*:ConvolutionSlot*:ParameterLayout*:Modulation*:Snapshot*'
# The knob's inline value editor, closed with its window open, and slot panels removed, moved and
# replaced from their own clicks, the display's ring reading, and the update check's reading of
# the feed and its cache, hostile bodies included; needs the X server of the test command.
"$root/build/asan/tests/kestrune_gui_tests" --gtest_brief=1 \
  --gtest_filter='QuibKnobTest.ClosingTheWindowWithTheValueEditorOpen:QuibKnobTest.TypedValues:FxSlotTest.*:SpectrumTaskTest.*:UpdatesTest.NewerVersion*:UpdatesTest.StoredDay*:UpdatesTest.Redirects*:UpdatesTest.CacheAndDay:SettingsFileTest.*:ThemeTest.*:StoreTest.Damaged*:PresetsTest.Damaged*'

# Slot edits, restores, parameter changes and preparation from several threads while audio plays,
# under ThreadSanitizer: a race in the project's code stops the run.
echo "== thread sanitizer build and threading tests"
"$root/scripts/build.sh" "$root/build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_TSAN=ON \
  -DKESTRUNE_BUILD_BENCH=OFF -DKESTRUNE_HOST_TESTS=OFF -- kestrune_plugin_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$root/build/tsan/tests/kestrune_plugin_tests" --gtest_brief=1 \
  --gtest_filter='SlotBuffers.RestoresEditsAndParameterChangesFromThreeThreadsWhileAudioPlays:SlotBuffers.TypeChangesAllocateNothingOnTheAudioThread:SlotManagement.EditsAndRestoresDuringPlaybackSilenceNoBlock:StateDocument.SavingOnAHostThreadWhileTheMessageThreadEdits:Modulation.ClearingAnLfoNeverUndoesAConcurrentRestore:CrossoverControl.FrequencyChangeFromAnyThreadOnlyRaisesARequest:ConvolutionSlot.SlotEditsWhilePlayingStaySafe:ConvolutionSlot.HostPreparesWhileTheEditorEditsAndLoads:ConvolutionSlot.ProcessingAllocatesNothingWhileResponsesLoadAndPlay:ConvolutionSlot.UserFileLoadsWhileAHostRestores:ProcessorSlices.ScalesWrittenWhileTheHostSavesAndRestores:ConvolutionEngineTest.LoadsFromSeveralThreadsShareOneResponse:ConvolutionEngineTest.WorkerTakesUpEveryBlockWhetherAwakeNappingOrAsleep'

if [[ -f "$root/tests/fuzz/CMakeLists.txt" ]]; then
  # Target, seed folder, seconds: every reader of outside input, bounded.
  fuzzers=(
    "kestrune_state_fuzz corpus 60"
    "kestrune_wav_fuzz corpus-wav 30"
    "kestrune_updates_fuzz corpus-updates 30"
    "kestrune_settings_fuzz corpus-settings 30"
    "kestrune_patch_fuzz corpus-patch 30"
  )
  targets=()
  for f in "${fuzzers[@]}"; do targets+=("${f%% *}"); done
  echo "== fuzz build"
  CC=clang CXX=clang++ "$root/scripts/build.sh" "$root/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_FUZZ=ON \
    -DKESTRUNE_BUILD_BENCH=OFF -DKESTRUNE_HOST_TESTS=OFF -- "${targets[@]}"
  for f in "${fuzzers[@]}"; do
    read -r target seeds seconds <<< "$f"
    echo "== fuzz run: $target"
    # New finds go to a scratch folder; the seeds stay as they are.
    finds="$(mktemp -d)"
    "$root/build/fuzz/tests/fuzz/$target" "$finds" "$root/tests/fuzz/$seeds" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096
    rm -rf "$finds"
  done
fi

