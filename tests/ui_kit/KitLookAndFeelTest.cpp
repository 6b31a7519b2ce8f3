/*
 * Checks where the kit's tooltips land and how a toggled button is painted. Each test builds a
 * theme on its own temporary settings file and calls the look and feel directly, with no window
 * opened.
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
    const int tw = juce::roundToInt (vantle::ui::textWidth (theme.font (12.0f), text));
    // The box is the text plus 14 pixels of padding. Measuring with the theme's 12 point font
    // keeps the expected bounds right whatever font the machine has.
    const int bw = tw + 14;
    const juce::Rectangle<int> parent (100, 50, 600, 400);   // centre at 400, 250

    struct Case
    {
        const char* what;
        juce::Point<int> mouse;
        juce::Rectangle<int> expected;
    };
    // The parent spans x 100 to 700 and y 50 to 450. In the near half the box sits 14 right of and
    // 16 below the pointer: 150, 80 gives 164, 96. In the far half it ends 12 left of and 6 above
    // it: y 400 gives 400 - 6 - 20 = 374. An x of exactly 400 still counts as near, 401 flips.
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
    const auto r = laf.getTooltipBounds (wide, { 150, 80 }, parent);
    EXPECT_EQ (r, juce::Rectangle<int> (100, 96, 600, 20));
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
    // The first flag says the pointer is over the button, yet the pixel must be the plain accent.
    // The empty colour shows that the face does not come from the background argument.
    laf.drawButtonBackground (g, button, {}, true, false);
    EXPECT_EQ (kit_test::hex (image.getPixelAt (5, 10)), kit_test::hex (theme.palette.teal));
    button.setLookAndFeel (nullptr);
}
