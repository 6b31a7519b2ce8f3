/*
 * Opens the real editor through the fixture and works its preset bar, palette panel and patch
 * store by calling their callbacks directly, so no pointer or popup menu is involved. A second
 * EditorModel on the same processor shows what those callbacks changed. The cases cover the full
 * reset, a patch that is saved and picked again, and a palette panel that is reopened after its
 * settings changed elsewhere.
 */
#include "editor/EditorFixture.h"

#include "dsp/FxParams.h"
#include "editor/Pal.h"
#include "ui_kit/MakerFolder.h"
#include "ui_kit/KitTestSupport.h"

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
    // An effect and an assignment are put in first, since a reset of an empty state would pass
    // without doing anything.
    model.setFxType (1, 2, fxReverb);
    model.setAssignments ({ { "volume", 2 } });
    ed.presetBar.resetButton.onClick();
    EXPECT_EQ (model.getFxType (1, 2), fxNone);
    EXPECT_TRUE (model.getAssignments().empty());
}

TEST_F (EditorPatches, SavingFromTheEditorKeepsTheScaleOutOfThePatch)
{
    auto& ed = openEditor();
    EditorModel model (*processor);
    model.setFxType (0, 0, fxChorus);
    ASSERT_TRUE (ed.presets.save ("live/lead"));
    EXPECT_FALSE (ed.presets.fileFor ("live/lead").loadFileAsString().contains ("uiScale"));
    EXPECT_FALSE (model.getUiScale().isVoid());

    const auto scale = (double) model.getUiScale();
    model.setFxType (0, 0, fxNone);
    ed.presetBar.menuResult (vantle::ui::PresetBar::firstUserId, juce::StringArray ("live/lead"));
    EXPECT_EQ (model.getFxType (0, 0), fxChorus);
    EXPECT_DOUBLE_EQ ((double) model.getUiScale(), scale);
    // The timer callback is called by hand, so the shown name is brought up to date without
    // running the message loop. The folder part "live/" is not shown.
    ed.presetBar.timerCallback();
    EXPECT_EQ (ed.presetBar.nameButton.text, "lead");
}

TEST_F (EditorPatches, ReopenedPaletteAgreesWithTheEditor)
{
    auto& ed = openEditor();
    ed.signatureView.onClick();
    EXPECT_TRUE (ed.palettePanel.isVisible());
    ed.signatureView.onClick();
    EXPECT_FALSE (ed.palettePanel.isVisible());

    // another plug-in saves a colour of the current look while the panel is closed
    const auto key = juce::String (ed.theme.light ? "riso.light." : "riso.dark.") + "teal";
    // Written through a separate Theme, without setting the editor's palette or field, so the
    // checks below depend on the reopening to bring the colour in.
    auto other = vantle::ui::Theme();
    other.settings->setValue (key, "123abc");
    other.settings->save();

    ed.signatureView.onClick();
    ASSERT_TRUE (ed.palettePanel.isVisible());
    auto& field = ed.theme.light ? *ed.palettePanel.lightEditors[5] : *ed.palettePanel.darkEditors[5];
    EXPECT_EQ (field.getText(), "123abc");
    // Six digits are saved and the colour reads back opaque: "123abc" becomes "ff123abc".
    EXPECT_EQ (kit_test::hex (ed.theme.palette.teal), "ff123abc");
    EXPECT_EQ (kit_test::hex (Pal::pal.teal), "ff123abc");

    ed.palettePanel.closeButton.onClick();
    EXPECT_FALSE (ed.palettePanel.isVisible());
}
