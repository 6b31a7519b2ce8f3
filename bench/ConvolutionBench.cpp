// The convolution in real time: host blocks are delivered at the pace of their own audio, as a
// host's audio callback would, and each block's processing time is recorded.
//
// Counters: mean_us, p999_us and worst_us per host block; deadline_us (the block's own audio);
// over_deadline_pct (share of blocks that took longer than their audio); late (worker blocks
// not ready in time); core_pct, the CPU time the processing takes over the audio's duration in
// percent of one core: audio_pct (the calling thread's CPU time inside the calls) plus
// worker_pct (every other thread of the process: the convolution workers). The pacing
// thread's own sleeps and wake-ups are a host's cost and are left out.
//
// Scenarios: the longest built-in response ("XLarge Warm 15.0sec") in one slot, in four slots,
// and every visible slot filled (one of them that convolution) with all six LFOs attached.

#include "PluginProcessor.h"
#include "dsp/ConvolutionEngine.h"
#include "resources/IrNames.h"
#include "../tests/processor/ProcessorTestSeam.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
constexpr int longest = 28;
constexpr double seconds = 12.0;

double cpuSeconds (int who)
{
    rusage usage {};
    getrusage (who, &usage);
    const auto toSeconds = [] (const timeval& t) { return (double) t.tv_sec + 1.0e-6 * (double) t.tv_usec; };
    return toSeconds (usage.ru_utime) + toSeconds (usage.ru_stime);
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

struct Figures
{
    double mean = 0.0, p999 = 0.0, worst = 0.0, overShare = 0.0, audioPercent = 0.0, workerPercent = 0.0;
};

// Runs `process` once per host block at the pace of the audio; times in microseconds.
template <typename Process>
Figures runInRealTime (double rate, int block, Process&& process)
{
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration<double> ((double) block / rate);
    const int blocks = (int) (seconds * rate / block);
    std::vector<double> times;
    times.reserve ((size_t) blocks);

    const double processStart = cpuSeconds (RUSAGE_SELF), callerStart = cpuSeconds (RUSAGE_THREAD);
    double audioCpu = 0.0;
    auto next = clock::now();
    for (int i = 0; i < blocks; ++i)
    {
        std::this_thread::sleep_until (next);
        const double cpuBefore = threadCpuSeconds();
        const auto start = clock::now();
        process (i);
        const auto end = clock::now();
        audioCpu += threadCpuSeconds() - cpuBefore;
        times.push_back (std::chrono::duration<double, std::micro> (end - start).count());
        next += std::chrono::duration_cast<clock::duration> (period);
        if (next < end)
            next = end;   // a late block does not make the next ones hurry
    }
    const double workerCpu = (cpuSeconds (RUSAGE_SELF) - processStart) - (cpuSeconds (RUSAGE_THREAD) - callerStart);

    Figures f;
    const double deadline = 1.0e6 * (double) block / rate;
    for (double t : times)
    {
        f.mean += t / (double) times.size();
        f.overShare += t > deadline ? 1.0 / (double) times.size() : 0.0;
    }
    auto sorted = times;
    std::sort (sorted.begin(), sorted.end());
    f.p999 = sorted[std::min (sorted.size() - 1, (size_t) (0.999 * (double) sorted.size()))];
    f.worst = sorted.back();
    f.audioPercent = 100.0 * audioCpu / seconds;
    f.workerPercent = 100.0 * workerCpu / seconds;
    return f;
}

void report (benchmark::State& state, const Figures& f, double rate, int block, std::uint64_t late)
{
    state.counters["mean_us"] = f.mean;
    state.counters["p999_us"] = f.p999;
    state.counters["worst_us"] = f.worst;
    state.counters["deadline_us"] = 1.0e6 * block / rate;
    state.counters["over_deadline_pct"] = 100.0 * f.overShare;
    state.counters["core_pct"] = f.audioPercent + f.workerPercent;
    state.counters["audio_pct"] = f.audioPercent;
    state.counters["worker_pct"] = f.workerPercent;
    state.counters["late"] = (double) late;
}

// Past the fade-in, rendered offline so that the worker is waited for; the history is then cleared.
void settle (MultibandFXProcessor& p, int block, const std::vector<std::pair<int, int>>& convolutions)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    p.setNonRealtime (true);
    for (int i = 0; i < 200; ++i)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }
    p.setNonRealtime (false);
    for (auto [b, s] : convolutions)
        ProcessorTestSeam::bands (p)[(size_t) b].slots[s].conv.reset();
}

// scenario 0: one slot with the longest response; 1: four slots with it; 2: every visible slot
// filled (one with the longest response) and the six LFOs attached; 3: the default state, for reference.
void processor (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int block = (int) state.range (1);
    const int scenario = (int) state.range (2);

    MultibandFXProcessor p;
    p.prepareToPlay (rate, block);

    std::vector<std::pair<int, int>> convolutions;
    if (scenario == 0)
        convolutions = { { 1, 0 } };
    else if (scenario == 1)
        convolutions = { { 0, 0 }, { 1, 0 }, { 1, 2 }, { 2, 1 } };
    else if (scenario == 2)
    {
        const int mix[] = { fxConvolution, fxWavefolder, fxReverb, fxChorus, fxSaturation, fxDelay, fxDigital, fxDoubler,
                            fxHarmonizer, fxStutter, fxPanner, fxCompressor, fxSampleDelay, fxFlanger, fxPhaser, fxGranular, fxEnvelope };
        int k = 0;
        for (int b = 0; b < 3; ++b)
            for (int s = 0; s < 4; ++s)
                p.slotEditing().setFxType (b, s, mix[k++]);
        convolutions = { { 0, 0 } };
        const char* targets[] = { "xoverLM", "wfMix0_1", "rvMix0_2", "chMix0_3", "dlyMix1_1", "volume" };
        for (int i = 0; i < 6; ++i)
            p.modulation().toggleAssignment (targets[i], i + 1);
    }
    for (auto [b, s] : convolutions)
    {
        p.slotEditing().setFxType (b, s, fxConvolution);
        p.slotEditing().loadConvIR (b, s, longest, 10.0f, false);
    }
    settle (p, block, convolutions);
    std::uint64_t lateBefore = 0;
    for (auto [b, s] : convolutions)
        lateBefore += ProcessorTestSeam::bands (p)[(size_t) b].slots[s].conv.lateBlocks();

    juce::Random random (1);
    std::vector<float> noise ((size_t) block * 2 * 64);
    for (auto& v : noise)
        v = random.nextFloat() * 0.5f - 0.25f;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        const auto figures = runInRealTime (rate, block, [&] (int i)
        {
            const float* chunk = noise.data() + (size_t) (i % 64) * (size_t) block * 2;
            buffer.copyFrom (0, 0, chunk, block);
            buffer.copyFrom (1, 0, chunk + block, block);
            p.processBlock (buffer, midi);
        });
        std::uint64_t late = 0;
        for (auto [b, s] : convolutions)
            late += ProcessorTestSeam::bands (p)[(size_t) b].slots[s].conv.lateBlocks();
        report (state, figures, rate, block, late - lateBefore);
    }
}

// One engine alone with the longest response, fed 64-sample calls as the block stage does.
void engineAlone (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int block = (int) state.range (1);
    ConvolutionEngine engine;
    engine.prepare (rate, block);
    engine.loadIR ({ kIrOrder[longest], longest, {} }, longest, rate, 10.0f, false);

    std::vector<float> l ((size_t) block), r ((size_t) block);
    for (int i = 0; i < 100; ++i)
        engine.processBlock (l.data(), r.data(), block, 5.0f, 5.0f, true);   // past the fade-in
    engine.reset();
    const auto lateBefore = engine.lateBlocks();

    juce::Random random (3);
    for (auto _ : state)
    {
        const auto figures = runInRealTime (rate, block, [&] (int)
        {
            for (auto* v : { &l, &r })
                for (auto& x : *v)
                    x = random.nextFloat() * 0.5f - 0.25f;
            for (int at = 0; at < block; at += 64)
                engine.processBlock (l.data() + at, r.data() + at, std::min (64, block - at), 5.0f, 5.0f);
        });
        report (state, figures, rate, block, engine.lateBlocks() - lateBefore);
        state.counters["response_MiB"] = (double) engine.currentResponseBytes() / (1024.0 * 1024.0);
    }
}

// One forward and one inverse real transform of 2^order points: the zero-latency head's
// transforms are of order 7.
void transform (benchmark::State& state)
{
    const int order = (int) state.range (0);
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 << order));
    for (size_t i = 0; i < data.size() / 2; ++i)
        data[i] = (float) std::sin (0.01 * (double) i);
    for (auto _ : state)
    {
        fft.performRealOnlyForwardTransform (data.data(), true);
        fft.performRealOnlyInverseTransform (data.data());
        benchmark::DoNotOptimize (data.data());
    }
}
} // namespace

BENCHMARK (transform)->DenseRange (7, 17, 2)->Unit (benchmark::kMicrosecond);
BENCHMARK (engineAlone)->ArgsProduct ({ { 48000, 96000 }, { 64, 512 } })->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
BENCHMARK (processor)->ArgsProduct ({ { 48000, 96000 }, { 64, 512 }, { 0, 1, 2, 3 } })->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();

namespace
{
// The audio thread's calls back to back, hot in the caches (offline: the worker is waited for).
void engineBackToBack (benchmark::State& state)
{
    ConvolutionEngine engine;
    engine.prepare (48000.0, 64);
    engine.loadIR ({ kIrOrder[longest], longest, {} }, longest, 48000.0, 10.0f, false);
    std::vector<float> l (64, 0.1f), r (64, 0.1f);
    for (auto _ : state)
    {
        engine.processBlock (l.data(), r.data(), 64, 5.0f, 5.0f, true);
        benchmark::DoNotOptimize (l.data());
    }
}
} // namespace
BENCHMARK (engineBackToBack)->MinTime (3.0)->Unit (benchmark::kMicrosecond);
