// Feeds arbitrary bytes to the state reader of one long-lived processor, then runs a block:
// whatever a patch file holds, the host must neither crash nor hang, and the plug-in must
// stay valid and keep producing finite audio.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "PluginProcessor.h"
#include "processor/ProcessorTestSeam.h"

namespace
{
constexpr int blockSize = 128;

struct Harness
{
    Harness()
    {
        processor.prepareToPlay (48000.0, blockSize);
        buffer.setSize (2, blockSize);
    }

    MultibandFXProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

// Trapping kills the process at once, so the fuzzer keeps the input that got here; unlike assert,
// it still works when NDEBUG is defined.
void check (bool condition)
{
    if (! condition)
        __builtin_trap();
}

void checkValid (MultibandFXProcessor& p)
{
    for (auto& band : ProcessorTestSeam::bands (p))
    {
        // The active flag has to agree with the type: type 0 is an empty slot and inactive, any
        // other type below numFxTypes is active.
        for (auto& slot : band.slots)
            check (slot.getType() >= 0 && slot.getType() < numFxTypes && slot.active == (slot.getType() != 0));
        // Slot 4 has to stay at type 0 in each band, whatever the loaded state asked for.
        check (band.slots[4].getType() == 0);
    }

    for (auto* param : p.getParameters())
    {
        auto* ranged = static_cast<juce::RangedAudioParameter*> (param);
        const float v = p.parameters().getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        check (std::isfinite (v) && v >= range.start && v <= range.end);
    }

    const int numMods = ProcessorTestSeam::numMods (p).load();
    check (numMods >= 0 && numMods <= 128);
    // Only the first numMods entries are checked; each needs a parameter to point at and an lfo
    // index from 0 to 5.
    for (int i = 0; i < numMods; ++i)
        check (ProcessorTestSeam::mods (p)[i].param != nullptr && ProcessorTestSeam::mods (p)[i].lfo >= 0 && ProcessorTestSeam::mods (p)[i].lfo < 6);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Built on the first call and kept, so each input loads on top of what earlier ones left
    // behind, and a failure may depend on more than the last input.
    static Harness harness;
    // setStateInformation takes an int, so a larger size would not survive the cast below.
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    auto& p = harness.processor;
    p.setStateInformation (data, (int) size);
    checkValid (p);

    auto& buffer = harness.buffer;
    // Refilled for each input because processBlock overwrites the buffer in place. The right
    // channel runs 31 samples ahead, 31 x 0.05 = 1.55 radians or about a quarter cycle, so the two
    // channels differ.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (i + 31 * ch)));
    p.processBlock (buffer, harness.midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            check (std::isfinite (buffer.getSample (ch, i)));

    return 0;
}
