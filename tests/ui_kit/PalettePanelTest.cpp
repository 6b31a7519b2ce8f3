/*
 * Checks that colours typed into PalettePanel reach the theme's settings, the live palette and the
 * file on disk, and that reset and reload bring them back in step. The fixture wires a panel to a
 * Theme with its own settings file and counts the panel's change callbacks. Tests call the fields'
 * and buttons' handlers directly, so no window or message loop is needed.
 */
#include <gtest/gtest.h>

#include "ui_kit/KitTestSupport.h"
#include "ui_kit/TinyProcessor.h"
#include "ui_kit/PalettePanel.h"

using vantle::ui::PalettePanel;
using vantle::ui::Theme;

namespace
{
constexpr int teal = 5;

struct PanelTest : ::testing::Test
{
    kit_test::TempDir folder;
    // The panel refers to the theme, so the theme is declared first and destroyed last. Both are
    // held by pointer so that a test can close them early.
    std::unique_ptr<Theme> theme = std::make_unique<Theme> (folder.settings());
    std::unique_ptr<PalettePanel> panel = std::make_unique<PalettePanel> (*theme);
    int changes = 0;

    void SetUp() override
    {
        panel->setBounds (0, 0, 536, 185);
        panel->onChange = [this] { ++changes; };
    }

    // Types characters one at a time through the field's filter, as the keyboard does.
    void type (juce::TextEditor& editor, const juce::String& keys)
    {
        for (auto c : keys)
        {
            editor.insertTextAtCaret (juce::String::charToString (c));
            // TextEditor posts its own change message for later, so the handler is called here to
            // act after each character.
            editor.onTextChange();
        }
    }

    juce::TextEditor& darkField (int token) { return *panel->darkEditors[(size_t) token]; }
    juce::TextEditor& lightField (int token) { return *panel->lightEditors[(size_t) token]; }
};
} // namespace

TEST_F (PanelTest, SixHexDigitsStoreLowerCaseAndReTheme)
{
    theme->light = false;
    // The dark palette is made current, since a dark field would otherwise edit a look that is not
    // showing.
    theme->palette = theme->paletteFor (false);
    auto& field = darkField (teal);
    field.selectAll();
    type (field, "ABCDEF");

    EXPECT_EQ (theme->settings->getValue ("riso.dark.teal"), "abcdef");
    // Six characters call the handler six times, but the first five leave an incomplete colour and
    // change nothing.
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (kit_test::hex (theme->palette.teal), "ffabcdef");
    EXPECT_EQ (kit_test::hex (theme->palette.active), "ffabcdef");

    // one character less stores nothing
    field.moveCaretToEnd();
    field.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
    field.onTextChange();
    EXPECT_EQ (field.getText(), "ABCDE");
    EXPECT_EQ (theme->settings->getValue ("riso.dark.teal"), "abcdef");
    EXPECT_EQ (kit_test::hex (theme->palette.teal), "ffabcdef");
    EXPECT_EQ (changes, 1);
}

TEST_F (PanelTest, TheFilterKeepsOutEverythingButSixHexDigits)
{
    auto& field = lightField (0);
    field.selectAll();
    // The z, g and dash are dropped; 123456 then fills the field, so 789 is refused.
    type (field, "12zz3-4g56789");
    EXPECT_EQ (field.getText(), "123456");
    EXPECT_EQ (theme->settings->getValue ("riso.light.paper"), "123456");
}

TEST_F (PanelTest, ResetRemovesEveryColourKeepsTheLookAndWrites)
{
    for (const char* look : { "riso.dark.", "riso.light." })
        for (int i = 0; i < vantle::ui::numTokens; ++i)
            theme->settings->setValue (juce::String (look) + vantle::ui::tokenName (i), "010203");
    theme->settings->setValue ("light", false);
    theme->settings->save();
    // The settings were changed behind the panel's back, so the fields have to be filled again
    // before the reset is tested.
    panel->fill();
    EXPECT_EQ (lightField (0).getText(), "010203");

    panel->resetButton.onClick();

    // Nothing is saved here after the click, so the file shows that the reset wrote its result
    // itself.
    const auto onDisk = kit_test::readSettings (folder.settings());
    EXPECT_EQ (onDisk.getAllKeys(), juce::StringArray ("light"));
    EXPECT_EQ (lightField (0).getText(), "ece5d6");   // the built-in light paper
    EXPECT_EQ (darkField (0).getText(), "121012");
    EXPECT_EQ (changes, 1);
}

TEST_F (PanelTest, ClosingWithoutSaveStillWritesTheTypedColours)
{
    auto& field = lightField (teal);
    field.selectAll();
    type (field, "00ff00");
    // The panel goes first because it refers to the theme; the file is read once both are gone.
    panel.reset();
    theme.reset();
    EXPECT_EQ (kit_test::readSettings (folder.settings())["riso.light.teal"], "00ff00");
}

TEST_F (PanelTest, AfterAReloadFieldsSwatchesAndPaletteAgree)
{
    // another plug-in saved a colour meanwhile
    kit_test::writeSettings (folder.settings(), [] {
        juce::StringPairArray values;
        values.set ("riso.light.teal", "123abc");
        return values;
    }());

    // The file was written after the theme had been loaded, so the new colour can only come in
    // through this call.
    panel->reloadSettings();
    EXPECT_EQ (lightField (teal).getText(), "123abc");
    EXPECT_EQ (kit_test::hex (theme->palette.teal), "ff123abc");
    EXPECT_EQ (changes, 1);

    // the swatch shows the same colour
    const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
    const auto row = panel->rowBounds (teal);
    // An x of 212 from the row's left edge falls inside the swatch.
    EXPECT_EQ (kit_test::hex (image.getPixelAt (row.getX() + 212, row.getCentreY())), "ff123abc");
}
