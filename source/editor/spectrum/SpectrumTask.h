#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include "ProcessorSlices.h"

// The spectrum display's analysis, off the message thread: every interval it reads what the audio
// thread wrote into the processor's scope ring, runs the window and the FFT on each full frame,
// smooths the levels and hands the display the newest spectrum through a triple buffer, so
// neither side ever waits on the other. One task per display; it is the ring's only reader.
class SpectrumTask : private juce::Thread
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = fftSize / 2;
    static constexpr int defaultIntervalMs = 30;
    static constexpr float decay = 0.9f;
    static inline const char* const threadName = "kestrune scope";

    // What the display gets: the smoothed level 0..1 per bin and the rate the ring was written at.
    struct Spectrum
    {
        std::array<float, numBins> levels {};
        float rate = 44100.0f;
    };

    explicit SpectrumTask (ScopeFeed& scope, int intervalMs = defaultIntervalMs);
    ~SpectrumTask() override;

    void start();
    // Wakes the thread from its wait and lets it end; true when it ended by itself (it never
    // needs more than one analysis step). Safe to call again.
    bool stop();
    bool isRunning() const { return isThreadRunning(); }

    // Message thread: copies the newest spectrum handed over; false (and nothing copied) when
    // there is none since the last call.
    bool take (Spectrum& into);

    // One step of the thread's loop: read the ring, analyse the full frames, or let the levels
    // decay when there was no new audio; then hand the result over. Called by the thread, or by
    // a test while the thread is stopped.
    void analyse();

private:
    friend struct SpectrumTaskProbe;

    void run() override;
    // Copies what is new in the ring into the frame being gathered; false when nothing was new.
    bool readRing();
    void gather (float sample);
    void transformFrame();
    void decayLevels();
    void handOver();

    ScopeFeed& scope;
    const int intervalMs;

    // Thread side (or a test's, while the thread is stopped).
    std::array<float, fftSize> fifo {};
    std::array<float, 2 * fftSize> fftData {};
    std::array<float, ScopeFeed::ringSize> scratch {};
    // How much of the ring this task has read; it is the ring's only reader.
    std::uint32_t readCount = 0;
    int fifoIndex = 0;
    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true };
    Spectrum current;

    // The triple buffer: the writer fills `slots[back]` and swaps it with the middle one, the
    // reader swaps the middle one with `slots[front]` when it is marked fresh.
    static constexpr int freshBit = 4;
    std::array<Spectrum, 3> slots;
    int back = 0, front = 2;
    std::atomic<int> middle { 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumTask)
};
