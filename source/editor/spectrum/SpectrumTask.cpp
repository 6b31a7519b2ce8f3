#include "editor/spectrum/SpectrumTask.h"

#include <algorithm>
#include <cmath>

SpectrumTask::SpectrumTask (ScopeFeed& feed, int interval)
    : juce::Thread (threadName), scope (feed), intervalMs (juce::jmax (1, interval))
{
}

SpectrumTask::~SpectrumTask()
{
    stop();
}

void SpectrumTask::start()
{
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::low);
}

bool SpectrumTask::stop()
{
    signalThreadShouldExit();
    notify();
    // The thread sleeps in wait(), which notify() ends; one step takes well under a millisecond,
    // so the generous limit is only a guard against a stalled machine.
    return stopThread (2000);
}

void SpectrumTask::run()
{
    while (! threadShouldExit())
    {
        analyse();
        wait (intervalMs);
    }
}

//==============================================================================
void SpectrumTask::analyse()
{
    if (! readRing())
        decayLevels();
    handOver();
}

bool SpectrumTask::readRing()
{
    // The counts wrap at 2^32, so only their difference means anything.
    const std::uint32_t written = scope.written();
    std::uint32_t& read = readCount;
    const std::uint32_t fresh = written - read;
    constexpr auto ringSize = (std::uint32_t) ScopeFeed::ringSize;
    if (fresh == 0)
        return false;

    // After a long pause only the newest ring's worth counts.
    const std::uint32_t n = juce::jmin (fresh, ringSize);
    const std::uint32_t start = fresh <= ringSize ? read : written - ringSize;
    const float* ring = scope.ring();
    for (std::uint32_t i = 0; i < n; ++i)
        scratch[i] = ring[(start + i) & (ringSize - 1)];
    read = start + n;

    const float ringRate = scope.rate();
    if (std::isfinite (ringRate) && ringRate > 0.0f)
        current.rate = ringRate;

    for (std::uint32_t i = 0; i < n; ++i)
        gather (scratch[i]);
    return true;
}

void SpectrumTask::gather (float sample)
{
    fifo[(size_t) fifoIndex] = sample;
    fifoIndex = (fifoIndex + 1) & (fftSize - 1);
    // Frames do not overlap: one transform per 2048 new samples.
    if (fifoIndex == 0)
        transformFrame();
}

void SpectrumTask::transformFrame()
{
    std::copy (fifo.begin(), fifo.end(), fftData.begin());
    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);
    window.multiplyWithWindowingTable (fftData.data(), (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (fftData.data(), true);

    for (size_t j = 0; j < (size_t) numBins; ++j)
    {
        const float m = fftData[j];
        // 0 dB is a magnitude of the FFT size; the scale spans 80 dB below it.
        float level = m > 0.0f ? (20.0f * std::log10 (m / (float) fftSize) + 80.0f) / 80.0f : 0.0f;
        level = std::isfinite (level) ? juce::jlimit (0.0f, 1.0f, level) : 0.0f;
        current.levels[j] = 0.15f * level + 0.85f * current.levels[j];
    }
}

void SpectrumTask::decayLevels()
{
    for (auto& s : current.levels)
        s = s * decay < 1.0e-6f ? 0.0f : s * decay;
}

//==============================================================================
void SpectrumTask::handOver()
{
    slots[(size_t) back] = current;
    back = middle.exchange (back | freshBit, std::memory_order_acq_rel) & 3;
}

bool SpectrumTask::take (Spectrum& into)
{
    if ((middle.load (std::memory_order_acquire) & freshBit) == 0)
        return false;
    front = middle.exchange (front, std::memory_order_acq_rel) & 3;
    into = slots[(size_t) front];
    return true;
}
