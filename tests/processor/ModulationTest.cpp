/*
 * Checks how LFO attachments are stored, how they bend parameter values, and how the two crossover
 * frequencies follow them. Most tests skip rendering: they put LFO outputs and depths straight
 * into the processor through the test seam, then call the function that reads them, which makes
 * the expected numbers exact. Attachments map a parameter id to an LFO number counted from 1,
 * while the LFO arrays count from 0. Two tests do render, to show what the audio thread applies,
 * and one runs clears against restores on two threads.
 */
#include "ProcessorFixture.h"
#include "processor/ProcessorTestSeam.h"

#include <atomic>
#include <thread>

using namespace testing_support;

namespace
{
// The index counts from 0, so the LFO attached as number 3 is index 2 here.
void setLfo (MultibandFXProcessor& p, int index, float out, float depth)
{
    ProcessorTestSeam::lfos (p).lfoOut[(size_t) index] = out;
    ProcessorTestSeam::lfos (p).lfoDepth[(size_t) index] = depth;
}
} // namespace

TEST (Modulation, ToggleAttachesMovesAndDetaches)
{
    // Never prepared: attachments can be edited before the sample rate is known.
    MultibandFXProcessor p;
    const juce::String id = "wfGain0_1";
    p.modulation().toggleAssignment (id, 3);
    EXPECT_EQ (p.modulation().getAssignments().at (id), 3);
    // Another LFO number replaces the first, as a parameter has one LFO at a time; repeating the
    // number below detaches it.
    p.modulation().toggleAssignment (id, 5);
    EXPECT_EQ (p.modulation().getAssignments().at (id), 5);
    p.modulation().toggleAssignment (id, 5);
    EXPECT_EQ (p.modulation().getAssignments().count (id), 0u);
    EXPECT_EQ (ProcessorTestSeam::numMods (p).load(), 0);

    // An id that names no parameter is ignored rather than stored.
    p.modulation().toggleAssignment ("notAParameter", 2);
    EXPECT_TRUE (p.modulation().getAssignments().empty());

    p.modulation().toggleAssignment ("xoverLM", 2);
    EXPECT_EQ (p.modulation().xoverLfoLM(), 2);
    p.modulation().toggleAssignment ("xoverLM", 2);
    // 0 stands for no LFO, which is why attached numbers start at 1.
    EXPECT_EQ (p.modulation().xoverLfoLM(), 0);
}

TEST (Modulation, ModulatedValueIsLinearInTheRangeWhateverTheSkew)
{
    auto p = makePrepared();
    struct Case { const char* id; float value; int lfo; float out; float depth; float expected; };
    // The shift on the 0..1 scale is out * depth / 2. For volume that is 0.5 * 1 / 2 = 0.25, a
    // quarter of a 42 dB span, so -15 rises by 10.5 to -4.5.
    const Case cases[] = {
        { "volume", -15.0f, 2, 0.5f, 1.0f, -4.5f },          // x = 0.5 + 0.25 on the linear dB scale
        { "wfMix0_0", 10.0f, 0, 1.0f, 1.0f, 10.0f },         // clamped at the range end
        { "wfMix0_0", 10.0f, 0, 1.0f, -1.0f, 5.0f },         // depth -1 moves down by half the range
        { "slopeLM", 3.0f, 4, 1.0f, 0.5f, 3.0f + 7.0f * 0.25f }, // stepped: unrounded
        { "bandMute2", 0.0f, 5, 1.0f, 1.0f, 0.5f },
    };

    for (const auto& c : cases)
    {
        setParam (*p, c.id, c.value);
        ProcessorTestSeam::cacheParamPointers (*p);
        // Replaces the whole set, so the previous case's attachment is gone; the LFO itself is put
        // back to zero at the end of the loop.
        p->modulation().setAssignments ({ { c.id, c.lfo + 1 } });
        setLfo (*p, c.lfo, c.out, c.depth);
        EXPECT_NEAR (ProcessorTestSeam::mv (*p, p->parameters().getRawParameterValue (c.id)), c.expected, 1.0e-4f) << c.id;
        setLfo (*p, c.lfo, 0.0f, 0.0f);
    }

    // The editor's knob display uses the same rule on 0..1 positions.
    EXPECT_FLOAT_EQ (MultibandFXProcessor::modulatedPosition (0.5f, 0.5f, 1.0f), 0.75f);
    // A NaN position must come out as 0 rather than spread into the display.
    EXPECT_EQ (MultibandFXProcessor::modulatedPosition (std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f), 0.0f);
}

TEST (Modulation, UnattachedContinuousReadsTheGlidedValue)
{
    auto p = makePrepared();
    setParam (*p, "wfGain0_0", 10.0f);
    const auto* raw = p->parameters().getRawParameterValue ("wfGain0_0");
    // One step of 64 samples is too short to arrive, so the value read must lie strictly between 0
    // and the new 10. Reading the raw parameter would give 10 and fail.
    ProcessorTestSeam::glide (*p).step (64);
    const float glided = ProcessorTestSeam::mv (*p, raw);
    EXPECT_GT (glided, 0.0f);
    EXPECT_LT (glided, 10.0f);
}

TEST (Modulation, OnlyTheFirst128AttachmentsModulateButAllAreKept)
{
    MultibandFXProcessor p;
    std::map<juce::String, int> many;
    // Collects one attachment more than the limit. The map sorts its keys, so the one left out is
    // the last by id, not the last inserted.
    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 5; ++s)
            for (const auto& row : params::slotTailRows)
                if (many.size() < 129)
                    many[MultibandFXProcessor::fxParamId (row.prefix, b, s)] = 1;
    ASSERT_EQ (many.size(), 129u);
    p.modulation().setAssignments (many);
    EXPECT_EQ (ProcessorTestSeam::numMods (p).load(), 128);
    EXPECT_EQ (p.modulation().getAssignments().size(), 129u);
    const auto* last = p.parameters().getRawParameterValue (many.rbegin()->first);
    for (int i = 0; i < ProcessorTestSeam::numMods (p).load(); ++i)
        EXPECT_NE (ProcessorTestSeam::mods (p)[i].param, last);
}

TEST (Modulation, ClearSlotAssignmentsKeepsOtherSlotsAndGlobals)
{
    MultibandFXProcessor p;
    // The ids probe the matching: one has a suffix after its slot number, one shares the band but
    // not the slot, and others merely contain the digit 1. Two of the seven belong to slot 1_2,
    // leaving five.
    p.modulation().setAssignments ({ { "wfGain1_2", 1 }, { "dblPan1_2v0", 2 }, { "wfGain1_3", 3 }, { "bandLevel1", 4 },
                        { "lfoRate1", 5 }, { "xoverLM", 6 }, { "volume", 1 } });
    p.modulation().clearSlotAssignments (1, 2);
    const auto left = p.modulation().getAssignments();
    EXPECT_EQ (left.size(), 5u);
    EXPECT_EQ (left.count ("wfGain1_2"), 0u);
    EXPECT_EQ (left.count ("dblPan1_2v0"), 0u);
    EXPECT_EQ (left.count ("wfGain1_3"), 1u);
}

// A host may restore on another thread while the editor clears an LFO: the clear takes that
// LFO's attachments away and never puts back what the restore replaced.
TEST (Modulation, ClearingAnLfoNeverUndoesAConcurrentRestore)
{
    MultibandFXProcessor p;
    std::atomic<bool> running { true };
    std::atomic<int> clears { 0 };
    std::thread clearing ([&] {
        while (running.load())
        {
            p.modulation().clearLfoAssignments (1);
            ++clears;
        }
    });

    // Restores go on until thousands of clears have met them (a busy machine may start the
    // clearing thread late).
    int undone = 0;
    juce::String last;
    for (int i = 0; clears.load() < 50000 && i < 20000000; ++i)
    {
        // Alternating ids expose a stale write: if a clear put back the map it had read earlier,
        // the id restored just now would be missing and the previous one present.
        const juce::String restored = i % 2 == 0 ? "wfGain1_2" : "bandLevel1";
        p.modulation().setAssignments ({ { restored, 2 }, { "volume", 1 } });
        last = restored;
        const auto now = p.modulation().getAssignments();
        // Two entries or one are both right, depending on whether a clear has already removed
        // "volume"; the restored id uses LFO 2 and must survive either way.
        undone += now.count (restored) == 1 && now.size() <= 2 ? 0 : 1;
    }
    running = false;
    clearing.join();
    EXPECT_EQ (undone, 0);

    const std::map<juce::String, int> expected { { last, 2 } };
    // The last restore may have come after the thread's last clear, so one more clear makes the
    // outcome certain: only the LFO 2 attachment remains.
    p.modulation().clearLfoAssignments (1);
    EXPECT_EQ (p.modulation().getAssignments(), expected);
}

TEST (CrossoverControl, LogarithmicModulationLimitsAndGap)
{
    struct Case
    {
        float lm, mh;
        int lfoLM, lfoMH;
        float outLM, outMH;
        float expectLM, expectMH;
    };
    // LM moves on a logarithmic scale from 80 to 4000 Hz. From 500, a full push gives u = 0.468 +
    // 0.5 = 0.968, and 80 * 50^0.968 is about 3536. When only LM is modulated it yields to MH,
    // 3000 - 50 = 2950; when both are, MH yields to LM, 2000 + 50 = 2050.
    const Case cases[] = {
        { 500, 3000, 1, 0, 1.0f, 0.0f, 2950.0f, 3000.0f },     // pushed up to 3536, held 50 Hz below MH
        { 500, 18000, 1, 0, 1.0f, 0.0f, 3535.5f, 18000.0f },   // u = ln 6.25 / ln 50 + 0.5
        { 500, 3000, 1, 0, -1.0f, 0.0f, 80.0f, 3000.0f },      // floor
        { 3000, 3000, 0, 2, 0.0f, 1.0f, 3000.0f, 18000.0f },   // ceiling
        { 2000, 1000, 1, 2, 0.0f, 0.0f, 2000.0f, 2050.0f },    // both modulated and crossing
        { 4000, 500, 0, 0, 0.0f, 0.0f, 4000.0f, 500.0f },      // unmodulated: no gap
    };

    for (const auto& c : cases)
    {
        auto p = makePrepared();
        setParam (*p, "xoverLM", c.lm);
        setParam (*p, "xoverMH", c.mh);
        std::map<juce::String, int> a;
        if (c.lfoLM) a["xoverLM"] = c.lfoLM;
        if (c.lfoMH) a["xoverMH"] = c.lfoMH;
        p->modulation().setAssignments (a);
        ProcessorTestSeam::lfos (*p).lfoOut = { c.outLM, c.outMH, 0, 0, 0, 0 };
        ProcessorTestSeam::lfos (*p).lfoDepth = { 1, 1, 0, 0, 0, 0 };
        // Called directly, so it reads exactly the outputs and depths set above.
        ProcessorTestSeam::updateCrossoverTargets (*p);
        EXPECT_NEAR (p->modulation().xoverLiveLM(), c.expectLM, 1.0f) << c.lm << "/" << c.mh;
        EXPECT_NEAR (p->modulation().xoverLiveMH(), c.expectMH, 1.0f) << c.lm << "/" << c.mh;
    }
}

TEST (CrossoverControl, SlopeChangeRetargetsAndLowRatesDoNothing)
{
    auto p = makePrepared();
    setParam (*p, "slopeLM", 7.0f);
    render (*p, sine (100.0f, 48000.0f, 64 * 8, 0.1f));
    EXPECT_EQ (ProcessorTestSeam::appliedSlopeLM (*p), 7);
    EXPECT_EQ (ProcessorTestSeam::crossover (*p)[0].getStages(), 4);

    MultibandFXProcessor unprepared;
    // At this rate the update returns without applying a slope, so the applied value keeps its
    // initial -1.
    ProcessorTestSeam::sampleRate (unprepared) = 0.5;
    ProcessorTestSeam::updateCrossoverTargets (unprepared);
    EXPECT_EQ (ProcessorTestSeam::appliedSlopeLM (unprepared), -1);
}

TEST (CrossoverControl, FrequencyChangeFromAnyThreadOnlyRaisesARequest)
{
    auto p = makePrepared();
    // Lowered by hand first, so that the check below can only see a request raised by the
    // parameter change.
    ProcessorTestSeam::xoverRetarget (*p) = false;
    setParam (*p, "xoverMH", 5000.0f);
    EXPECT_TRUE (ProcessorTestSeam::xoverRetarget (*p).load());
    EXPECT_EQ (p->modulation().xoverLiveMH(), 0.0f);   // filters and live values move only on the audio thread
    // A single 64-sample block is enough to consume the request and publish the new frequency.
    render (*p, sine (100.0f, 48000.0f, 64, 0.1f));
    EXPECT_FALSE (ProcessorTestSeam::xoverRetarget (*p).load());
    EXPECT_NEAR (p->modulation().xoverLiveMH(), 5000.0f, 0.01f);
}
