#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "StateSupport.h"
#include "resources/IrNames.h"
#include "support/AllocationCounter.h"
#include "processor/ProcessorTestSeam.h"

using namespace testing_support;

namespace
{
constexpr int shortIr = 0;        // "Small Bright 0.1sec": 22,363 samples, no tail part at 48 kHz
constexpr int splitIr = 3;        // 86,040 samples: head and tail at every rate
constexpr int shortIrLength = 22363;
constexpr int splitIrLength = 86040;
constexpr int splitIrLengthAt44k = 79049;

// Plays noise through the processor on an audio thread of its own until stopped, and tells
// whether every sample came out finite.
class PlayingThread
{
public:
    PlayingThread (MultibandFXProcessor& processor, std::uint32_t seed)
        : audio ([this, &processor, seed] {
              juce::AudioBuffer<float> buffer (2, 256);
              juce::MidiBuffer midi;
              const auto in = noise (256, 0.3f, seed);
              while (running.load())
              {
                  buffer.copyFrom (0, 0, in.data(), 256);
                  buffer.copyFrom (1, 0, in.data(), 256);
                  processor.processBlock (buffer, midi);
                  for (int i = 0; i < 256; ++i)
                      if (! std::isfinite (buffer.getSample (0, i)) || ! std::isfinite (buffer.getSample (1, i)))
                          finite = false;
              }
          })
    {
    }

    // Stops the thread; true when everything it heard was finite.
    bool stop()
    {
        running = false;
        if (audio.joinable())
            audio.join();
        return finite.load();
    }

    ~PlayingThread() { stop(); }

private:
    std::atomic<bool> running { true };
    std::atomic<bool> finite { true };
    std::thread audio;
};

// A mono 16-bit WAV of an exponential decay, in a temporary file the caller deletes.
juce::File decayingResponse (double rate, int length, float timeConstantSamples)
{
    const auto file = juce::File::createTempFile (".wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
    if (writer != nullptr)
    {
        juce::AudioBuffer<float> ir (1, length);
        for (int i = 0; i < length; ++i)
            ir.setSample (0, i, 0.5f * std::exp (-(float) i / timeConstantSamples));
        writer->writeFromAudioSampleBuffer (ir, 0, length);
    }
    return file;
}

ConvolutionEngine& convOf (MultibandFXProcessor& p, int band, int slot) { return ProcessorTestSeam::bands (p)[(size_t) band].slots[slot].conv; }

// Only the slots holding the convolution keep its engine, and only once the rate is known.
void expectEnginesOnlyInConvolutionSlots (MultibandFXProcessor& p, const std::string& what, bool processorPrepared = true)
{
    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 5; ++s)
        {
            const bool isConvolution = processorPrepared && p.slotEditing().fxType (b, s) == fxConvolution;
            const auto& conv = ProcessorTestSeam::bands (p)[(size_t) b].slots[s].conv;
            EXPECT_EQ (conv.isPrepared(), isConvolution) << what << " band " << b << " slot " << s;
            EXPECT_EQ (conv.hasWorker(), isConvolution) << what << " band " << b << " slot " << s;
        }
}

// Silence until the slot plays a response of the given length, past the crossfade; then its
// history is cleared and the rest of the chain settles. The deadline is only there to fail rather than hang.
bool settle (MultibandFXProcessor& p, int band, int slot, int size)
{
    const std::vector<float> silence (512, 0.0f);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (2);
    while (convOf (p, band, slot).getCurrentIRSize() != size && std::chrono::steady_clock::now() < deadline)
    {
        render (p, silence);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    if (convOf (p, band, slot).getCurrentIRSize() != size)
        return false;

    render (p, std::vector<float> (8192, 0.0f));
    convOf (p, band, slot).reset();
    render (p, std::vector<float> (16384, 0.0f));
    return true;
}

Stereo impulseResponseOf (MultibandFXProcessor& p) { return render (p, impulse (16384, 0, 0.5f)); }

// What a slot given the convolution and the response directly plays.
Stereo reference (double rate, int band, int slot, int index, int size)
{
    auto p = makePrepared (rate);
    p->slotEditing().setFxType (band, slot, fxConvolution);
    p->slotEditing().loadConvIR (band, slot, index, 10.0f, false);
    EXPECT_TRUE (settle (*p, band, slot, size));
    return impulseResponseOf (*p);
}

std::unique_ptr<MultibandFXProcessor> withConvolution (double rate, int band, int slot, int index, int size)
{
    auto p = makePrepared (rate);
    p->slotEditing().setFxType (band, slot, fxConvolution);
    setParam (*p, MultibandFXProcessor::fxParamId ("convIR", band, slot), (float) index);
    p->slotEditing().loadConvIRFromParams (band, slot);
    EXPECT_TRUE (settle (*p, band, slot, size));
    return p;
}
} // namespace

// However a slot came to hold the convolution, it plays what a slot given it directly plays,
// and only convolution slots keep an engine.
TEST (ConvolutionSlot, PlaysItsResponseAfterEveryRouteAndFreesTheOthers)
{
    const struct
    {
        const char* what;
        double rate;
        int band, slot, index, size;
        std::function<std::unique_ptr<MultibandFXProcessor>()> make;
    } cases[] {
        { "restored before prepareToPlay", 48000.0, 1, 1, splitIr, splitIrLength, [] {
              const auto doc = saveText (*withConvolution (48000.0, 1, 1, splitIr, splitIrLength));
              auto p = std::make_unique<MultibandFXProcessor>();
              p->setNonRealtime (true);
              restore (*p, doc);
              EXPECT_EQ (p->slotEditing().fxType (1, 1), fxConvolution);
              expectEnginesOnlyInConvolutionSlots (*p, "unprepared", false);
              p->prepareToPlay (48000.0, 512);
              EXPECT_EQ (convOf (*p, 1, 1).getCurrentIRSize(), splitIrLength);   // in place at once
              return p;
          } },
        { "swapped into another band", 48000.0, 2, 3, shortIr, shortIrLength, [] {
              auto p = withConvolution (48000.0, 0, 0, shortIr, shortIrLength);
              p->slotEditing().swapFxSlots (0, 0, 2, 3);
              return p;
          } },
        { "restored into a prepared processor", 48000.0, 1, 1, splitIr, splitIrLength, [] {
              const auto doc = saveText (*withConvolution (48000.0, 1, 1, splitIr, splitIrLength));
              auto p = withConvolution (48000.0, 0, 2, shortIr, shortIrLength);   // the document empties it
              restore (*p, doc);
              return p;
          } },
        { "re-prepared at a new rate", 96000.0, 1, 1, splitIr, 2 * splitIrLength, [] {
              auto p = withConvolution (48000.0, 1, 1, splitIr, splitIrLength);
              p->prepareToPlay (96000.0, 256);
              return p;
          } },
        { "given another type and back", 44100.0, 0, 1, splitIr, splitIrLengthAt44k, [] {
              auto p = withConvolution (44100.0, 0, 1, splitIr, splitIrLengthAt44k);
              p->slotEditing().setFxType (0, 1, fxDelay);
              expectEnginesOnlyInConvolutionSlots (*p, "as a delay");
              p->slotEditing().setFxType (0, 1, fxConvolution);   // keeps the response it last loaded
              return p;
          } },
    };

    const auto dry = impulseResponseOf (*makePrepared());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto p = c.make();
        expectEnginesOnlyInConvolutionSlots (*p, c.what);
        ASSERT_TRUE (settle (*p, c.band, c.slot, c.size)) << convOf (*p, c.band, c.slot).getCurrentIRSize();

        const auto expected = reference (c.rate, c.band, c.slot, c.index, c.size);
        const auto out = impulseResponseOf (*p);
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            ASSERT_NEAR (out.left[i], expected.left[i], 1.0e-5f) << i;
            ASSERT_NEAR (out.right[i], expected.right[i], 1.0e-5f) << i;
        }
        std::vector<float> wet (out.left.size());
        for (size_t i = 0; i < wet.size(); ++i)
            wet[i] = out.left[i] - dry.left[i];
        EXPECT_GT (peak (wet), 0.01f);   // the response, far above rounding: not the dry band
    }
}

TEST (ConvolutionSlot, ProcessingAllocatesNothingWhileResponsesLoadAndPlay)
{
    auto p = withConvolution (48000.0, 0, 0, splitIr, splitIrLength);
    p->slotEditing().setFxType (1, 2, fxConvolution);
    p->slotEditing().setFxType (2, 1, fxConvolution);
    p->slotEditing().loadConvIR (1, 2, 28, 10.0f, false);   // the longest
    ASSERT_TRUE (settle (*p, 1, 2, kIrMaxLength));
    p->slotEditing().loadConvIR (0, 0, shortIr, 10.0f, false);   // installed and crossfaded while measured

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const auto in = noise (512, 0.3f, 5);
    AllocationScope scope;
    for (int block = 0, after = 0; block < 2000 && after < 20; ++block)
    {
        buffer.copyFrom (0, 0, in.data(), 512);
        buffer.copyFrom (1, 0, in.data(), 512);
        p->processBlock (buffer, midi);
        if (convOf (*p, 0, 0).getCurrentIRSize() == shortIrLength)
            ++after;   // past the crossfade, whose end retires the previous engine
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_EQ (scope.count(), 0u);
    EXPECT_EQ (convOf (*p, 0, 0).getCurrentIRSize(), shortIrLength);
}

// Engines are built and freed on the message thread while the audio thread keeps processing.
TEST (ConvolutionSlot, SlotEditsWhilePlayingStaySafe)
{
    auto p = makePrepared (48000.0, 256);
    PlayingThread audio (*p, 9);

    for (int step = 0; step < 60; ++step)
    {
        const int band = step % 3, slot = step % 4;
        p->slotEditing().setFxType (band, slot, step % 3 == 2 ? fxDelay : fxConvolution);
        p->slotEditing().loadConvIR (band, slot, step % 5, 3.0f, false);
        if (step % 4 == 3)
            p->slotEditing().swapFxSlots (band, slot, (band + 1) % 3, (slot + 1) % 4);
        if (step % 10 == 9)
            p->slotEditing().setFxType (band, slot, fxNone);
    }
    const bool finite = audio.stop();

    EXPECT_TRUE (finite);
    expectEnginesOnlyInConvolutionSlots (*p, "after the edits");
}

// A host preparing at new rates and block sizes while the editor changes types, swaps and loads
// and the audio thread plays in real time: every interleaving leaves finite audio and an engine
// in exactly the convolution slots.
TEST (ConvolutionSlot, HostPreparesWhileTheEditorEditsAndLoads)
{
    auto p = makePrepared (48000.0, 256);
    p->setNonRealtime (false);
    PlayingThread audio (*p, 9);
    std::thread host ([&] {
        const double rates[] { 44100.0, 48000.0, 96000.0 };
        const int blocks[] { 64, 256, 512 };
        for (int i = 0; i < 30; ++i)
            p->prepareToPlay (rates[i % 3], blocks[(i / 3) % 3]);
    });

    for (int step = 0; step < 90; ++step)
    {
        const int band = step % 3, slot = (step / 3) % 4;
        p->slotEditing().setFxType (band, slot, step % 4 == 3 ? fxDelay : fxConvolution);
        p->slotEditing().loadConvIR (band, slot, step % 4, (float) (step % 10), step % 2 == 0);
        if (step % 5 == 4)
            p->slotEditing().swapFxSlots (band, slot, (band + 1) % 3, (slot + 2) % 4);
        if (step % 7 == 6)
            p->slotEditing().setFxType (band, slot, fxNone);
    }
    host.join();
    const bool finite = audio.stop();

    EXPECT_TRUE (finite);
    expectEnginesOnlyInConvolutionSlots (*p, "after the edits");
}

// A one-sample response, normalised as JUCE does, plays at 0.125 of the band; the stage blends
// it back by mix and width after the band gain, whatever the slot's position.
TEST (ConvolutionSlot, OneSampleResponseGivesTheWetLevelInTheBlockLoop)
{
    const auto file = juce::File::createTempFile (".wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> one (1, 1);
        one.setSample (0, 0, 0.5f);
        writer->writeFromAudioSampleBuffer (one, 0, 1);
    }

    struct Case { float mix, width, expected; };
    for (const auto c : { Case { 10.0f, 10.0f, 0.125f }, Case { 5.0f, 10.0f, 0.5625f }, Case { 0.0f, 10.0f, 1.0f } })
    {
        auto p = makePrepared (48000.0);
        for (int b = 0; b < 3; ++b)
        {
            p->slotEditing().setFxType (b, 2, fxConvolution);
            p->slotEditing().setFxType (b, 0, fxSaturation);   // an empty saturation before it: the stage still comes last
            setParam (*p, MultibandFXProcessor::fxParamId ("convMix", b, 2), c.mix);
            setParam (*p, MultibandFXProcessor::fxParamId ("convWidth", b, 2), c.width);
            setParam (*p, MultibandFXProcessor::fxParamId ("satMix", b, 0), 0.0f);
            convOf (*p, b, 2).loadIR ({ "one sample", -1, file }, -1, 48000.0, 10.0f, false);
        }
        for (int b = 0; b < 3; ++b)
            ASSERT_TRUE (settle (*p, b, 2, 64)) << "band " << b;   // responses are kept at least 64 samples long

        // The bands sum to an all-pass of the input, so the energy ratio is the wet gain squared.
        const auto in = noise (48000, 0.1f);
        const auto out = render (*p, in);
        EXPECT_NEAR (rms (out.left, 24000) / rms (in, 24000), c.expected, 0.01) << "mix " << c.mix;
    }
    file.deleteFile();
}

// The three response parameters, however they change, make the slot load what they name; the
// processor's timer runs the loads, called here directly as there is no message loop.
TEST (ConvolutionSlot, ResponseFollowsItsParameters)
{
    auto p = makePrepared (48000.0);
    const auto set = [&p] (const char* prefix, int band, int slot, float value) {
        setParam (*p, MultibandFXProcessor::fxParamId (prefix, band, slot), value);
    };
    auto& conv = convOf (*p, 0, 0);

    set ("convIR", 0, 0, 5.0f);
    set ("convDecay", 0, 0, 6.0f);
    p->slotEditing().setFxType (0, 0, fxConvolution);   // given the type, it plays what its parameters name
    EXPECT_EQ (conv.loadedIndex, 5);
    EXPECT_FLOAT_EQ (conv.loadedDecay, 6.0f);

    struct Step { const char* prefix; float value; int index; float decay; bool reverse; };
    const Step steps[] = {
        { "convIR", 3.0f, 3, 6.0f, false },
        { "convDecay", 6.04f, 3, 6.0f, false },   // below the loader's tolerance: no reload
        { "convDecay", 2.0f, 3, 2.0f, false },
        { "convRev", 1.0f, 3, 2.0f, true },
        { "convIR", 7.0f, 7, 2.0f, true },
    };
    for (const auto& step : steps)
    {
        set (step.prefix, 0, 0, step.value);
        ProcessorTestSeam::serviceResponseRequests (*p);
        EXPECT_EQ (conv.loadedIndex, step.index) << step.prefix << " " << step.value;
        EXPECT_NEAR (conv.loadedDecay, step.decay, 1.0e-4f) << step.prefix << " " << step.value;
        EXPECT_EQ (conv.loadedReverse, step.reverse) << step.prefix << " " << step.value;
    }

    // Changes coalesce: only the last value of each is loaded.
    set ("convIR", 0, 0, 1.0f);
    set ("convIR", 0, 0, 2.0f);
    set ("convRev", 0, 0, 0.0f);
    ProcessorTestSeam::serviceResponseRequests (*p);
    EXPECT_EQ (conv.loadedIndex, 2);
    EXPECT_FALSE (conv.loadedReverse);

    // A slot of another type loads nothing until it is given the convolution.
    p->slotEditing().setFxType (1, 1, fxDelay);
    set ("convIR", 1, 1, 4.0f);
    ProcessorTestSeam::serviceResponseRequests (*p);
    EXPECT_FALSE (convOf (*p, 1, 1).isPrepared());
    p->slotEditing().setFxType (1, 1, fxConvolution);
    EXPECT_EQ (convOf (*p, 1, 1).loadedIndex, 4);
}

TEST (ConvolutionSlot, PickedFileIsLeftAloneByDecayAndReverse)
{
    const auto file = decayingResponse (48000.0, 4800, 800.0f);
    ASSERT_GT (file.getSize(), 44);

    auto p = makePrepared (48000.0);
    p->slotEditing().setFxType (2, 1, fxConvolution);
    auto& conv = convOf (*p, 2, 1);
    conv.loadedKey = {};
    conv.loadIR ({ "picked", -1, file }, -1, 48000.0, 10.0f, false);
    ASSERT_EQ (conv.loadedKey, file.getFullPathName());

    setParam (*p, "convDecay2_1", 3.0f);
    setParam (*p, "convRev2_1", 1.0f);
    ProcessorTestSeam::serviceResponseRequests (*p);
    EXPECT_EQ (conv.loadedKey, file.getFullPathName());
    EXPECT_FALSE (conv.loadedReverse);

    // Choosing a response from the catalogue replaces the file.
    setParam (*p, "convIR2_1", 9.0f);
    ProcessorTestSeam::serviceResponseRequests (*p);
    EXPECT_EQ (conv.loadedIndex, 9);
    EXPECT_TRUE (conv.loadedReverse);
    EXPECT_NEAR (conv.loadedDecay, 3.0f, 1.0e-4f);
    file.deleteFile();
}

// The editor loads a user's file while a host restores on its own thread and audio plays:
// both replace the same engine, so they take turns.
TEST (ConvolutionSlot, UserFileLoadsWhileAHostRestores)
{
    const auto file = decayingResponse (44100.0, 2400, 400.0f);
    ASSERT_GT (file.getSize(), 44);

    auto p = makePrepared (48000.0, 256);
    p->slotEditing().setFxType (0, 0, fxConvolution);
    const auto withConvolution = saveText (*p);
    p->slotEditing().setFxType (0, 0, fxDelay);
    const auto withDelay = saveText (*p);
    p->setNonRealtime (false);

    PlayingThread audio (*p, 5);
    std::thread host ([&] {
        for (int i = 0; i < 24; ++i)
            restore (*p, i % 2 == 0 ? withConvolution : withDelay);
    });

    for (int i = 0; i < 24; ++i)
        p->slotEditing().loadUserIR (0, 0, file);
    host.join();
    const bool finite = audio.stop();
    file.deleteFile();

    EXPECT_TRUE (finite);
    expectEnginesOnlyInConvolutionSlots (*p, "after the loads");
}
