// Renders 10 s of 48 kHz stereo noise through the processor and reports the real-time
// factor and the share of one core it takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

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
    // k runs on across the bands, so band b, slot s gets mix[b * 5 + s]: band 1, slot 2 takes
    // entry 7, fxHarmonizer.
    int k = 0;
    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 5; ++s)
            p.slotEditing().setFxType (b, s, mix[k++ % (int) std::size (mix)]);

    const char* targets[] = { "xoverLM", "wfMix0_0", "rvMix0_1", "chMix0_2", "dlyMix1_0", "volume" };
    for (int i = 0; i < 6; ++i)
        p.modulation().toggleAssignment (targets[i], i + 1);
}

// The slots are filled after prepareToPlay and before the clock starts, so setting up a busy
// processor is left out of the figures.
void render (benchmark::State& state, bool busy)
{
    const int block = (int) state.range (0);
    MultibandFXProcessor p;
    p.prepareToPlay (sampleRate, block);
    if (busy)
        fillEverySlot (p);

    // The fixed seed gives each run the same noise, so figures can be compared.
    juce::Random random (1);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // Whole blocks only: 480000 samples make 7500 blocks of 64, or 937 of 512 with the half block
    // dropped.
    const int blocks = (int) (seconds * sampleRate) / block;

    // Noise is made ahead so only the processing is timed.
    std::vector<float> noise ((size_t) block * 2 * 64);
    for (auto& v : noise)
        v = random.nextFloat() * 0.5f - 0.25f;

    double elapsed = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < blocks; ++i)
        {
            // Each of the 64 chunks holds a block of left samples, then one of right. At block
            // 512, i = 65 wraps to chunk 1: left from 1024, right from 1536. The copy is renewed
            // each time because processBlock works in place on buffer.
            const float* chunk = noise.data() + (size_t) (i % 64) * (size_t) block * 2;
            buffer.copyFrom (0, 0, chunk, block);
            buffer.copyFrom (1, 0, chunk + block, block);
            p.processBlock (buffer, midi);
        }
        elapsed += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Mean seconds per iteration; at 0.5 s the factor is 20 and the core share 5 %.
    const double perRun = elapsed / (double) std::max<benchmark::IterationCount> (1, state.iterations());
    state.counters["realtime_factor"] = (double) seconds / perRun;
    state.counters["core_percent"] = 100.0 * perRun / (double) seconds;
}

void defaultState (benchmark::State& state) { render (state, false); }
void everySlotAndLfo (benchmark::State& state) { render (state, true); }
} // namespace

BENCHMARK (defaultState)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond)->Iterations (2);
BENCHMARK (everySlotAndLfo)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond)->Iterations (2);
