// Heap taken by one prepared processor (default, every slot filled, every slot a convolution) at
// 48 and 96 kHz. glibc's mallinfo2 sums every arena, so the convolution loader threads' own
// allocations are counted too.
#include <malloc.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "PluginProcessor.h"

namespace
{
constexpr int blockSize = 512;

enum class Contents { empty, everySlotFilled, allConvolution };

// Fifteen slots, fifteen different effects: the convolution, with its own figure, left out.
constexpr int everyEffect[15] { fxWavefolder, fxReverb, fxChorus,  fxSaturation, fxDelay,
                                fxDigital,    fxDoubler, fxHarmonizer, fxStutter, fxPanner,
                                fxCompressor, fxSampleDelay, fxFlanger, fxPhaser, fxGranular };

double heapInUse()
{
    const auto info = mallinfo2();
    return (double) info.uordblks + (double) info.hblkhd;
}

// The loader threads allocate as they start; let them settle before reading the heap.
void settle()
{
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
}

void preparedProcessorHeap (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const auto contents = (Contents) state.range (1);

    {
        // One-time allocations (JUCE's singletons, static tables) belong to no instance.
        auto warmUp = std::make_unique<MultibandFXProcessor>();
        warmUp->prepareToPlay (rate, blockSize);
        settle();
    }
    settle();

    double bytes = 0.0, constructedBytes = 0.0;
    for (auto _ : state)
    {
        const double before = heapInUse();
        auto processor = std::make_unique<MultibandFXProcessor>();
        settle();
        const double constructed = heapInUse();
        processor->prepareToPlay (rate, blockSize);
        for (int b = 0; b < 3; ++b)
            for (int slot = 0; slot < 5; ++slot)
                if (contents != Contents::empty)
                    processor->slotEditing().setFxType (b, slot, contents == Contents::allConvolution ? fxConvolution
                                                                                         : everyEffect[b * 5 + slot]);
        settle();
        const double prepared = heapInUse();
        benchmark::DoNotOptimize (processor.get());

        bytes = prepared - before;
        constructedBytes = constructed - before;
        processor.reset();
        settle();
    }

    state.counters["heap_MiB"] = bytes / (1024.0 * 1024.0);
    state.counters["heap_bytes"] = bytes;
    state.counters["unprepared_MiB"] = constructedBytes / (1024.0 * 1024.0);
}

// What one slot costs for each effect it can hold, prepared at the rate: only the held
// effect owns buffers, the convolution's engine included.
void slotHeapByType (benchmark::State& state)
{
    const float rate = (float) state.range (0);
    std::map<std::string, double> shares;

    for (auto _ : state)
    {
        for (int type = fxNone; type < numFxTypes; ++type)
        {
            const double before = heapInUse();
            auto slot = std::make_unique<FxSlotDSP>();
            slot->setType (type);
            slot->prepare (rate, blockSize);
            settle();
            shares[std::to_string (type)] = heapInUse() - before;
            benchmark::DoNotOptimize (slot.get());
            slot.reset();
            settle();
        }
    }

    for (const auto& [type, bytes] : shares)
        state.counters["type" + type + "_KiB"] = bytes / 1024.0;
}
} // namespace

BENCHMARK (preparedProcessorHeap)->ArgsProduct ({ { 48000, 96000 }, { 0, 1, 2 } })->ArgNames ({ "rate", "contents" })
    ->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (slotHeapByType)->Arg (48000)->Arg (96000)->Iterations (1)->Unit (benchmark::kMillisecond);
