/*
 * Tests patch handling and the palette panel through an open editor, by calling the callbacks that
 * its buttons and menu use. Where plug-in state matters, a test makes a second EditorModel on the
 * same processor to change and read that state beside the editor. The preset bar's timerCallback
 * is called by hand, so the name button catches up with the store without waiting for a timer.
 */
#include "editor/EditorFixture.h"

#include "dsp/FxParams.h"
#include "editor/Pal.h"
#include "platform/MakerFolder.h"
#include "ui_kit/KitTestSupport.h"
#include "ui_kit/TextWidth.h"

using namespace editor_test;

class EditorPatches : public EditorFixture
{
};

TEST_F (EditorPatches, BarSitsInTheFrameWithTheFullReset)
{
    auto& ed = openEditor();
    EXPECT_EQ (ed.presetBar.getBounds(), juce::Rectangle<int> (680, 15, 200, 16));
    EXPECT_TRUE (ed.presetBar.resetButton.isVisible());
    EXPECT_EQ (ed.presetBar.resetButton.getTooltip(), "every setting back to its default, and every effect removed");
    EXPECT_EQ (ed.presetBar.nameButton.text, "init");
    EXPECT_FALSE (ed.palettePanel.isVisible());
    EXPECT_EQ (ed.palettePanel.getBounds(), juce::Rectangle<int> (12, 42, 536, 185));
    EXPECT_EQ (ed.presets.folder(), vantle::makerFolder().getChildFile ("Kestrune/patches"));

    EditorModel model (*processor);
    // A slot and an assignment are filled first, so a reset that does nothing, or clears just one
    // of the two, fails.
    model.slotEditing.setFxType (1, 2, fxReverb);
    model.modulation.setAssignments ({ { "volume", 2 } });
    ed.presetBar.resetButton.onClick();
    EXPECT_EQ (model.slotEditing.fxType (1, 2), fxNone);
    EXPECT_TRUE (model.modulation.getAssignments().empty());
}

// The UI scale sits in the same state as the patch but belongs to the window. It has to stay out
// of the file and survive a load.
TEST_F (EditorPatches, SavingFromTheEditorKeepsTheScaleOutOfThePatch)
{
    auto& ed = openEditor();
    EditorModel model (*processor);
    model.slotEditing.setFxType (0, 0, fxChorus);
    ASSERT_TRUE (ed.presets.save ("live/lead"));
    EXPECT_FALSE (ed.presets.fileFor ("live/lead").loadFileAsString().contains ("uiScale"));
    EXPECT_FALSE (model.state.getUiScale().isVoid());

    const auto scale = (double) model.state.getUiScale();
    // Emptied after the save, so the chorus found below can only have come from the file.
    model.slotEditing.setFxType (0, 0, fxNone);
    // Menu ids for user patches start at firstUserId and count through the list of paths; the one
    // path here has index 0.
    ed.presetBar.menuResult (vantle::ui::PresetBar::firstUserId, juce::StringArray ("live/lead"));
    EXPECT_EQ (model.slotEditing.fxType (0, 0), fxChorus);
    EXPECT_DOUBLE_EQ ((double) model.state.getUiScale(), scale);
    ed.presetBar.timerCallback();
    // The button shows only the last part of the path.
    EXPECT_EQ (ed.presetBar.nameButton.text, "lead");
}

TEST_F (EditorPatches, ReopenedPaletteAgreesWithTheEditor)
{
    auto& ed = openEditor();
    // Opened and closed once, so that the opening further down is a reopening.
    ed.signatureView.onClick();
    EXPECT_TRUE (ed.palettePanel.isVisible());
    ed.signatureView.onClick();
    EXPECT_FALSE (ed.palettePanel.isVisible());

    // another plug-in saves a colour of the current look while the panel is closed
    const auto key = juce::String (ed.theme.light ? "riso.light." : "riso.dark.") + "teal";
    // A Theme of its own stands for the other plug-in. The colour can reach this editor only
    // through the saved settings, which the panel has to read again when it opens.
    auto other = vantle::ui::Theme();
    other.settings->setValue (key, "123abc");
    other.settings->save();

    ed.signatureView.onClick();
    ASSERT_TRUE (ed.palettePanel.isVisible());
    // Index 5 is the teal field in the light and the dark list alike.
    auto& field = ed.theme.light ? *ed.palettePanel.lightEditors[5] : *ed.palettePanel.darkEditors[5];
    EXPECT_EQ (field.getText(), "123abc");
    // The saved text has no alpha and comes back opaque. The theme's palette and Pal::pal must
    // both have it, or parts of the editor would differ in colour.
    EXPECT_EQ (kit_test::hex (ed.theme.palette.teal), "ff123abc");
    EXPECT_EQ (kit_test::hex (Pal::pal.teal), "ff123abc");

    ed.palettePanel.closeButton.onClick();
    EXPECT_FALSE (ed.palettePanel.isVisible());
}

TEST_F (EditorPatches, ResetShowsInitAndSaveNeverOffersThePatchItReplaced)
{
    auto& ed = openEditor();
    EditorModel model (*processor);
    model.slotEditing.setFxType (0, 1, fxDelay);
    ASSERT_TRUE (ed.presets.save ("live/lead"));
    const auto file = ed.presets.fileFor ("live/lead");
    // Kept to show that neither the halted save nor the dismissed window touches the file.
    const auto saved = file.loadFileAsString();
    ed.presetBar.timerCallback();
    ASSERT_EQ (ed.presetBar.nameButton.text, "lead");

    ed.presetBar.resetButton.onClick();
    EXPECT_EQ (model.slotEditing.fxType (0, 1), fxNone);
    EXPECT_EQ (ed.presets.current(), "init");
    EXPECT_EQ (ed.presetBar.nameButton.text, "init");

    // "save" offers no name, and the old one typed in is somebody else's patch now
    ed.presetBar.askName();
    ASSERT_NE (ed.presetBar.saveWindow, nullptr);
    auto& window = *ed.presetBar.saveWindow;
    EXPECT_EQ (window.editor.getText(), "");
    window.confirm();   // an empty name saves nothing
    EXPECT_TRUE (window.isVisible());
    window.editor.setText ("live/lead", false);
    // The name exists, so this confirm only sets replace and leaves the window open, with nothing
    // written yet.
    window.confirm();
    EXPECT_TRUE (window.replace);
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (file.loadFileAsString(), saved);
    // Leaving the window here must drop the pending replacement as well.
    window.dismiss();
    EXPECT_EQ (file.loadFileAsString(), saved);
    EXPECT_EQ (ed.presets.current(), "init");
}

// Puts four kinds of unreadable text in the place of a patch and picks each from the menu. State,
// current name and file must stay as they were, and the name button must carry the notice.
TEST_F (EditorPatches, DamagedPatchPickedInTheMenuChangesNothingAndSaysSo)
{
    vantle::ui::ScopedReducedMotion jump (true);
    auto& ed = openEditor();
    EditorModel model (*processor);

    model.slotEditing.setFxType (2, 3, fxPhaser);
    ASSERT_TRUE (ed.presets.save ("whole"));
    const auto document = ed.presets.fileFor ("whole").loadFileAsString();
    // Makes sure that half of the document is still a sizeable piece of a patch.
    ASSERT_GT (document.length(), 1000);

    struct Case
    {
        const char* what;
        juce::String text;
    };
    const Case cases[] = {
        { "empty", {} },
        { "cut in half", document.substring (0, document.length() / 2) },
        { "foreign", "<html><body>not a patch</body></html>" },
        { "not xml", "PK\x03\x04 zip bytes" },
    };

    // The state now differs from the saved patch both ways, with the phaser gone and a saturation
    // added, so a load that gets only part of the way would show.
    model.slotEditing.setFxType (2, 3, fxNone);
    model.slotEditing.setFxType (0, 0, fxSaturation);
    // Set before the document is taken, so the comparison in the loop is made with this name in
    // place.
    ed.presets.setCurrent ("kept");
    ed.presetBar.timerCallback();
    const auto before = model.state.getPatchDocument();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = ed.presets.fileFor ("broken");
        ASSERT_TRUE (file.replaceWithText (c.text));
        const auto bytes = file.getSize();

        juce::StringArray paths;
        // Rebuilt in each round, since the id to pick is firstUserId plus the index of the patch
        // in this list.
        ed.presetBar.buildMenu (paths);
        const int index = paths.indexOf ("broken");
        ASSERT_GE (index, 0);
        ed.presetBar.menuResult (vantle::ui::PresetBar::firstUserId + index, paths);

        EXPECT_EQ (model.state.getPatchDocument(), before);
        EXPECT_EQ (model.slotEditing.fxType (0, 0), fxSaturation);
        EXPECT_EQ (ed.presets.current(), "kept");
        EXPECT_EQ (file.getSize(), bytes);
        EXPECT_EQ (file.loadFileAsString(), c.text);

        // Said where the name was, whole: the name button has room for it.
        EXPECT_EQ (ed.presetBar.nameButton.text, "the patch could not be loaded");
        const auto& button = ed.presetBar.nameButton;
        // Measured at the button's own font height, the notice has to leave 12 pixels of the width
        // free.
        EXPECT_LE (vantle::ui::textWidth (ed.theme.font (button.fontHeight), button.text), (float) button.getWidth() - 12.0f);
        // A single poll must not bring the name back, or the notice would be gone before it could
        // be read.
        ed.presetBar.timerCallback();
        EXPECT_EQ (ed.presetBar.nameButton.text, "the patch could not be loaded");
    }

    // The notice gives the name back after a while, and at once when another patch comes.
    for (int i = 0; i < vantle::ui::PresetBar::noticePolls; ++i)
        ed.presetBar.timerCallback();
    EXPECT_EQ (ed.presetBar.nameButton.text, "kept");

    // The notice is raised once more, this time to be ended by a good patch without any poll.
    juce::StringArray paths;
    ed.presetBar.buildMenu (paths);
    ed.presetBar.menuResult (vantle::ui::PresetBar::firstUserId + paths.indexOf ("broken"), paths);
    ASSERT_EQ (ed.presetBar.nameButton.text, "the patch could not be loaded");
    ed.presetBar.menuResult (vantle::ui::PresetBar::firstUserId + paths.indexOf ("whole"), paths);
    EXPECT_EQ (model.slotEditing.fxType (2, 3), fxPhaser);
    EXPECT_EQ (ed.presetBar.nameButton.text, "whole");
}
