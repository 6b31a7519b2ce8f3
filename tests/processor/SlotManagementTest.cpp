/*
 * Checks what editing a slot does to its type, its parameter values, its LFO attachments and the
 * calls the host receives. The helpers read a whole slot as one ordered vector, so a test can take
 * it before an edit and compare it afterwards, while ProcessorTestSeam shows the audio side, such
 * as active flags and the number of running modulations. Tests that count host calls create the
 * listener after the setup, so that it hears just the edit. The last test runs the same kinds of
 * edit against a thread that plays blocks and counts the silent ones.
 */
#include <atomic>
#include <chrono>
#include <thread>

#include <time.h>

#include "StateSupport.h"
#include "processor/ProcessorTestSeam.h"

using namespace testing_support;

namespace
{
int typeOf (MultibandFXProcessor& p, int band, int slot) { return p.slotEditing().fxType (band, slot); }

// The tables alone fix the order: head rows, then the rows of voice 0, of voice 1 and so on, then
// tail rows. Equal indices therefore mean the same parameter in two different slots, which lets
// the swap test compare one slot's values with another's. A voice suffix follows the slot number,
// as in "dblGain0_1v2".
std::vector<juce::String> slotIds (int band, int slot)
{
    std::vector<juce::String> ids;
    for (const auto& row : params::slotHeadRows)
        ids.push_back (MultibandFXProcessor::fxParamId (row.prefix, band, slot));
    for (int v = 0; v < params::numVoices; ++v)
        for (const auto& row : params::slotVoiceRows)
            ids.push_back (MultibandFXProcessor::fxParamId (row.prefix, band, slot) + "v" + juce::String (v));
    for (const auto& row : params::slotTailRows)
        ids.push_back (MultibandFXProcessor::fxParamId (row.prefix, band, slot));
    return ids;
}

// A distinct in-range value for every parameter of a slot, so that any mix-up shows.
void fillSlot (MultibandFXProcessor& p, int band, int slot, float offset)
{
    int i = 0;
    for (const auto& id : slotIds (band, slot))
    {
        auto* param = p.parameters().getParameter (id);
        // The values are normalised, so fmod wraps them below 1: index 62 with offset 0.2 gives
        // 0.806 + 0.2 = 1.006, sent as 0.006. The offset must not be negative, as fmod keeps the
        // sign.
        param->setValueNotifyingHost (std::fmod (0.013f * (float) i++ + offset, 1.0f));
    }
}

std::vector<float> slotValues (MultibandFXProcessor& p, int band, int slot)
{
    std::vector<float> values;
    for (const auto& id : slotIds (band, slot))
        values.push_back (getParam (p, id));
    return values;
}

// Tail energy of a band 1 delay after a burst: shows whether the slot's history was cleared.
double delayTailDb (MultibandFXProcessor& p, bool retypeBeforeTail)
{
    // The caller must already have put a delay into slot 0 of band 1; these values have no effect
    // to act on otherwise.
    setParam (p, "dlyTime1_0", 3.0f);
    setParam (p, "dlyFb1_0", 8.0f);
    setParam (p, "dlyMix1_0", 10.0f);
    render (p, sine (1000.0f, 48000.0f, 24000, 0.5f));
    if (retypeBeforeTail)
        p.slotEditing().setFxType (1, 0, fxDelay);
    // Half a second of silence at 48 kHz: what sounds now comes from memory that the burst filled.
    const auto tail = render (p, std::vector<float> (24000, 0.0f));
    return toDb (rms (tail.left));
}
} // namespace

TEST (SlotManagement, SetFxTypeClearsStateAndTheSlotsAttachmentsOnly)
{
    auto p = makePrepared();
    p->slotEditing().setFxType (1, 0, fxDelay);
    const double kept = delayTailDb (*p, false);

    // Same type again: the echoes in the delay's history are gone; what is left is what
    // the band still feeds in after the burst.
    auto q = makePrepared();
    q->slotEditing().setFxType (1, 0, fxDelay);
    // 20 dB less means under a tenth of the RMS level of the run that kept its history.
    EXPECT_LT (delayTailDb (*q, true), kept - 20.0);
    EXPECT_EQ (typeOf (*q, 1, 0), fxDelay);
    EXPECT_TRUE (ProcessorTestSeam::bands (*q)[1].slots[0].active);

    auto r = makePrepared();
    // "wfGain1_2" and "dblPan1_2v0" belong to slot 2 of band 1, the latter through a voice id.
    // "wfGain1_3" belongs to the neighbouring slot and the other four to no slot. Seven are
    // attached, two must go, five remain.
    for (const char* id : { "wfGain1_2", "dblPan1_2v0", "wfGain1_3", "bandLevel1", "lfoRate1", "xoverLM", "volume" })
        r->modulation().toggleAssignment (id, 2);
    r->slotEditing().setFxType (1, 2, fxReverb);
    EXPECT_EQ (r->modulation().getAssignments(), (std::map<juce::String, int> { { "bandLevel1", 2 }, { "lfoRate1", 2 }, { "volume", 2 },
                                                                   { "wfGain1_3", 2 }, { "xoverLM", 2 } }));
    EXPECT_EQ (ProcessorTestSeam::numMods (*r).load(), 5);
}

TEST (SlotManagement, EmptyingKeepsValuesAndOnlyKnownTypesAreStored)
{
    auto p = makePrepared();
    p->slotEditing().setFxType (0, 1, fxChorus);
    fillSlot (*p, 0, 1, 0.2f);
    // Read back rather than computed, because a stepped parameter stores a rounded value and not
    // the one fillSlot sent.
    const auto before = slotValues (*p, 0, 1);

    p->slotEditing().setFxType (0, 1, fxNone);
    EXPECT_EQ (typeOf (*p, 0, 1), fxNone);
    EXPECT_FALSE (ProcessorTestSeam::bands (*p)[0].slots[1].active);
    EXPECT_EQ (slotValues (*p, 0, 1), before);
    // A slot owns the parameters of all effect types at once, so a new type must leave them alone
    // as well.
    p->slotEditing().setFxType (0, 1, fxFlanger);
    EXPECT_EQ (slotValues (*p, 0, 1), before);

    // The slot holds a flanger when -1 arrives, so the first pass shows that an unknown type
    // empties the slot instead of being ignored. numFxTypes is the first number past the valid
    // ones.
    for (const int bad : { -1, numFxTypes, 1000 })
    {
        p->slotEditing().setFxType (0, 1, bad);
        EXPECT_EQ (typeOf (*p, 0, 1), fxNone) << bad;
    }

    // Positions outside the grid are no slot: nothing happens.
    const auto state = saveText (*p);
    // Each call is just outside the grid of 3 bands by 5 slots. The swap also names one valid
    // slot, which has to stay as it is.
    p->slotEditing().setFxType (3, 0, fxDelay);
    p->slotEditing().setFxType (0, -1, fxDelay);
    p->slotEditing().swapFxSlots (0, 0, 0, 5);
    EXPECT_EQ (saveText (*p), state);
}

TEST (SlotManagement, SwapMovesTypesValuesAndAttachments)
{
    auto p = makePrepared();
    p->slotEditing().setFxType (0, 1, fxDoubler);
    fillSlot (*p, 0, 1, 0.1f);
    // This slot is empty, yet its parameters exist and must travel the other way in the swap.
    fillSlot (*p, 2, 3, 0.6f);
    const auto valuesA = slotValues (*p, 0, 1);
    const auto valuesB = slotValues (*p, 2, 3);
    const float voiceGain = getParam (*p, "dblGain0_1v2");

    p->modulation().toggleAssignment ("dblMix0_1", 4);
    p->modulation().toggleAssignment ("dblGain0_1v3", 1);
    p->modulation().toggleAssignment ("wfGain2_3", 6);
    // wfGain is now attached in both slots, to LFO 6 in one and LFO 2 in the other. Renaming the
    // entries one after the other in the same map would let the first overwrite the second.
    p->modulation().toggleAssignment ("wfGain0_1", 2);
    p->modulation().toggleAssignment ("bandLevel0", 3);

    HostListener host (*p);
    p->slotEditing().swapFxSlots (0, 1, 2, 3);

    EXPECT_EQ (typeOf (*p, 0, 1), fxNone);
    EXPECT_EQ (typeOf (*p, 2, 3), fxDoubler);
    EXPECT_TRUE (ProcessorTestSeam::bands (*p)[2].slots[3].active);
    EXPECT_FALSE (ProcessorTestSeam::bands (*p)[0].slots[1].active);
    EXPECT_EQ (getParam (*p, "dblGain2_3v2"), voiceGain);
    EXPECT_EQ (slotValues (*p, 2, 3), valuesA);
    EXPECT_EQ (slotValues (*p, 0, 1), valuesB);
    EXPECT_EQ (p->modulation().getAssignments(), (std::map<juce::String, int> { { "bandLevel0", 3 }, { "dblGain2_3v3", 1 }, { "dblMix2_3", 4 },
                                                                   { "wfGain0_1", 6 }, { "wfGain2_3", 2 } }));
    EXPECT_EQ (ProcessorTestSeam::numMods (*p).load(), 5);
    // One change for each parameter of both slots. A gesture would tell the host that a user is
    // holding a control.
    EXPECT_EQ (host.changes, 2 * params::paramsPerSlot);
    EXPECT_EQ (host.gestures, 0);
    // The table belongs to positions: values move between slots, but this entry must still point
    // at the parameter named for band 2, slot 3.
    EXPECT_EQ (ProcessorTestSeam::slotRefs (*p)[2][3][params::refIndex ("dblMix")].raw, p->parameters().getRawParameterValue ("dblMix2_3"));
    expectValidAndAudible (*p, "after swap");
}

TEST (SlotManagement, SwapWithItselfChangesNothingButStillNotifies)
{
    auto p = makePrepared();
    p->slotEditing().setFxType (1, 2, fxPhaser);
    fillSlot (*p, 1, 2, 0.3f);
    p->modulation().toggleAssignment ("phsRate1_2", 5);
    const auto state = saveText (*p);

    HostListener host (*p);
    p->slotEditing().swapFxSlots (1, 2, 1, 2);
    EXPECT_EQ (saveText (*p), state);
    // Both sides of the swap are the same slot, so the count of a real swap means two changes for
    // each of its parameters.
    EXPECT_EQ (host.changes, 2 * params::paramsPerSlot);
    EXPECT_EQ (host.gestures, 0);
}

TEST (SlotManagement, ResetReturnsEverythingToDefaultsButLeavesPages)
{
    auto p = makePrepared();
    // Twelve slots get the types 1 to 12: b = 2, s = 3 gives 1 + 11 % 17 = 12. Slot 4 of each band
    // stays empty.
    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 4; ++s)
            p->slotEditing().setFxType (b, s, 1 + (b * 4 + s) % 17);
    fillSlot (*p, 2, 1, 0.4f);
    setParam (*p, "volume", -12.0f);
    setParam (*p, "lfoUni2", 1.0f);
    p->modulation().toggleAssignment ("xoverMH", 6);
    p->modulation().toggleAssignment ("granMix2_1", 2);
    p->modulation().setLfoPage (1, 1);
    p->parameters().state.setProperty ("presetName", "patches/kyoto", nullptr);

    HostListener host (*p);
    p->stateAccess().resetAllParams();

    for (auto* param : p->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        EXPECT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->getParameterID();
    }
    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 5; ++s)
            EXPECT_EQ (typeOf (*p, b, s), fxNone);
    EXPECT_TRUE (p->modulation().getAssignments().empty());
    EXPECT_EQ (ProcessorTestSeam::numMods (*p).load(), 0);
    // The crossover's LFO number is read separately from the map, so the 6 attached above must be
    // gone here too; 0 means none.
    EXPECT_EQ (p->modulation().xoverLfoMH(), 0);
    EXPECT_EQ (p->modulation().lfoPage (1), 1);
    EXPECT_EQ (p->parameters().state.getProperty ("presetName").toString(), "patches/kyoto");
    // The setup moved one slot's values and two others, yet the whole parameter list is expected:
    // a reset also announces values that already stood at their defaults.
    EXPECT_EQ ((int) host.changedIndices.size(), params::totalParams);
    EXPECT_EQ (host.gestures, 0);
    expectValidAndAudible (*p, "after reset");
}

// Edits of every kind while a host thread plays in real time: none of its blocks is silenced.
// Blocks of 1024 samples let a block wait out an editing thread that a busy machine pauses. A
// block may still meet an edit the system took off the processor for longer than a block waits
// (a quarter of its audio): each silenced block must be matched by such an edit, whose pause is
// the machine's, not the lock's.
TEST (SlotManagement, EditsAndRestoresDuringPlaybackSilenceNoBlock)
{
    constexpr int blockSize = 1024;
    constexpr double rate = 48000.0;
    // 0.25 * 1024 / 48000 is about 5.3 ms, out of the 21.3 ms a block lasts.
    constexpr double blockWaitSeconds = 0.25 * blockSize / rate;
    auto p = makePrepared (rate, blockSize);

    // Saved states whose slot types are shifted by 4 from one to the next. Variant 0 gives band 0
    // the types 0 to 4, so restoring it also has to move slot 4's effect into the empty slot 0.
    std::vector<std::string> documents;
    for (int variant = 0; variant < 3; ++variant)
    {
        auto source = makePrepared (rate, blockSize);
        for (int b = 0; b < 3; ++b)
            for (int s = 0; s < 5; ++s)
                source->slotEditing().setFxType (b, s, (b * 5 + s + variant * 4) % numFxTypes);
        source->modulation().toggleAssignment (MultibandFXProcessor::fxParamId ("wfMix", variant, 1), variant + 1);
        documents.push_back (saveText (*source));
    }

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    // The thread uses the processor and the counters by reference, so it must be joined before
    // they are destroyed.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto in = noise (blockSize, 0.3f, 3);
        // Paced like a host: one block per block of audio.
        const auto period = std::chrono::duration<double> (blockSize / rate);
        auto next = std::chrono::steady_clock::now();
        while (running.load())
        {
            // processBlock works in place, so the input has to be written again for each block.
            buffer.copyFrom (0, 0, in.data(), blockSize);
            buffer.copyFrom (1, 0, in.data(), blockSize);
            p->processBlock (buffer, midi);
            ++blocks;
            // Stepping from the last target instead of from the present moment keeps small delays
            // from adding up.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (period);
            std::this_thread::sleep_until (next);
            if (std::chrono::steady_clock::now() > next + std::chrono::milliseconds (50))
                next = std::chrono::steady_clock::now();   // a stalled machine: no catching up in a burst
        }
    });

    // CPU time stands still while a thread is not running, so wall time minus CPU time gives how
    // long an edit was held up.
    const auto threadSeconds = [] {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    };
    const auto wallSeconds = [] { return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count(); };

    const auto makeEdit = [&] (int edit) {
        // As 6 is a multiple of 3, each kind of edit meets a fixed band: kinds 0 and 3 band 0, 1
        // and 4 band 1, 2 and 5 band 2. Edit 13, for example, swaps slot 0 of band 1 with slot 2
        // of band 2.
        const int band = edit % 3, slot = (edit / 3) % 4;
        switch (edit % 6)
        {
            case 0: p->slotEditing().setFxType (band, slot, (edit / 6) % numFxTypes); break;
            case 1: p->slotEditing().swapFxSlots (band, slot, (band + 1) % 3, (slot + 2) % 4); break;
            case 2: p->modulation().toggleAssignment (MultibandFXProcessor::fxParamId ("dlyMix", band, slot), 1 + edit % 6); break;
            case 3: restore (*p, documents[(size_t) (edit / 6) % documents.size()]); break;
            case 4: p->slotEditing().setFxType (band, slot, fxNone); break;
            // Edits 5, 65, 125, 185 and 245 reset everything; the other 45 of this kind swap a
            // slot with itself.
            case 5: if (edit % 60 == 5) p->stateAccess().resetAllParams(); else p->slotEditing().swapFxSlots (band, slot, band, slot); break;
        }
    };

    int pausedEdits = 0;
    for (int edit = 0; edit < 300; ++edit)
    {
        const double wallBefore = wallSeconds(), cpuBefore = threadSeconds();
        makeEdit (edit);
        if ((wallSeconds() - wallBefore) - (threadSeconds() - cpuBefore) > blockWaitSeconds)
            ++pausedEdits;
    }

    running = false;
    // Joined before the counters are compared, since a block still being processed could change
    // them.
    audio.join();
    // Without this the test would also pass if the audio thread had not played at all.
    EXPECT_GT (blocks.load(), 0);
    EXPECT_LE (ProcessorTestSeam::silencedBlocks (*p).load(), pausedEdits) << pausedEdits << " edits were paused by the system";
}
