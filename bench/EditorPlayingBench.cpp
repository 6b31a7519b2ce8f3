// What playing costs the host's process beyond its audio thread: the editor on a real window at
// uiScale 1.1, every visible slot filled, six LFOs each moving a visible knob, measured in turns of
// "still" (the host sends no blocks) and "playing" (music in real time on an audio thread). The
// process's CPU time minus the audio thread's own, over wall time, per turn; the figures are
// medians over the turns. The message loop runs once per process: run it alone,
//   kestrune_bench --benchmark_filter=BM_EditorPlayingVsStill
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "EditorBenchSupport.h"
#include "PluginProcessor.h"
#include "editor/MultibandFXEditor.h"
#include "editor/slots/FxModule.h"
#include "../tests/support/WindowManagerAtoms.h"

namespace
{
const bool playingAtomsCreated = (testing_support::createWindowManagerAtoms(), true);

constexpr int playingFilled[3][4] = { { fxReverb, fxDelay, fxCompressor, fxStutter },
                                      { fxDoubler, fxPhaser, fxGranular, fxConvolution },
                                      { fxHarmonizer, fxPanner, fxFlanger, fxWavefolder } };

double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const auto n = v.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

// Turns of still and playing, driven from the message loop by a timer.
struct Turns : private juce::Timer
{
    Turns (std::atomic<bool>& playFlag, std::atomic<double>& audioCpuSeconds, int turnMs, int count)
        : playing (playFlag), audioCpu (audioCpuSeconds), ms (turnMs), pairs (count) {}

    void start()
    {
        mark();
        startTimer (ms);
    }

    void timerCallback() override
    {
        const double wall = juce::Time::getMillisecondCounterHiRes() * 0.001 - wall0;
        const double process = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - process0;
        const double audio = audioCpu.load() - audio0;
        const double message = cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - message0;
        // The first playing turn lets the spectrum rise; it is not counted.
        if (turn > 0)
        {
            auto& shares = playing.load() ? play : still;
            shares.push_back (100.0 * (process - audio) / wall);
            (playing.load() ? playMessage : stillMessage).push_back (100.0 * message / wall);
        }
        ++turn;
        if (turn > 2 * pairs)
        {
            stopTimer();
            playing = false;
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }
        playing = ! playing.load();
        mark();
    }

    void mark()
    {
        wall0 = juce::Time::getMillisecondCounterHiRes() * 0.001;
        process0 = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
        audio0 = audioCpu.load();
        message0 = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    }

    std::atomic<bool>& playing;
    std::atomic<double>& audioCpu;
    const int ms, pairs;
    int turn = 0;
    double wall0 = 0, process0 = 0, audio0 = 0, message0 = 0;
    std::vector<double> play, still, playMessage, stillMessage;
};

void BM_EditorPlayingVsStill (benchmark::State& state)
{
    if (! bench_support::messageLoopAvailable (state))
        return;

    juce::ScopedJuceInitialiser_GUI juce;
    MultibandFXProcessor processor;
    constexpr int blockSize = 512;
    constexpr double rate = 48000.0;
    bench_support::prepareForEditor (processor, 1.1, rate, blockSize);
    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 4; ++s)
            processor.slotEditing().setFxType (b, s, playingFilled[b][s]);

    std::unique_ptr<MultibandFXEditor> editor (dynamic_cast<MultibandFXEditor*> (processor.createEditor()));
    const bool onScreen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    if (onScreen)
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    // Six LFOs, each on the first knob of a different visible panel.
    std::vector<const FxModule*> used;
    for (auto* knob : editor->knobContext.knobs())
    {
        auto* panel = knob->findParentComponentOfClass<FxModule>();
        if (used.size() < 6 && panel != nullptr && knob->paramId.isNotEmpty() && editor->isParentOf (knob)
            && std::find (used.begin(), used.end(), panel) == used.end())
        {
            used.push_back (panel);
            processor.modulation().toggleAssignment (knob->paramId, (int) used.size());
        }
    }

    // JUCE's splash lies over the first editor for its first seconds on screen.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (onScreen ? 6000 : 500);

    std::atomic<bool> playing { true }, running { true };
    std::atomic<double> audioCpu { 0.0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        bench_support::Music chord (11);
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (blockSize / rate));
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            if (playing)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const float v = chord.next();
                    buffer.setSample (0, i, v);
                    buffer.setSample (1, i, v);
                }
                processor.processBlock (buffer, midi);
            }
            audioCpu = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
            next += period;
            std::this_thread::sleep_until (next);
        }
    });

    Turns turns (playing, audioCpu, (int) state.range (0) * 1000, (int) state.range (1));
    for (auto _ : state)
    {
        turns.start();
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    running = false;
    audio.join();
    if (editor->isOnDesktop())
        editor->removeFromDesktop();
    editor.reset();

    std::vector<double> added;
    for (size_t i = 0; i < std::min (turns.play.size(), turns.still.size()); ++i)
        added.push_back (turns.play[i] - turns.still[i]);
    state.counters["lfos_attached"] = (double) used.size();
    state.counters["still_percent"] = median (turns.still);
    state.counters["playing_percent"] = median (turns.play);
    state.counters["added_percent"] = median (added);
    state.counters["message_still_percent"] = median (turns.stillMessage);
    state.counters["message_playing_percent"] = median (turns.playMessage);
    state.SetLabel (onScreen ? "on screen, process less its audio thread" : "headless");
}
// Five-second turns, five pairs after the warm-up.
BENCHMARK (BM_EditorPlayingVsStill)->Args ({ 5, 5 })->Iterations (1)->Unit (benchmark::kSecond);
} // namespace
