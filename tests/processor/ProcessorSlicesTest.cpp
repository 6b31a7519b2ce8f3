/*
 * Exercises the processor through its three slices, stateAccess, slotEditing and modulation, and
 * checks that what goes in through one can be read back through it or through the host's own save
 * and restore calls. Each test makes its own prepared processor, so no state passes between tests.
 * Documents are compared as text or parsed by treeOf, and ProcessorTestSeam is used where a slice
 * does not carry the value. The last test runs a host thread against scale writes made on the
 * test's own thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "PluginProcessor.h"
#include "processor/ProcessorTestSeam.h"

namespace
{
std::unique_ptr<MultibandFXProcessor> makePrepared()
{
    auto p = std::make_unique<MultibandFXProcessor>();
    p->prepareToPlay (48000.0, 512);
    return p;
}

std::unique_ptr<juce::XmlElement> treeOf (const juce::String& document)
{
    auto root = juce::XmlDocument::parse (document);
    if (root == nullptr)
        return nullptr;
    // The child belongs to root, which is destroyed on return, so the caller gets a copy. Null
    // stands both for text that does not parse and for a document without a STATE child, and
    // callers must check for it.
    auto* tree = root->getChildByName ("STATE");
    return tree != nullptr ? std::make_unique<juce::XmlElement> (*tree) : nullptr;
}
} // namespace

TEST (ProcessorSlices, StatePropertiesRoundTripAndPatchesLeaveTheScaleOut)
{
    auto p = makePrepared();

    // A fresh processor has no scale at all, which is told apart from any number by a void value.
    EXPECT_TRUE (p->stateAccess().getUiScale().isVoid());
    p->stateAccess().setUiScale (1.25);
    p->stateAccess().setPresetName ("drums/kyoto");
    EXPECT_DOUBLE_EQ ((double) p->stateAccess().getUiScale(), 1.25);
    EXPECT_EQ (p->stateAccess().getPresetName().toString(), "drums/kyoto");

    const auto state = treeOf (p->stateAccess().getStateDocument());
    const auto patch = treeOf (p->stateAccess().getPatchDocument());
    ASSERT_NE (state, nullptr);
    ASSERT_NE (patch, nullptr);
    EXPECT_TRUE (state->hasAttribute ("uiScale"));
    EXPECT_FALSE (patch->hasAttribute ("uiScale"));
    EXPECT_EQ (patch->getStringAttribute ("presetName"), "drums/kyoto");
    // The live tree keeps its scale while a patch is written.
    EXPECT_DOUBLE_EQ ((double) p->stateAccess().getUiScale(), 1.25);

    // The patch text is the state document but for the scale.
    juce::MemoryBlock host;
    p->getStateInformation (host);
    EXPECT_EQ (host.toString(), p->stateAccess().getStateDocument());
    // The replacement is textual, so it depends on the attribute being written with one leading
    // space and the value as exactly 1.25. Another test value would need its own text here.
    EXPECT_EQ (p->stateAccess().getStateDocument().replace (" uiScale=\"1.25\"", ""), p->stateAccess().getPatchDocument());

    // An empty var takes the property back to the void it had at the start.
    p->stateAccess().setStateProperty (StateAccess::uiScaleId, {});
    EXPECT_TRUE (p->stateAccess().getUiScale().isVoid());
}

TEST (ProcessorSlices, RestoreTakesStateDocumentsAndRefusesEverythingElse)
{
    auto p = makePrepared();

    p->slotEditing().setFxType (1, 2, 5);
    // Saved while the slot holds type 5 and before the reset clears it to 0, so a 5 read later can
    // only have come from the restore.
    const auto saved = p->stateAccess().getPatchDocument();
    p->stateAccess().resetAllParams();
    ASSERT_EQ (p->slotEditing().fxType (1, 2), 0);

    // Taken as a baseline: restoreState must leave the count alone, while setStateInformation must
    // raise it by exactly one.
    const auto hostRestores = p->slotEditing().restoreCount();
    EXPECT_TRUE (p->stateAccess().restoreState (saved));
    EXPECT_EQ (p->slotEditing().fxType (1, 2), 5);
    EXPECT_EQ (p->slotEditing().restoreCount(), hostRestores);

    // The host's restores are counted, so that views can follow them.
    p->setStateInformation (saved.toRawUTF8(), (int) saved.getNumBytesAsUTF8());
    EXPECT_EQ (p->slotEditing().restoreCount(), hostRestores + 1);

    struct Row { const char* what; juce::String text; };
    const Row refused[] = {
        { "empty", "" },
        { "no XML", "not a patch at all" },
        { "another document", "<?xml version=\"1.0\"?><PRESET/>" },
        { "cut short", saved.substring (0, saved.length() / 2) },
    };
    // Each refusal must also leave the processor untouched, so the slot is read again after every
    // row and must still hold 5 from the last good restore.
    for (const auto& row : refused)
    {
        EXPECT_FALSE (p->stateAccess().restoreState (row.text)) << row.what;
        EXPECT_EQ (p->slotEditing().fxType (1, 2), 5) << row.what;
    }
}

TEST (ProcessorSlices, SlotEditsAndAssignmentsReachTheProcessor)
{
    auto p = makePrepared();

    p->slotEditing().setFxType (0, 1, 9);
    p->slotEditing().setFxType (2, 3, 2);
    // Slot 1 of band 0 holds 9 and slot 3 of band 2 holds 2 before the swap, so the reads below
    // find them exchanged.
    p->slotEditing().swapFxSlots (0, 1, 2, 3);
    EXPECT_EQ (p->slotEditing().fxType (0, 1), 2);
    EXPECT_EQ (p->slotEditing().fxType (2, 3), 9);
    // Bands run from 0 to 2 and slots from 0 to 4. Band 3 and slot 5 lie just past the ends and
    // read as 0, the same as an empty slot.
    EXPECT_EQ (p->slotEditing().fxType (3, 0), 0);
    EXPECT_EQ (p->slotEditing().fxType (0, 5), 0);

    p->modulation().toggleAssignment ("volume", 3);
    p->modulation().toggleAssignment ("xoverLM", 2);
    EXPECT_EQ (p->modulation().getAssignments().at ("volume"), 3);
    EXPECT_EQ (p->modulation().xoverLfoLM(), 2);
    // Toggling with the LFO already assigned removes the route, so the key leaves the map rather
    // than staying with a zero.
    p->modulation().toggleAssignment ("volume", 3);
    EXPECT_EQ (p->modulation().getAssignments().count ("volume"), 0u);

    p->modulation().setLfoPage (1, 1);
    EXPECT_EQ (p->modulation().lfoPage (1), 1);
    EXPECT_EQ (p->modulation().lfoPage (7), 0);
    EXPECT_EQ (p->modulation().lfoValue (6), 0.0f);
}

TEST (ProcessorSlices, OnlyTheFirst128RoutesArePlayed)
{
    auto p = makePrepared();

    // Every slot knob of every effect, far more than the table holds, in the map's order.
    std::map<juce::String, int> many;
    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 5; ++s)
            for (const char* prefix : { "wfGain", "wfFold", "wfMix", "rvMix", "rvLen", "chMix", "dlyMix", "satMix", "digMix", "flngMix" })
                many[SlotEditing::fxParamId (prefix, b, s)] = 1 + (s % 6);
    // Three bands, five slots and ten prefixes make 150 valid IDs, and this one makes 151. It
    // sorts after the 60 keys that begin with c, d or f, well inside the first 128, so it would
    // push out a valid route if unknown IDs took a place in the table.
    many["notAParameter"] = 1;
    ASSERT_GT (many.size(), 128u);
    p->modulation().setAssignments (many);

    const auto played = p->modulation().playedRoutes (p->modulation().getAssignments());
    EXPECT_EQ (played.size(), 128u);
    EXPECT_EQ (played.count ("notAParameter"), 0u);

    // The 128 are the first valid IDs in key order.
    std::vector<juce::String> valid;
    for (const auto& [id, lfo] : many)
        if (id != "notAParameter")
            valid.push_back (id);
    // Indices 127 and 128 are the last route that fits and the first that does not, which pins the
    // limit from both sides.
    EXPECT_TRUE (p->modulation().isRoutePlayed (valid[0]));
    EXPECT_TRUE (p->modulation().isRoutePlayed (valid[127]));
    EXPECT_FALSE (p->modulation().isRoutePlayed (valid[128]));
    EXPECT_EQ (ProcessorTestSeam::numMods (*p).load(), 128);
}

TEST (ProcessorSlices, UserResponsesThatCannotLoadAreReported)
{
    auto p = makePrepared();
    p->slotEditing().setFxType (0, 0, 16);

    // createTempFile only picks an unused name; the directory is made by the next call. That
    // directory is itself one of the paths refused below.
    const auto folder = juce::File::createTempFile ("");
    folder.createDirectory();
    const auto notWav = folder.getChildFile ("noise.wav");
    notWav.replaceWithText ("this is not audio");

    EXPECT_FALSE (p->slotEditing().loadUserIR (0, 0, folder.getChildFile ("missing.wav")));
    EXPECT_FALSE (p->slotEditing().loadUserIR (0, 0, folder));
    EXPECT_FALSE (p->slotEditing().loadUserIR (0, 0, notWav));
    EXPECT_FALSE (p->slotEditing().loadUserIR (4, 0, notWav));

    // A real one: a short decaying stereo response.
    const auto wav = folder.getChildFile ("room.wav");
    {
        juce::AudioBuffer<float> ir (2, 4800);
        for (int i = 0; i < ir.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                ir.setSample (c, i, std::exp (-0.002f * (float) i) * (i % 7 == 0 ? 0.5f : -0.25f));
        juce::WavAudioFormat format;
        // The writer owns the stream and finishes the file when it is destroyed. The enclosing
        // block ends its life before loadUserIR reads the file.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (wav), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (ir, 0, ir.getNumSamples());
    }
    EXPECT_TRUE (p->slotEditing().loadUserIR (0, 0, wav));
    // The same file again is loaded again, not skipped.
    EXPECT_TRUE (p->slotEditing().loadUserIR (0, 0, wav));

    folder.deleteRecursively();
}

TEST (ProcessorSlices, ScalesWrittenWhileTheHostSavesAndRestores)
{
    auto p = makePrepared();
    // The scale is set before the snapshot is taken, so the document restored below carries
    // uiScale too. Without this a restore could remove the attribute, and the next save would
    // count as unreadable.
    p->stateAccess().setUiScale (1.0);
    juce::MemoryBlock initial;
    p->getStateInformation (initial);

    std::atomic<bool> done { false };
    std::atomic<int> unreadable { 0 };
    std::thread host ([&] {
        // Sixty saves with a restore after every tenth, starting at the first, make six restores.
        // Failures are counted in an atomic and checked after the join.
        for (int i = 0; i < 60; ++i)
        {
            juce::MemoryBlock block;
            p->getStateInformation (block);
            const auto tree = treeOf (block.toString());
            if (tree == nullptr || ! tree->hasAttribute ("uiScale"))
                ++unreadable;
            if (i % 10 == 0)
                p->setStateInformation (initial.getData(), (int) initial.getSize());
        }
        done = true;
    });

    for (int i = 0; ! done; ++i)
    {
        // The scale runs from 0.8 to 1.79 and wraps, so the tree keeps changing for as long as the
        // host thread works.
        p->stateAccess().setUiScale (0.8 + (i % 100) * 0.01);
        (void) p->stateAccess().getUiScale();
    }
    host.join();
    EXPECT_EQ (unreadable.load(), 0);
}
