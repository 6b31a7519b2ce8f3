// One convolution slot playing the longest built-in response ("XLarge Warm 15.0sec",
// 638,208 samples) at 48 kHz, fed 64-sample sub-blocks as the block stage does.
// "core_share" is the fraction of one core the slot needs in real time.

#include "dsp/ConvolutionEngine.h"
#include "resources/IrNames.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

namespace
{
void waitUntilLoaded (ConvolutionEngine& engine, int size)
{
    std::vector<float> l (64, 0.0f), r (64, 0.0f);
    while (engine.getCurrentIRSize() != size)
    {
        engine.processBlock (l.data(), r.data(), 64, 5.0f, 5.0f);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    engine.reset(); // ends the crossfade from the previous response
}

void BM_ConvolutionSlotLongestIr (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    ConvolutionEngine engine;
    engine.prepare (rate, 512);
    engine.loadIR ({ kIrOrder[28], 28, {} }, 28, rate, 10.0f, false);
    waitUntilLoaded (engine, kIrMaxLength);

    std::vector<float> l (block), r (block);
    std::uint32_t seed = 1;
    for (auto& v : l) { seed = seed * 1664525u + 1013904223u; v = (float) (seed >> 8) / 16777216.0f - 0.5f; }
    r = l;

    for (auto _ : state)
    {
        engine.processBlock (l.data(), r.data(), block, 5.0f, 5.0f);
        benchmark::DoNotOptimize (l.data());
        benchmark::ClobberMemory();
    }

    state.counters["core_share"] = benchmark::Counter ((double) block / rate,
                                                       benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

// Long enough to average the large partitions' work, which comes once every few thousand samples.
BENCHMARK (BM_ConvolutionSlotLongestIr)->MinTime (3.0)->UseRealTime();
