/*
 * Renders seeded noise through a freshly prepared processor and compares a 64-bit hash of the
 * output with a constant stored for each scenario. A scenario is a sample rate plus a callback
 * that edits the processor just before chosen blocks, so every change falls on a fixed sample.
 * Nothing carries over between scenarios, as each render makes its own processor. The constants
 * depend on the seeds, the block size, the block count and the order of the edits, so changing one
 * of these calls for new constants.
 */
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "ProcessorFixture.h"

using namespace testing_support;

namespace
{
// FNV-1a over the bits of every output sample, both channels.
std::uint64_t hashOf (const Stereo& out)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    // The left channel is hashed in full before the right; interleaving them would give another
    // hash for the same audio.
    for (const auto* channel : { &out.left, &out.right })
    {
        for (const float v : *channel)
        {
            std::uint32_t bits;
            // Copying the bits keeps differences that a float comparison hides, such as 0.0
            // against -0.0.
            std::memcpy (&bits, &v, sizeof bits);
            for (int k = 0; k < 4; ++k)
            {
                // Shifting takes the lowest byte first on any machine, so the hash doesn't depend
                // on how memory orders the bytes.
                h ^= (bits >> (8 * k)) & 0xffu;
                h *= 0x100000001b3ull;
            }
        }
    }
    return h;
}

// Edits made between host blocks, by block number.
using Edits = std::function<void (MultibandFXProcessor&, int block)>;

// Both channels get their own seed, so a mix-up of left and right changes the hash. Audio goes
// through in host-sized pieces, with the edits for block k made before that block is processed.
Stereo renderWithEdits (double rate, int hostBlock, int blocks, const Edits& edits)
{
    auto p = makePrepared (rate, hostBlock);
    const auto left = noise (hostBlock * blocks, 0.4f, 11);
    const auto right = noise (hostBlock * blocks, 0.4f, 12);

    // Starts as a copy of the input only to get its size; the loop overwrites every sample, since
    // the blocks cover the length exactly.
    Stereo out { left, right };
    juce::AudioBuffer<float> buffer (2, hostBlock);
    juce::MidiBuffer midi;
    for (int k = 0; k < blocks; ++k)
    {
        // Runs on the rendering thread, so an edit at k == 20 with 100-sample blocks takes effect
        // from sample 2000 at the earliest.
        edits (*p, k);
        const auto at = (size_t) (k * hostBlock);
        buffer.copyFrom (0, 0, left.data() + at, hostBlock);
        buffer.copyFrom (1, 0, right.data() + at, hostBlock);
        p->processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + hostBlock, out.left.begin() + (long) at);
        std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + hostBlock, out.right.begin() + (long) at);
    }
    return out;
}
} // namespace

// The default path skips work that changes no sample (settled glides and filter coefficients,
// empty slots, bands and stages at rest). These renders were captured before those shortcuts
// existed; the output must not change by a single bit. Host blocks of 100 samples make sub-blocks
// of 64 and 36.
TEST (IdlePathNull, OutputEqualsThePathWithoutShortcuts)
{
    struct Case
    {
        const char* what;
        double rate;
        Edits edits;
        std::uint64_t expected;
    };

    const Case cases[] {
        { "default, untouched", 48000.0, [] (MultibandFXProcessor&, int) {}, 0x6c11021606f67a63ull },
        { "default at 44.1 kHz", 44100.0, [] (MultibandFXProcessor&, int) {}, 0xefdfeb6c1203b5dbull },
        { "crossover, slope, level, volume, mute and solo moves", 48000.0,
          [] (MultibandFXProcessor& p, int k) {
              if (k == 20) setParam (p, "xoverLM", 200.0f);
              if (k == 90) setParam (p, "xoverMH", 9000.0f);
              if (k == 150) setParam (p, "slopeLM", 6.0f);
              if (k == 200) setParam (p, "bandLevel1", 4.0f);
              if (k == 260) setParam (p, "volume", 5.0f);
              if (k == 330) setParam (p, "bandMute2", 1.0f);
              if (k == 380) setParam (p, "bandSolo0", 1.0f);
              // Solo and mute are lifted before the same block, so the bands come back together.
              if (k == 430) { setParam (p, "bandSolo0", 0.0f); setParam (p, "bandMute2", 0.0f); }
              if (k == 470) setParam (p, "volume", 0.0f);
          },
          0xfba2e45e4d1e5f11ull },
        { "band compressor on, moved, off", 96000.0,
          [] (MultibandFXProcessor& p, int k) {
              if (k == 10) { setParam (p, "bandCompOn0", 1.0f); setParam (p, "bandCompThresh0", -30.0f); }
              if (k == 60) setParam (p, "bandCompMakeup0", 6.0f);
              if (k == 300) setParam (p, "bandCompOn0", 0.0f);
          },
          0x4ed23e9d3e2c6a29ull },
        { "LFOs on the crossover, a band level and the volume, then taken off", 48000.0,
          [] (MultibandFXProcessor& p, int k) {
              if (k == 5) { p.modulation().toggleAssignment ("xoverLM", 1); p.modulation().toggleAssignment ("bandLevel2", 2); p.modulation().toggleAssignment ("volume", 3); }
              if (k == 6) setParam (p, "lfoRate0", 0.6f);
              // The LFO numbers must match those of block 5: toggling the same number detaches,
              // while another number would move the attachment and leave modulation running.
              if (k == 300) { p.modulation().toggleAssignment ("xoverLM", 1); p.modulation().toggleAssignment ("bandLevel2", 2); p.modulation().toggleAssignment ("volume", 3); }
          },
          0xd7d9f36515a044c0ull },
        { "an effect comes and goes", 48000.0,
          [] (MultibandFXProcessor& p, int k) {
              const auto id = [] (const char* prefix, int b, int s) { return MultibandFXProcessor::fxParamId (prefix, b, s); };
              if (k == 30)
              {
                  p.slotEditing().setFxType (1, 2, fxWavefolder);
                  setParam (p, id ("wfGain", 1, 2), 7.0f);
                  setParam (p, id ("wfMix", 1, 2), 10.0f);
              }
              if (k == 200)
              {
                  p.slotEditing().setFxType (0, 0, fxSaturation);
                  setParam (p, id ("satDrive", 0, 0), 6.0f);
                  setParam (p, id ("satMix", 0, 0), 10.0f);
              }
              // Both slots are emptied again, so the last 190 blocks cover the return to a chain
              // without effects.
              if (k == 350) { p.slotEditing().setFxType (1, 2, fxNone); p.slotEditing().setFxType (0, 0, fxNone); }
          },
          0x53ee26eb6d44ee68ull },
    };

    for (const auto& c : cases)
    {
        // 540 blocks of 100 samples make 54000 per channel. The last edit in the table comes at
        // block 470, which leaves 7000 samples for its effect to reach the hash.
        const auto h = hashOf (renderWithEdits (c.rate, 100, 540, c.edits));
        EXPECT_EQ (h, c.expected) << c.what << ": 0x" << std::hex << h;
    }
}
