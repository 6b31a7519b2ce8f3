// The editor's idle load while the audio runs: the processor plays silence in real time on its
// own thread, so the six LFOs move, the three shown boxes redraw their previews and knobs on an
// LFO redraw their arcs. CPU time of the message thread over wall time.
//
// The message loop can run only once per process: run it alone,
//   kestrune_bench --benchmark_filter=BM_EditorIdleWhilePlaying
#include <benchmark/benchmark.h>


#include <atomic>
#include <thread>

#include <juce_gui_basics/juce_gui_basics.h>

#include "EditorBenchSupport.h"
#include "PluginProcessor.h"
#include "editor/MultibandFXEditor.h"
#include "../tests/support/WindowManagerAtoms.h"

namespace
{
const bool atomsCreated = (testing_support::createWindowManagerAtoms(), true);

void BM_EditorIdleWhilePlaying (benchmark::State& state)
{
    if (! bench_support::messageLoopAvailable (state))
        return;

    juce::ScopedJuceInitialiser_GUI juce;
    MultibandFXProcessor processor;
    constexpr int blockSize = 512;
    constexpr double rate = 48000.0;
    bench_support::prepareForEditor (processor, 1.0, rate, blockSize);

    // One knob per band on a shown LFO, the master level on a hidden one.
    for (const auto& [id, lfo] : { std::pair { "bandLevel0", 1 }, { "bandCompThresh1", 2 }, { "bandCompMakeup2", 3 }, { "volume", 4 } })
        processor.modulation().toggleAssignment (id, lfo);

    std::unique_ptr<MultibandFXEditor> editor (dynamic_cast<MultibandFXEditor*> (processor.createEditor()));
    editor->setSize (892, 735);
    const bool onScreen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    if (onScreen)
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
    }
    // JUCE's splash lies over the first editor for its first seconds on screen.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (onScreen ? 6000 : 500);

    std::atomic<bool> playing { true };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration<double> (blockSize / rate);
        auto next = std::chrono::steady_clock::now();
        while (playing)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
        }
    });

    constexpr int seconds = 10;
    double share = 0.0;
    for (auto _ : state)
    {
        const double cpu0 = bench_support::threadCpuSeconds();
        const double wall0 = juce::Time::getMillisecondCounterHiRes();
        juce::Timer::callAfterDelay (seconds * 1000, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        juce::MessageManager::getInstance()->runDispatchLoop();
        const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) * 0.001;
        share = (bench_support::threadCpuSeconds() - cpu0) / wall;
    }

    playing = false;
    audio.join();
    if (editor->isOnDesktop())
        editor->removeFromDesktop();
    editor.reset();

    state.counters["message_thread_cpu_percent"] = share * 100.0;
    state.SetLabel (onScreen ? "on screen" : "headless");
}
BENCHMARK (BM_EditorIdleWhilePlaying)->Iterations (1)->Unit (benchmark::kSecond);
} // namespace
