// Heap taken by one prepared processor, at 48 kHz and at 96 kHz. glibc's mallinfo2 sums every
// arena, so the convolution loader threads' own allocations are counted too.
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
    const bool allConvolution = state.range (1) != 0;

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
        if (allConvolution)
            for (int b = 0; b < 3; ++b)
                for (int slot = 0; slot < 5; ++slot)
                    processor->setFxType (b, slot, fxConvolution);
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

// Where one slot's share goes: every slot prepares every effect's rings, whatever effect it
// holds; the convolution engines exist only while the slot holds the convolution.
void slotHeapByEngine (benchmark::State& state)
{
    const float rate = (float) state.range (0);
    std::map<std::string, double> shares;

    for (auto _ : state)
    {
        auto slot = std::make_unique<FxSlotDSP>();
        settle();
        double last = heapInUse();
        const auto take = [&] (const char* name, auto&& prepareEngine)
        {
            prepareEngine();
            const double now = heapInUse();
            shares[name] = now - last;
            last = now;
        };

        take ("reverb", [&] { slot->reverb.prepare (rate); });
        take ("chorus", [&] { slot->chorus.prepare (rate); });
        take ("delay", [&] { slot->delay.prepare (rate); });
        take ("doubler", [&] { slot->doubler.prepare (rate); });
        take ("harmonizer", [&] { slot->harmonizer.prepare (rate); });
        take ("stutter", [&] { slot->stutter.prepare (rate); });
        take ("sampleDelay", [&] { slot->sampleDelay.prepare (rate); });
        take ("granular", [&] { slot->granular.prepare (rate); });
        take ("flanger", [&] { slot->flanger.prepare (rate); });
        take ("phaser", [&] { slot->phaser.prepare (rate); });
        take ("others", [&] { slot->prepare (rate, blockSize); settle(); });
        take ("conv", [&] { slot->setType (fxConvolution); slot->prepare (rate, blockSize); settle(); });
        benchmark::DoNotOptimize (slot.get());
    }

    double total = 0.0;
    for (const auto& [name, bytes] : shares)
    {
        state.counters[name + "_MiB"] = bytes / (1024.0 * 1024.0);
        total += bytes;
    }
    state.counters["slot_MiB"] = total / (1024.0 * 1024.0);
}
} // namespace

BENCHMARK (preparedProcessorHeap)->Args ({ 48000, 0 })->Args ({ 96000, 0 })->Args ({ 48000, 1 })->Args ({ 96000, 1 })
    ->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (slotHeapByEngine)->Arg (48000)->Arg (96000)->Iterations (1)->Unit (benchmark::kMillisecond);
