/*
 * Checks the parts of KitLookAndFeel that can be tested without a window: tooltip placement, the
 * copy of theme colours into JUCE's colour ids, and the face of a toggled button. Each test builds
 * a Theme on a settings file in its own temporary folder and a look and feel on top of that theme.
 * Expected values come from the same theme or its font, so they follow the palette and the
 * installed fonts.
 */
#include <gtest/gtest.h>

#include "ui_kit/KitLookAndFeel.h"
#include "ui_kit/KitTestSupport.h"
#include "ui_kit/TinyProcessor.h"
#include "ui_kit/TextWidth.h"

using vantle::ui::KitLookAndFeel;
using vantle::ui::Theme;

TEST (KitLookAndFeel, TooltipBoundsFollowThePointerAndStayInside)
{
    kit_test::TempDir folder;
    Theme theme (folder.settings());
    KitLookAndFeel laf (theme);

    const juce::String text ("drag to move the crossover");
    // The width is measured, not written down, because it depends on the font the machine
    // provides.
    const int tw = juce::roundToInt (vantle::ui::textWidth (theme.font (12.0f), text));
    const int bw = tw + 14;
    const juce::Rectangle<int> parent (100, 50, 600, 400);   // centre at 400, 250

    struct Case
    {
        const char* what;
        juce::Point<int> mouse;
        juce::Rectangle<int> expected;
    };
    // In the near half the box starts 14 right of and 16 below the pointer, so (150, 80) gives
    // (164, 96). Past the centre it flips: its right edge lies 12 left of the pointer, which is x
    // - tw - 26, and its bottom 6 above, which is y - 26. The axes flip separately, and x = 400,
    // exactly at the centre, does not flip.
    const Case cases[] = {
        { "top left: right of and below", { 150, 80 }, { 164, 96, bw, 20 } },
        { "bottom right: above and left", { 650, 400 }, { 650 - tw - 26, 374, bw, 20 } },
        { "near the left edge in the far half flips, then is held inside",
          { 401, 60 }, { juce::jmax (100, 401 - tw - 26), 76, bw, 20 } },
        { "at the bottom edge", { 120, 449 }, { 134, 423, bw, 20 } },
        { "right edge of the near half: clamped to fit", { 400, 100 }, { juce::jmin (414, 700 - bw), 116, bw, 20 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (laf.getTooltipBounds (text, c.mouse, parent), c.expected) << c.what;

    // wider than its parent: held at the left edge and cut to the parent's width
    const auto wide = juce::String::repeatedString ("wide tooltip text ", 20);
    // The text is wider than 600, so x falls back to the parent's 100, while y is still 80 + 16.
    const auto r = laf.getTooltipBounds (wide, { 150, 80 }, parent);
    EXPECT_EQ (r, juce::Rectangle<int> (100, 96, 600, 20));
}

TEST (KitLookAndFeel, RefreshCopiesThePaletteIntoJuceColourIds)
{
    kit_test::TempDir folder;
    Theme theme (folder.settings());
    KitLookAndFeel laf (theme);

    // every field its own colour, so a wrong field shows
    auto& p = theme.palette;
    // Each step adds 1 to red, 2 to green and 3 to blue, starting at ff112233. Twelve steps never
    // carry into the next channel, so the colours stay opaque and distinct.
    juce::uint32 argb = 0xff102030;
    for (auto* field : { &p.ctl, &p.ctlText, &p.label, &p.hi, &p.hiText, &p.panel, &p.caption, &p.outline,
                         &p.ctlBorder, &p.active, &p.btnText, &p.paper })
        *field = juce::Colour (argb += 0x010203);
    // The look and feel was built before the palette changed, so the new colours have to arrive
    // through this call.
    laf.refresh();

    const std::pair<int, juce::Colour> expected[] = {
        { juce::PopupMenu::backgroundColourId, p.ctl },
        { juce::PopupMenu::textColourId, p.ctlText },
        { juce::PopupMenu::headerTextColourId, p.label },
        { juce::PopupMenu::highlightedBackgroundColourId, p.hi },
        { juce::PopupMenu::highlightedTextColourId, p.hiText },
        { juce::AlertWindow::backgroundColourId, p.panel },
        { juce::AlertWindow::textColourId, p.caption },
        { juce::AlertWindow::outlineColourId, p.outline },
        { juce::TextEditor::backgroundColourId, p.ctl },
        { juce::TextEditor::textColourId, p.ctlText },
        { juce::TextEditor::outlineColourId, p.ctlBorder },
        { juce::TextEditor::focusedOutlineColourId, p.active },
        { juce::TextButton::buttonColourId, p.ctl },
        { juce::TextButton::textColourOffId, p.btnText },
        { juce::ComboBox::outlineColourId, p.ctlBorder },
        { juce::TooltipWindow::backgroundColourId, p.ctl },
        { juce::TooltipWindow::textColourId, p.ctlText },
        { juce::TooltipWindow::outlineColourId, p.ctlBorder },
        { juce::ResizableWindow::backgroundColourId, p.paper },
        { juce::DocumentWindow::textColourId, p.caption },
    };
    for (const auto& [id, colour] : expected)
        EXPECT_EQ (kit_test::hex (laf.findColour (id)), kit_test::hex (colour)) << std::hex << id;
}

TEST (KitLookAndFeel, AToggledButtonIsAnAccentFaceWithoutHover)
{
    kit_test::TempDir folder;
    Theme theme (folder.settings());
    KitLookAndFeel laf (theme);

    juce::TextButton button;
    button.setLookAndFeel (&laf);
    button.setBounds (0, 0, 60, 20);
    button.setToggleState (true, juce::dontSendNotification);

    juce::Image image (juce::Image::ARGB, 60, 20, true);
    juce::Graphics g (image);
    // The button is drawn as highlighted and with an empty base colour; the teal face must show
    // neither.
    laf.drawButtonBackground (g, button, {}, true, false);
    EXPECT_EQ (kit_test::hex (image.getPixelAt (5, 10)), kit_test::hex (theme.palette.teal));
    button.setLookAndFeel (nullptr);
}
