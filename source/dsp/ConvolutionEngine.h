#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// A slot's convolution: JUCE's convolution plus what the slot knows about the loaded response.
class ConvolutionEngine
{
public:
    struct IrEntry
    {
        juce::String name;
        int index = -1;   // built-in number 0..66, or -1 for a user file
        juce::File file;  // the user file; empty for a built-in
    };

    // Zero latency at a low cost, in three partition sizes: `convolution` plays the first
    // tailStart samples (64-sample partitions over its first headSize, headSize partitions after);
    // `tailConvolution` plays the rest in tailStart partitions, whose latency of tailStart lines them up.
    static constexpr int headSize = 2048;
    static constexpr int tailStart = 32768;
    // The block both are prepared for, whatever the host's: the stage calls every 64 samples.
    static constexpr int engineBlock = 64;
    static constexpr std::int64_t maxUserFileBytes = 64 * 1024 * 1024;
    static constexpr double maxUserSeconds = 60.0;

    ConvolutionEngine();

    // No audio in the engine meanwhile. Builds the JUCE convolutions on first use and plays
    // a response whose load was asked for while unprepared.
    void prepare (double sampleRate, int maximumBlockSize);
    // No audio in the engine meanwhile: frees the convolutions, their transforms and the loader
    // thread, and keeps the loaded response's record so that the next prepare loads it again.
    void release();
    bool isPrepared() const noexcept { return prepared; }
    void reset();

    // Message thread: the built-ins, then the user folder's WAV files.
    static std::vector<IrEntry> listIRs();
    static juce::File userFolder();

    // Message thread: reads, shapes and hands the response to the convolution's loader;
    // returns quietly and keeps the current response on any failure. Unprepared, it only
    // records the request for the next prepare.
    void loadIR (const IrEntry& entry, int index, double sampleRate, float decay, bool reverse);

    // Audio thread: convolves the band in place and blends it back by the slot's mix and
    // width (knob units 0..10). Passes the band through untouched while no response is loaded.
    void processBlock (float* left, float* right, int numSamples, float mixKnob, float widthKnob) noexcept;

    bool hasImpulseResponse() const noexcept { return hasIR.load (std::memory_order_acquire); }

    // Audio thread: length of the response the convolutions play now (a tail of one sample counts as none).
    int getCurrentIRSize() const noexcept;

    // One loader thread for both convolutions of the slot; all three exist only while prepared,
    // as the tail's transforms alone take megabytes.
    std::unique_ptr<juce::dsp::ConvolutionMessageQueue> loaderQueue;
    std::unique_ptr<juce::dsp::Convolution> convolution, tailConvolution;
    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    bool prepared = false;

    int loadedIndex = -1;
    float loadedDecay = -1.0f;
    bool loadedReverse = false;
    juce::String loadedKey;

private:
    struct Request
    {
        IrEntry entry;
        int index = -1;
        float decay = 10.0f;
        bool reverse = false;
    };

    void load (const IrEntry& entry, int index, double sampleRate, float decay, bool reverse);
    bool loadResponse (const IrEntry& entry, double sampleRate, float decay, bool reverse);

    std::optional<Request> pendingLoad;

    juce::AudioBuffer<float> scratch, tailScratch;
    std::atomic<bool> hasIR { false };
    double preparedRate = 0.0;
    IrEntry loadedEntry;

    JUCE_DECLARE_NON_COPYABLE (ConvolutionEngine)
};
