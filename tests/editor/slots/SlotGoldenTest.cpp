/*
 * Checks the effect rows inside a complete editor. One test compares pictures of all twelve panels
 * in both themes with stored images, one restores another processor's state while the editor is
 * open, and one clicks through to a modulation assignment. Effects set before openEditor() appear
 * without further calls, while those set afterwards need refreshAllBands().
 */
#include "editor/EditorFixture.h"

#include "editor/band_strip/BandChannel.h"
#include "editor/slots/FxSlot.h"

using namespace editor_test;

namespace
{
// An effect in every visible slot, as many kinds as fit.
constexpr int filled[3][4] = { { fxReverb, fxDelay, fxCompressor, fxStutter },
                               { fxDoubler, fxPhaser, fxGranular, fxConvolution },
                               { fxHarmonizer, fxPanner, fxFlanger, fxWavefolder } };

class SlotEditorTest : public EditorFixture
{
protected:
    void fill()
    {
        for (int b = 0; b < 3; ++b)
            for (int s = 0; s < 4; ++s)
                processor->slotEditing().setFxType (b, s, filled[b][s]);
    }

    // Valid for s from 0 to 3. The band keeps its slot views under a more general type, hence the
    // cast, and its entry at index 4 is null.
    FxSlot& row (MultibandFXEditor& ed, int b, int s)
    {
        auto* r = dynamic_cast<FxSlot*> (ed.bands[(size_t) b]->slots[(size_t) s].get());
        EXPECT_NE (r, nullptr);
        return *r;
    }

    // The fixed size keeps the picture comparable with the stored one, and the pump lets pending
    // layout and repaint work run before the snapshot.
    juce::Image whole (MultibandFXEditor& ed)
    {
        ed.setSize (892, 735);
        pump (50);
        return snapshot (ed);
    }
};
} // namespace

// The whole editor with panels in all twelve rows, still (reduced motion on).
TEST_F (SlotEditorTest, GoldensWithPanels)
{
    fill();
    vantle::ui::Motion::forceReducedForTesting (true);
    auto& ed = openEditor();
    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 4; ++s)
        {
            ASSERT_NE (row (ed, b, s).module, nullptr);
            EXPECT_EQ (row (ed, b, s).module->type, filled[b][s]);
        }
    EXPECT_EQ (ed.bands[0]->slots[4], nullptr);

    const auto light = whole (ed);
    EXPECT_TRUE (matchesGolden (light, "editor-slots-light"));
    // Reached even when the comparison fails, because EXPECT_TRUE does not end the test, so the
    // picture is there to look at.
    writePng (light, artefactsFolder().getChildFile ("editor-slots-light.png"));

    ed.toggleLight();
    const auto dark = whole (ed);
    EXPECT_TRUE (matchesGolden (dark, "editor-slots-dark"));
    writePng (dark, artefactsFolder().getChildFile ("editor-slots-dark.png"));
}

TEST_F (SlotEditorTest, HostRestoreWhileOpenRebuildsTheRows)
{
    auto& ed = openEditor();
    processor->slotEditing().setFxType (1, 2, fxReverb);
    ed.refreshAllBands();
    juce::Component::SafePointer<FxModule> stale (row (ed, 1, 2).module.get());
    ASSERT_NE (stale, nullptr);

    // A document from another project: the reverb's slot is empty there, band 0 slot 3 a delay.
    MultibandFXProcessor other;
    other.slotEditing().setFxType (0, 3, fxDelay);
    juce::MemoryBlock block;
    other.getStateInformation (block);
    processor->setStateInformation (block.getData(), (int) block.getSize());

    // Waits for both halves of the change, the old reverb panel deleted and the delay panel built,
    // since neither is true when the wait begins.
    ASSERT_TRUE (pumpUntil ([&] { return stale == nullptr && row (ed, 0, 3).module != nullptr; }));
    EXPECT_EQ (row (ed, 1, 2).module, nullptr);
    EXPECT_EQ (row (ed, 0, 3).module->type, fxDelay);
}

TEST_F (SlotEditorTest, AssignClickOnADoublerKnobAttachesTheShownVoice)
{
    processor->slotEditing().setFxType (0, 0, fxDoubler);
    auto& ed = openEditor();
    auto* panel = row (ed, 0, 0).module.get();
    ASSERT_NE (panel, nullptr);

    // Voice "iii", as a click on its segment chooses it.
    auto& voices = panel->modeSwitch;
    // Segment i lies between edges i and i + 1, so the third label lies between edges 2 and 3.
    // With edges at 40 and 61, say, the click would land at x = 50.
    const auto edges = SegSwitch::segEdges (voices.labels, (float) voices.getWidth());
    Mouse::click (voices, {}, { std::floor ((edges[2] + edges[3]) * 0.5f), 5.0f });
    ASSERT_EQ (panel->voice, 2);

    ed.assignMode.set (2);
    ed.refreshKnobs();
    Mouse::click (panel->knob1, {}, { 24.0f, 28.0f });
    const auto map = processor->modulation().getAssignments();
    // The two 2s are unrelated: v2 in the id is the zero-based voice, and the expected value is
    // the assign mode set above. The check on v0 catches a knob that ignores the chosen voice.
    EXPECT_EQ (map.count ("dblGain0_0v2") ? map.at ("dblGain0_0v2") : 0, 2);
    EXPECT_EQ (map.count ("dblGain0_0v0"), 0u);
}
