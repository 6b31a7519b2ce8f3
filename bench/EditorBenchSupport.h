#pragma once

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "PluginProcessor.h"

namespace bench_support
{
// CPU time of the calling thread, for the share of a core a measured stretch took.
inline double threadCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
         + 1e-6 * (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// JUCE runs its message loop once a process: a benchmark that needs it after another has run
// it reports that it must run alone, and skips.
inline bool messageLoopAvailable (benchmark::State& state)
{
    if (! juce::MessageManager::getInstance()->hasStopMessageBeenSent())
        return true;
    state.SkipWithError ("the message loop has already run in this process: run this benchmark alone");
    return false;
}

// A processor prepared as a host would before it opens the editor, at the given editor scale.
inline void prepareForEditor (MultibandFXProcessor& processor, double uiScale, double rate = 48000.0, int blockSize = 512)
{
    processor.prepareToPlay (rate, blockSize);
    processor.stateAccess().setUiScale (uiScale);
}

// Something with a spectrum worth drawing: a chord of three sines over a little noise, at 48 kHz.
struct Music
{
    explicit Music (int seed = 7) : random (seed) {}

    float next()
    {
        const double twoPi = juce::MathConstants<double>::twoPi;
        const double v = 0.3 * std::sin (twoPi * 110.0 * t) + 0.2 * std::sin (twoPi * 660.0 * t)
                       + 0.1 * std::sin (twoPi * 4400.0 * t) + 0.02 * (random.nextDouble() - 0.5);
        t += 1.0 / 48000.0;
        return (float) v;
    }

    double t = 0.0;
    juce::Random random;
};
} // namespace bench_support
