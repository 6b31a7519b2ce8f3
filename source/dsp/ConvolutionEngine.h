#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class PartitionedConvolver;
struct UserResponseSamples;

// A slot's convolution: a zero-latency partitioned convolver plus what the slot knows about
// the loaded response.
//
// The response's first 64 samples are convolved directly; the rest is cut into partitions that
// grow by four from 64 samples. A size the audio thread computes starts one block in, so that
// its block's output is due as the block completes; the longer sizes (from 256 samples at
// 48 kHz), which hold nearly all the work, start two blocks in and run on the engine's own
// worker thread with that block as their time budget: the audio thread only hands over input
// and collects finished output, and never waits. Whichever sizes a large host block would leave
// the worker too little time for run on the audio thread, spread so that no call does more than
// its share. Engines playing the same response share its spectra, which never change.
class ConvolutionEngine
{
public:
    struct IrEntry
    {
        juce::String name;
        int index = -1;   // built-in number 0..66, or -1 for a user file
        juce::File file;  // the user file; empty for a built-in
    };

    static constexpr std::int64_t maxUserFileBytes = 64 * 1024 * 1024;
    static constexpr double maxUserSeconds = 60.0;
    // Switching responses crossfades over this long, as a decay sweep would otherwise click.
    static constexpr double fadeSeconds = 0.05;

    ConvolutionEngine();
    ~ConvolutionEngine();

    // Off the audio thread, no audio in the engine meanwhile. Builds the convolver and starts the
    // worker on first use, and plays a response whose load was asked for while unprepared.
    void prepare (double sampleRate, int maximumBlockSize);
    // As prepare, unless the engine is prepared already (at whatever rate).
    void prepareIfUnprepared (double sampleRate, int maximumBlockSize);
    // Off the audio thread, no audio in the engine meanwhile: stops the worker and frees every
    // response, and keeps the loaded response's record so that the next prepare loads it again.
    void release();
    bool isPrepared() const noexcept { return prepared.load (std::memory_order_acquire); }
    // Off the audio thread, no audio in the engine meanwhile: clears the history and ends a crossfade.
    void reset();

    // Message thread: the built-ins, then the user folder's WAV files.
    static std::vector<IrEntry> listIRs();
    static juce::File userFolder();

    // Message thread (any thread but the audio thread): reads, shapes and partitions the response
    // and hands it to the audio thread, which crossfades to it; returns quietly and keeps the
    // current response on any failure. Unprepared, it only records the request for the next prepare.
    void loadIR (const IrEntry& entry, int index, double sampleRate, float decay, bool reverse);

    // Audio thread: convolves the band in place and blends it back by the slot's mix and
    // width (knob units 0..10). Passes the band through untouched while no response is loaded.
    // In real time a worker's block that is not ready is played without; rendering offline
    // (faster than real time), the call waits for the worker instead.
    void processBlock (float* left, float* right, int numSamples, float mixKnob, float widthKnob, bool offline = false) noexcept;

    bool hasImpulseResponse() const noexcept { return hasIR.load (std::memory_order_acquire); }

    // Audio thread: length of the response the engine plays now.
    int getCurrentIRSize() const noexcept { return currentSize.load (std::memory_order_acquire); }

    // Whether the worker thread runs (only while prepared).
    bool hasWorker() const noexcept { return worker.joinable(); }
    // Heap bytes of the response the engine plays now (its spectra, history and buffers), the
    // spectra counted whole even when other engines share them.
    std::size_t currentResponseBytes() const noexcept;
    // Responses whose spectra some engine in the process holds: engines playing the same
    // response at the same rate (and the same block layout) share one.
    static std::size_t sharedResponses();
    // Audio thread: whether a block handed to the worker is still waiting for it or in its hands.
    bool workerBusy() const noexcept;
    // Output blocks of the worker's partitions that were not ready in time (played without them).
    std::uint64_t lateBlocks() const noexcept { return late.load (std::memory_order_relaxed); }

    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };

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
        std::shared_ptr<const UserResponseSamples> samples;   // a user file already read, or none
    };

    void prepareLocked (double sampleRate, int maximumBlockSize);
    void load (const IrEntry& entry, int index, double sampleRate, float decay, bool reverse,
               std::shared_ptr<const UserResponseSamples> samples = {});
    std::unique_ptr<PartitionedConvolver> build (const IrEntry& entry, double sampleRate, float decay, bool reverse,
                                                 const std::shared_ptr<const UserResponseSamples>& samples) const;
    void install (std::unique_ptr<PartitionedConvolver>);
    void startWorker();
    void stopWorker();
    void runWorker();
    void freeAll();
    void adoptIncoming() noexcept;
    void wakeWorker (bool offline) noexcept;
    void notifyWorker (bool all) noexcept;
    void waitForPost (std::uint32_t seen, std::chrono::nanoseconds timeout) noexcept;
    bool workToDo() const noexcept;

    // Held by prepare, release, reset and loadIR (never by the audio thread), so that a host's
    // prepare and the message thread's loads, releases and type changes take turns.
    std::mutex control;
    std::atomic<bool> prepared { false };
    std::optional<Request> pendingLoad;
    IrEntry loadedEntry;
    // A loaded user file's samples at its own rate: another processing rate converts them
    // again, so the response stays the file's even once the file has changed or gone.
    std::shared_ptr<const UserResponseSamples> loadedSamples;
    double preparedRate = 0.0;
    int preparedBlock = 0;

    // Hand-offs: a built response to the audio thread, a finished one from it to the worker.
    std::atomic<PartitionedConvolver*> incoming { nullptr };
    std::atomic<PartitionedConvolver*> retired { nullptr };

    // The audio thread's; the worker reads the two it serves.
    std::atomic<PartitionedConvolver*> live { nullptr };
    std::atomic<PartitionedConvolver*> fadingFrom { nullptr };
    PartitionedConvolver* toRetire = nullptr;
    bool fading = false;
    int fadePosition = 0, fadeLength = 1;
    juce::AudioBuffer<float> scratch;   // input, live wet, faded-out wet: two channels each

    std::atomic<bool> hasIR { false };
    std::atomic<int> currentSize { 0 };
    std::atomic<std::uint64_t> late { 0 };

    std::thread worker;
    std::atomic<bool> stopRequested { false };
    std::atomic<std::uint32_t> wake { 0 };   // moved on by every post
    // Set by the worker before it looks for work a last time and sleeps until posted.
    std::atomic<bool> workerSleeping { false };
    // Between hand-offs the worker naps this long (none: it sleeps until posted), until none has
    // come for some naps.
    std::chrono::nanoseconds napLength { 0 };
    int napSize = 0;   // the shortest size on the worker, whose block is napsPerBlock naps long
    static constexpr int napsPerBlock = 4, napsBeforeSleep = 8;

    JUCE_DECLARE_NON_COPYABLE (ConvolutionEngine)
};
