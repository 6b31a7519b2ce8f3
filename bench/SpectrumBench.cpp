// The spectrum display: one tick that finds a full 2048-sample frame in the ring (the task's ring
// read, window, FFT and smoothing, then the display's take and easing), and one paint of the display at
// uiScale 1.0, at 1x and 2x pixel density. Then the editor's load while audio flows into the ring
// in real time (CPU time of the message thread over wall time); the message loop can run only
// once per process, so run that one alone:
//   kestrune_bench --benchmark_filter=BM_EditorIdleWithAudioInTheRing
#include <benchmark/benchmark.h>


#include <atomic>
#include <cmath>
#include <thread>

#include <juce_gui_basics/juce_gui_basics.h>

#include "EditorBenchSupport.h"
#include "PluginProcessor.h"
#include "editor/MultibandFXEditor.h"
#include "../tests/editor/spectrum/SpectrumProbes.h"
#include "../tests/support/WindowManagerAtoms.h"
#include "../tests/processor/ProcessorTestSeam.h"

namespace
{
const bool atomsCreated = (testing_support::createWindowManagerAtoms(), true);

using bench_support::Music;

struct OpenDisplay
{
    OpenDisplay()
    {
        bench_support::prepareForEditor (processor, 1.0);
        editor.reset (dynamic_cast<MultibandFXEditor*> (processor.createEditor()));
        editor->setSize (892, 735);
        EqDisplayProbe::hold (editor->eqDisplay);
        editor->stopTimer();
    }

    void writeFrame()
    {
        const auto w = processor.scopeFeed().written();
        for (std::uint32_t i = 0; i < 2048; ++i)
            ProcessorTestSeam::scopeRing (processor)[(w + i) & 4095u] = music.next();
        ProcessorTestSeam::scopeWritten (processor).store (w + 2048u);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    MultibandFXProcessor processor;
    std::unique_ptr<MultibandFXEditor> editor;
    Music music;
};

void BM_EqDisplayTick (benchmark::State& state)
{
    OpenDisplay open;
    auto& d = open.editor->eqDisplay;
    for (auto _ : state)
    {
        open.writeFrame();
        EqDisplayProbe::tick (d);
        benchmark::DoNotOptimize (EqDisplayProbe::shown (d, 100));
    }
}
BENCHMARK (BM_EqDisplayTick)->Unit (benchmark::kMicrosecond)->MinTime (1.0);

void BM_EqDisplayTickAndPaint (benchmark::State& state)
{
    const float density = (float) state.range (0);
    OpenDisplay open;
    auto& d = open.editor->eqDisplay;
    // Warm: the spectrum settled, so the paint draws a full area.
    for (int i = 0; i < 40; ++i)
    {
        open.writeFrame();
        EqDisplayProbe::tick (d);
    }

    juce::Image image (juce::Image::ARGB, juce::roundToInt (800 * density), juce::roundToInt (98 * density), true);
    for (auto _ : state)
    {
        open.writeFrame();
        EqDisplayProbe::tick (d);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (density));
        d.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (300, 50));
    }
    state.SetLabel (juce::String (density, 0).toStdString() + "x pixel density");
}
BENCHMARK (BM_EqDisplayTickAndPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->MinTime (2.0);

void BM_EditorIdleWithAudioInTheRing (benchmark::State& state)
{
    if (! bench_support::messageLoopAvailable (state))
        return;

    juce::ScopedJuceInitialiser_GUI juce;
    MultibandFXProcessor processor;
    constexpr int blockSize = 512;
    constexpr double rate = 48000.0;
    bench_support::prepareForEditor (processor, 1.0, rate, blockSize);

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
        Music music;
        const auto period = std::chrono::duration<double> (blockSize / rate);
        auto next = std::chrono::steady_clock::now();
        while (playing)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const float v = music.next();
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }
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
    const float shown = EqDisplayProbe::shown (editor->eqDisplay, 5);
    if (editor->isOnDesktop())
        editor->removeFromDesktop();
    editor.reset();

    state.counters["message_thread_cpu_percent"] = share * 100.0;
    state.counters["spectrum_level_near_110hz"] = shown;   // proof the audio reached the display
    state.SetLabel (onScreen ? "on screen" : "headless");
}
BENCHMARK (BM_EditorIdleWithAudioInTheRing)->Iterations (1)->Unit (benchmark::kSecond);
} // namespace
