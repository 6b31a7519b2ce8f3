/*
 * Checks that a slot holds memory for its current effect alone, through type changes, swaps,
 * restores, resets and new sample rates, and that this changes neither the sound nor the audio
 * thread's allocations. Ownership is read in two ways, from the slot's own hasBuffersFor and from
 * the capacity of the rings themselves. Single slots are compared sample by sample with a
 * reference slot whose effects are all prepared. Whole processors are edited while a second thread
 * plays audio, and their buffers are inspected only after that thread has been joined.
 */
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "StateSupport.h"
#include "support/AllocationCounter.h"
#include "support/RingComparison.h"
#include "processor/ProcessorTestSeam.h"

using namespace testing_support;

namespace
{
// The effects that own buffers, with the rings each one holds.
std::vector<const std::vector<float>*> ringsOf (const FxSlotDSP& slot, int type)
{
    switch (type)
    {
        case fxReverb:
        {
            // The reverb spreads over seven rings: four combs, two allpasses and the reverse ring.
            // One missing from this list would go unnoticed if it were left allocated.
            const auto& s = slot.effect<ReverbEffect>().schroeder;
            return { &s.comb[0], &s.comb[1], &s.comb[2], &s.comb[3], &s.allpass[0], &s.allpass[1], &s.reverseRing };
        }
        case fxChorus:      return { &slot.effect<ChorusEffect>().ringL, &slot.effect<ChorusEffect>().ringR };
        case fxDelay:       return { &slot.effect<DelayEffect>().engine.ringL, &slot.effect<DelayEffect>().engine.ringR };
        case fxDoubler:     return { &slot.effect<DoublerEffect>().dblRing };
        case fxHarmonizer:  return { &slot.effect<HarmonizerEffect>().harmonizer.ringL, &slot.effect<HarmonizerEffect>().harmonizer.ringR };
        case fxStutter:     return { &slot.effect<StutterEffect>().stutterL.ring, &slot.effect<StutterEffect>().stutterR.ring };
        case fxSampleDelay: return { &slot.effect<SampleDelayEffect>().engine.ringL, &slot.effect<SampleDelayEffect>().engine.ringR };
        case fxFlanger:     return { &slot.effect<FlangerEffect>().flangerL.ring, &slot.effect<FlangerEffect>().flangerR.ring };
        case fxGranular:    return { &slot.effect<GranularEffect>().granularL.ring, &slot.effect<GranularEffect>().granularR.ring };
        // Effects without rings end up here, and so does the convolution, whose floatsHeld is
        // therefore 0 even when it is prepared.
        default:            return {};
    }
}

// A new effect that owns buffers has to be added here and in ringsOf, or the ownership checks pass
// over it. The concurrency test also picks its effects from this list by index.
constexpr int buffered[] { fxReverb, fxChorus, fxDelay, fxDoubler, fxHarmonizer, fxStutter,
                           fxSampleDelay, fxFlanger, fxGranular, fxConvolution };

size_t floatsHeld (const FxSlotDSP& slot, int type)
{
    size_t n = 0;
    for (const auto* ring : ringsOf (slot, type))
        n += ring->capacity();
    // Capacity is counted rather than size, because a vector that was merely cleared has size 0
    // and still keeps its memory.
    return n;
}

// A slot holds the buffers of its own effect and of no other; the convolution's engine likewise.
void expectOnlyHeldBuffers (const FxSlotDSP& slot, bool prepared, const std::string& what)
{
    const int held = slot.getType();
    for (const int type : buffered)
    {
        // Before preparation nothing is expected, not even for the held type. Afterwards exactly
        // the held type is, and if that type owns no buffers, all ten entries must be empty.
        const bool expected = prepared && type == held;
        EXPECT_EQ (slot.hasBuffersFor (type), expected) << what << ", holding " << held << ", effect " << type;
        // The convolution keeps its memory in an engine outside ringsOf, so hasBuffersFor is the
        // one check made on it.
        if (type != fxConvolution)
        {
            EXPECT_EQ (floatsHeld (slot, type) > 0, expected) << what << ", holding " << held << ", effect " << type;
        }
    }
}

void expectOnlyHeldBuffers (MultibandFXProcessor& p, const std::string& what, bool prepared = true)
{
    // All five slots are inspected, although the edits in these tests touch slots 0 to 3. The
    // fifth must obey the same rule.
    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 5; ++s)
            expectOnlyHeldBuffers (ProcessorTestSeam::bands (p)[(size_t) b].slots[s], prepared,
                                   what + ", band " + std::to_string (b) + " slot " + std::to_string (s));
}

// Settings that make each effect audible and reach into its rings.
FxParams audible (int type)
{
    // One set of values serves all types, because the slot plays the effect named by type. Mixes
    // and feedbacks are raised so that a difference in ring contents reaches the output instead of
    // vanishing under a dry signal.
    FxParams p;
    p.type = type;
    p.wfGain = 0.8f;
    p.rvMix = 0.8f; p.rvLen = 8.0f; p.rvMod = 1.0f;
    p.chDetune = 24.0f; p.chMix = 1.0f;
    p.satDrive = 0.8f;
    p.dlyTime = 1.0f; p.dlyFb = 0.7f; p.dlyMod = 1.0f; p.dlyMix = 1.0f;
    p.digRate = 0.7f; p.digBits = 0.7f; p.digMix = 1.0f;
    p.dblGain = { 10.0f, 8.0f, 6.0f, 4.0f }; p.dblDet = { 0.0f, 3.0f, 7.0f, 10.0f }; p.dblMix = 10.0f;
    p.harm.harmInterval = 19.0f; p.harm.harmMix = 10.0f;
    p.stu.stuSync = false; p.stu.stuRate = 8.0f; p.stu.stuMix = 10.0f; p.stu.stuPattern = 3;
    p.panMix = 10.0f; p.panDepth = 10.0f;
    p.compThresh = 2.0f; p.compRatio = 10.0f;
    p.sdelayL = 3.0f; p.sdelayR = 10.0f; p.sdelayMix = 10.0f;
    p.flng.flngDepth = 10.0f; p.flng.flngFeedback = 8.0f; p.flng.flngMix = 10.0f;
    p.phs.phsMix = 10.0f;
    p.gran.granSize = 3.0f; p.gran.granScatter = 8.0f; p.gran.granMix = 10.0f; p.gran.granPitch = 31.0f;
    p.envAttack = 3.0f; p.envMix = 10.0f;
    return p;
}

// A slot as it was when every effect kept its buffers side by side: each effect is prepared
// at every preparation, whatever the slot holds.
void prepareEveryEffect (FxSlotDSP& slot, float rate)
{
    // The effects are prepared directly, past the slot's own prepare, which would build only the
    // held one. An effect that gains buffers needs a line here too, or the reference has no rings
    // for it.
    slot.effect<ReverbEffect>().prepare (rate);
    slot.effect<ChorusEffect>().prepare (rate);
    slot.effect<DelayEffect>().prepare (rate);
    slot.effect<DoublerEffect>().prepare (rate);
    slot.effect<HarmonizerEffect>().prepare (rate);
    slot.effect<StutterEffect>().prepare (rate);
    slot.effect<SampleDelayEffect>().prepare (rate);
    slot.effect<GranularEffect>().prepare (rate);
    slot.effect<FlangerEffect>().prepare (rate);
}

// The reverb's three modes use different rings, so the render walks through all of them.
FxParams paramsAt (int type, int i, float rate)
{
    auto p = audible (type);
    // Each mode lasts 0.15 s. At 48 kHz that is 7200 samples: mode 0 up to sample 7199, mode 1 up
    // to 14399, mode 2 up to 21599, then mode 0 again. A half-second render passes through all
    // three, while the 0.1 s one stays in mode 0. The lower bound of 1 keeps the division valid at
    // tiny rates.
    p.rvMode = (i / std::max (1, (int) (0.15f * rate))) % 3;
    return p;
}

// Index of the first sample (of either channel) where the two slots differ, or -1.
long firstDifference (FxSlotDSP& a, FxSlotDSP& b, int type, float rate, float seconds, std::uint32_t seed)
{
    const int n = (int) (seconds * rate);
    // The right channel takes the next seed, so callers step theirs by two (3, 5, 7, 9) and no
    // render repeats the noise of another.
    const auto left = burstyNoise (n, rate, seed);
    const auto right = burstyNoise (n, rate, seed + 1);
    for (int i = 0; i < n; ++i)
    {
        const auto p = paramsAt (type, i, rate);
        // Both slots advance together on the same input and settings, so any difference comes from
        // what their buffers held or how long they were. After a mismatch both stop partway and
        // their states are no longer matched for a later comparison.
        const auto x = a.process (left[(size_t) i], right[(size_t) i], rate, p, 120.0);
        const auto y = b.process (left[(size_t) i], right[(size_t) i], rate, p, 120.0);
        if (! sameBits (x.left, y.left) || ! sameBits (x.right, y.right))
            return i;
    }
    return -1;
}

// A type change as the slot edits make it.
void changeType (FxSlotDSP& slot, int type)
{
    // The order matters. The new buffers are built before setType, so the slot never names an
    // effect whose rings are missing, and the old ones are released last, once the type no longer
    // refers to them.
    slot.prepareBuffersFor (type);
    slot.setType (type);
    slot.reset();
    slot.releaseUnusedBuffers();
}
} // namespace

TEST (SlotBuffers, OnlyTheHeldEffectOwnsBuffersSizedAtThePreparedRate)
{
    for (const float rate : ringTestRates)
    {
        for (int type = fxNone; type < numFxTypes; ++type)
        {
            SCOPED_TRACE (::testing::Message() << rate << " Hz, type " << type);
            FxSlotDSP slot;
            slot.setType (type);
            slot.prepare (rate, 512);
            expectOnlyHeldBuffers (slot, true, "prepared");

            // As long as the effect prepared on its own at that rate: what it needs, no more.
            FxSlotDSP alone;
            prepareEveryEffect (alone, rate);
            // For types without rings both sides are 0. For the others an equal capacity shows
            // that the slot did not reserve more than the effect asks for by itself.
            EXPECT_EQ (floatsHeld (slot, type), floatsHeld (alone, type));
        }
    }

    // Unprepared, a type change builds nothing: the rate is not known yet.
    FxSlotDSP slot;
    // The type is chosen while the rate is unknown, so it must be remembered: the later prepare
    // has to build the delay's buffers from it.
    changeType (slot, fxDelay);
    expectOnlyHeldBuffers (slot, false, "unprepared");
    slot.prepare (48000.0f, 512);
    expectOnlyHeldBuffers (slot, true, "prepared after the change");
}

TEST (SlotBuffers, EveryEffectSoundsAsWithEveryBufferSideBySide)
{
    for (size_t r = 0; r < std::size (ringTestRates); ++r)
    {
        const float rate = ringTestRates[r];
        // The index wraps, so the last rate is followed by the first and each rate is prepared
        // both as a starting rate and as a second one.
        const float nextRate = ringTestRates[(r + 1) % std::size (ringTestRates)];

        for (int type = fxWavefolder; type < numFxTypes; ++type)
        {
            if (type == fxConvolution)
                continue;   // a block stage of the processor, with tests of its own

            SCOPED_TRACE (::testing::Message() << rate << " Hz, type " << type);
            // The detour must be a different effect that owns rings, so that going there frees the
            // buffers under test. Granular serves for the rest, and reverb stands in when granular
            // itself is tested.
            const int other = type == fxGranular ? fxReverb : fxGranular;

            FxSlotDSP reference, slot;
            for (auto* s : { &reference, &slot })
            {
                // Both slots get the same harmonizer window before they are prepared, as a
                // different window in either would show up as a difference in sound.
                s->effect<HarmonizerEffect>().setWindowMs (80.0f);
                s->reset();
            }
            prepareEveryEffect (reference, rate);
            slot.prepare (rate, 512);

            // The reference changes type without touching its buffers. Both sides are reset as
            // part of the change, so the comparison starts from cleared state in each.
            reference.setType (type);
            reference.reset();
            changeType (slot, type);
            EXPECT_EQ (firstDifference (reference, slot, type, rate, 0.5f, 3), -1) << "after the first change";

            // Away and back: the effect's buffers were freed meanwhile and are built again.
            reference.setType (other);
            // Without this reset the reference would still hold audio from its earlier run, while
            // the other slot starts on newly built rings.
            reference.reset();
            changeType (slot, other);
            EXPECT_EQ (firstDifference (reference, slot, other, rate, 0.1f, 5), -1) << "while away";
            reference.setType (type);
            reference.reset();
            // This is where stale or wrongly sized rings would show, since the effect has been
            // freed once and must again match a reference that never let go of its own.
            changeType (slot, type);
            EXPECT_EQ (firstDifference (reference, slot, type, rate, 0.5f, 7), -1) << "after coming back";

            // A host preparing again at another rate.
            reference.reset();
            prepareEveryEffect (reference, nextRate);
            // The slot keeps its type through the new preparation, so prepare alone must resize
            // the rings, with no type change to help it.
            slot.reset();
            slot.prepare (nextRate, 512);
            EXPECT_EQ (firstDifference (reference, slot, type, nextRate, 0.5f, 9), -1) << "at " << nextRate << " Hz";
            expectOnlyHeldBuffers (slot, true, "prepared again");
        }
    }
}

TEST (SlotBuffers, BuffersFollowEverySlotEdit)
{
    auto p = makePrepared (48000.0);
    expectOnlyHeldBuffers (*p, "default");

    const int types[] { fxReverb, fxGranular, fxDelay, fxConvolution, fxHarmonizer };
    // Types follow (b + s) % 5. Band 0 gets reverb, granular, delay and convolution, and each
    // later band starts one entry further on.
    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 4; ++s)
            p->slotEditing().setFxType (b, s, types[(b + s) % 5]);
    expectOnlyHeldBuffers (*p, "after type changes");

    // Each of these swaps trades a convolution for an effect with rings: reverb in the first, the
    // harmonizer in the other two. The second stays within band 1 and the others cross bands, so
    // the engine and the rings both have to follow their slots.
    p->slotEditing().swapFxSlots (0, 0, 2, 1);
    p->slotEditing().swapFxSlots (1, 2, 1, 3);
    p->slotEditing().swapFxSlots (0, 3, 2, 2);
    expectOnlyHeldBuffers (*p, "after swaps");

    p->prepareToPlay (96000.0, 256);
    expectOnlyHeldBuffers (*p, "prepared again at 96 kHz");

    const auto saved = saveText (*p);
    auto q = std::make_unique<MultibandFXProcessor>();
    // The document sets the types before any rate is known, so the restore must allocate nothing.
    // The preparation below then builds what those types need.
    restore (*q, saved);
    expectOnlyHeldBuffers (*q, "restored before preparing", false);
    q->prepareToPlay (44100.0, 512);
    expectOnlyHeldBuffers (*q, "restored, then prepared");
    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 5; ++s)
            EXPECT_EQ (q->slotEditing().fxType (b, s), p->slotEditing().fxType (b, s));

    // A fresh processor's document replaces a full one here, so the restore has to free buffers as
    // well as build them.
    restore (*p, saveText (*makePrepared()));
    expectOnlyHeldBuffers (*p, "restored to an empty state");

    // The slot gets an effect with rings first, so that the reset has something to release.
    p->slotEditing().setFxType (1, 1, fxStutter);
    p->stateAccess().resetAllParams();
    expectOnlyHeldBuffers (*p, "after a reset of everything");
}

TEST (SlotBuffers, TypeChangesAllocateNothingOnTheAudioThread)
{
    auto p = makePrepared (48000.0, 256);
    // The six LFOs land on six different slots, for instance LFO 1 on band 1 slot 1 and LFO 4 on
    // band 1 slot 0, so modulation is at work while the types change.
    for (int lfo = 1; lfo <= 6; ++lfo)
        p->modulation().toggleAssignment (MultibandFXProcessor::fxParamId ("wfMix", lfo % 3, lfo % 4), lfo);

    std::atomic<bool> editing { true };
    std::atomic<size_t> audioAllocations { 0 };
    std::atomic<int> blocksWhileEditing { 0 };
    std::atomic<bool> nonFinite { false };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        const auto in = noise (256, 0.3f);
        // Opened after the buffer, the MIDI buffer and the noise have been allocated, so that the
        // count covers the playing loop and not its setup.
        AllocationScope scope;
        while (editing.load())
        {
            // processBlock overwrites the buffer, so the input is copied in again for each block;
            // otherwise the output would be fed back through the effects.
            buffer.copyFrom (0, 0, in.data(), 256);
            buffer.copyFrom (1, 0, in.data(), 256);
            p->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        nonFinite = true;
            ++blocksWhileEditing;
        }
        // Stored once the loop has ended, so the value is final only after the join below.
        audioAllocations = scope.count();
    });

    // Edits start once audio runs, and end only after more blocks have played.
    const auto waitForBlocks = [&] (int count) {
        // The deadline keeps a stalled audio thread from hanging the run. The wait then just ends,
        // and the block count checked at the end shows whether audio moved on.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (2);
        while (blocksWhileEditing.load() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    };
    waitForBlocks (1);
    // Read after the first block, so the later comparison proves that audio played during the
    // edits and not merely before them.
    const int blocksBefore = blocksWhileEditing.load();

    for (int round = 0; round < 3; ++round)
    {
        for (int type = fxNone; type < numFxTypes; ++type)
            for (int b = 0; b < 3; ++b)
                for (int s = 0; s < 4; ++s)
                    p->slotEditing().setFxType (b, s, (type + b + s + round) % numFxTypes);

        p->slotEditing().swapFxSlots (0, 0, 1, 0);
        p->slotEditing().swapFxSlots (2, 3, 0, 1);
        p->slotEditing().swapFxSlots (1, 2, 1, 1);
    }
    // Restoring the processor's own document sends the whole state through the restore path while
    // audio is still running.
    restore (*p, saveText (*p));
    // Counted from the current block, so that the result of the last edit is played before the
    // thread is told to stop.
    waitForBlocks (blocksWhileEditing.load() + 4);

    editing = false;
    // The join has to come before the checks: it makes the allocation count final and leaves the
    // slots free to be inspected without a second thread.
    audio.join();

    EXPECT_GT (blocksWhileEditing.load(), blocksBefore);
    EXPECT_EQ (audioAllocations.load(), 0u);
    EXPECT_FALSE (nonFinite.load());
    expectOnlyHeldBuffers (*p, "after the edits");
}

// A host may restore on its own thread while the editor edits slots on the message thread and
// parameters change on a third, all while audio plays. Every block stays finite, every slot
// ends up with the buffers of its own effect and no other, and the restore made after the
// other two threads are done leaves exactly its document.
TEST (SlotBuffers, RestoresEditsAndParameterChangesFromThreeThreadsWhileAudioPlays)
{
    constexpr int blockSize = 256;
    auto p = makePrepared (48000.0, blockSize);

    // Two documents giving every shown slot a different effect that owns buffers.
    std::string documents[2];
    for (int d = 0; d < 2; ++d)
    {
        auto source = makePrepared (48000.0, blockSize);
        // Twelve slots take consecutive entries of the ten in the list, and the second document
        // starts five further on. Band 0 slot 0 holds the reverb in one and the stutter in the
        // other, so alternating restores replace the effect in each of these slots.
        for (int b = 0; b < 3; ++b)
            for (int s = 0; s < 4; ++s)
                source->slotEditing().setFxType (b, s, buffered[(size_t) (b * 4 + s + d * 5) % std::size (buffered)]);
        // A knob and a modulation route differ as well, so the final text comparison covers more
        // than the effect types.
        setParam (*source, MultibandFXProcessor::fxParamId ("dlyFb", d, 1), 6.0f + (float) d);
        source->modulation().toggleAssignment (MultibandFXProcessor::fxParamId ("rvMix", d, 0), d + 1);
        documents[d] = saveText (*source);
    }
    // If both documents were equal, the check at the end could not tell which restore came last.
    ASSERT_NE (documents[0], documents[1]);

    std::atomic<bool> playing { true }, nonFinite { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto in = noise (blockSize, 0.3f, 5);
        while (playing.load())
        {
            buffer.copyFrom (0, 0, in.data(), blockSize);
            buffer.copyFrom (1, 0, in.data(), blockSize);
            p->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        nonFinite = true;
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // One deadline is shared by all waits here, so together they cannot hold the test for more
    // than five minutes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (5);
    const auto waitUntil = [&] (auto&& condition) {
        while (! condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    };
    waitUntil ([&] { return blocks.load() > 0; });
    const int blocksBefore = blocks.load();

    // The message and parameter threads each take one off as their last act, so zero means that
    // neither will change the processor again.
    std::atomic<int> othersRunning { 2 };
    std::thread host ([&] {
        for (int i = 0; i < 16; ++i)
            restore (*p, documents[i % 2]);
        // Without this wait a late edit could land after the final restore, and the saved text
        // would differ from the document by chance.
        waitUntil ([&] { return othersRunning.load() == 0; });
        restore (*p, documents[1]);
    });

    std::thread message ([&] {
        for (int edit = 0; edit < 120; ++edit)
        {
            // The band changes with each edit and the slot after every three, so edit 7 falls on
            // band 1, slot 2.
            const int band = edit % 3, slot = (edit / 3) % 4;
            switch (edit % 4)
            {
                case 0: p->slotEditing().setFxType (band, slot, (edit / 4) % numFxTypes); break;
                // The partner is always in the next band and two slots away, so a slot is never
                // swapped with itself. Edit 1 swaps band 1 slot 0 with band 2 slot 2.
                case 1: p->slotEditing().swapFxSlots (band, slot, (band + 1) % 3, (slot + 2) % 4); break;
                case 2: p->slotEditing().setFxType (band, slot, buffered[(size_t) edit % std::size (buffered)]); break;
                // Edits 3, 43 and 83 reset everything; the other edits of this case empty one
                // slot, so buffers are released as well as built.
                case 3: if (edit % 40 == 3) p->stateAccess().resetAllParams(); else p->slotEditing().setFxType (band, slot, fxNone); break;
            }
        }
        --othersRunning;
    });

    std::thread parameters ([&] {
        const char* prefixes[] { "dlyTime", "rvLen", "harmInterval", "granSize", "chDetune", "flngDepth", "stuRate" };
        for (int i = 0; i < 2000; ++i)
        {
            // Seven prefixes, three bands and four slots make 84 IDs. The three indices step so
            // that all of them come up once in 84 iterations, which 2000 iterations repeat more
            // than 23 times. The knobs are written whatever effect the slot holds at that moment.
            const auto id = MultibandFXProcessor::fxParamId (prefixes[i % 7], i % 3, (i / 7) % 4);
            p->parameters().getParameter (id)->setValueNotifyingHost ((float) (i % 11) * 0.1f);
            if (i % 50 == 0)
                p->parameters().getParameter ("bandLevel" + juce::String (i % 3))->setValueNotifyingHost ((float) (i % 7) / 6.0f);
        }
        --othersRunning;
    });

    // All three must have finished before audio stops, so that their last changes are still
    // played.
    host.join();
    message.join();
    parameters.join();
    // Asks for more than four blocks beyond the first reading, the same bound that is checked
    // after the join. If the deadline ends the wait early, that check fails instead of the test
    // hanging.
    waitUntil ([&] { return blocks.load() > blocksBefore + 4; });
    playing = false;
    audio.join();

    EXPECT_GT (blocks.load(), blocksBefore + 4);
    EXPECT_FALSE (nonFinite.load());
    // Text equality covers parameters, types and routes together, so anything left behind by the
    // edits or the earlier restores shows up here.
    EXPECT_EQ (saveText (*p), documents[1]);
    expectOnlyHeldBuffers (*p, "after the three threads");
    // Matching text proves only the stored state, so the processor is also rendered or checked
    // through this helper once no other thread is using it.
    expectValidAndAudible (*p, "after the three threads");
}
