// Renders 10 s of 48 kHz stereo noise through the processor and reports the real-time
// factor and the share of one core it takes.
#include <benchmark/benchmark.h>

#include "PluginProcessor.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int seconds = 10;

void fillEverySlot (MultibandFXProcessor& p)
{
    // Convolution is left out: it has its own benchmark with a long response loaded.
    const int mix[] = { fxWavefolder, fxReverb,   fxChorus,  fxSaturation,  fxDelay,   fxDigital,  fxDoubler, fxHarmonizer,
                        fxStutter,    fxPanner,   fxCompressor, fxSampleDelay, fxFlanger, fxPhaser, fxGranular, fxEnvelope };
    int k = 0;
    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 5; ++s)
            p.setFxType (b, s, mix[k++ % (int) std::size (mix)]);

    const char* targets[] = { "xoverLM", "wfMix0_0", "rvMix0_1", "chMix0_2", "dlyMix1_0", "volume" };
    for (int i = 0; i < 6; ++i)
        p.toggleAssignment (targets[i], i + 1);
}

void render (benchmark::State& state, bool busy)
{
    const int block = (int) state.range (0);
    MultibandFXProcessor p;
    p.prepareToPlay (sampleRate, block);
    if (busy)
        fillEverySlot (p);

    juce::Random random (1);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const int blocks = (int) (seconds * sampleRate) / block;

    for (auto _ : state)
    {
        for (int i = 0; i < blocks; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < block; ++n)
                    buffer.setSample (ch, n, random.nextFloat() * 0.5f - 0.25f);
            p.processBlock (buffer, midi);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double perRun = state.iterations() > 0 ? 1.0 : 0.0;
    state.counters["audio_seconds"] = perRun * seconds;
    state.counters["realtime_factor"] = benchmark::Counter ((double) seconds * (double) state.iterations(),
                                                            benchmark::Counter::kIsRate);
    state.counters["core_percent"] = benchmark::Counter ((double) state.iterations() * 100.0 / (double) seconds,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void defaultState (benchmark::State& state) { render (state, false); }
void everySlotAndLfo (benchmark::State& state) { render (state, true); }
} // namespace

BENCHMARK (defaultState)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK (everySlotAndLfo)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond)->Iterations (2);
