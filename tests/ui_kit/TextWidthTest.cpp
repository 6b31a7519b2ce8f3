/*
 * Checks that textWidth agrees with real drawing: zero for empty text, growth with font size and
 * length, and a close match to the ink of a rendered line in both theme fonts.
 */
#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "ui_kit/TextWidth.h"

using namespace vantle::ui;

TEST (TextWidthTest, MeasuresWhatDrawingLaysOut)
{
    kit_test::TempFolder temp;
    Theme theme (temp.settings());

    EXPECT_EQ (textWidth (theme.font (12.0f), {}), 0.0f);
    const auto small = textWidth (theme.font (12.0f), "update available");
    EXPECT_GT (small, 0.0f);
    // Doubling the height should double the width; the slack is 2 % of the smaller width.
    EXPECT_NEAR (textWidth (theme.font (24.0f), "update available"), 2.0f * small, 0.02f * small);
    EXPECT_GT (textWidth (theme.font (12.0f), "update available!"), small);

    // The ink of the drawn line ends within the measured width.
    for (const auto& font : { theme.font (12.0f), theme.titleFont (20.8f) })
    {
        const juce::String text = "kestrune mmm";
        const float width = textWidth (font, text);
        juce::Image image (juce::Image::ARGB, 400, 40, true);
        {
            // The Graphics object ends with this block, so drawing is finished before the pixels
            // are read.
            juce::Graphics g (image);
            g.setFont (font);
            g.setColour (juce::Colours::black);
            g.drawSingleLineText (text, 10, 30);
        }
        int right = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 400; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    right = std::max (right, x);
        ASSERT_GE (right, 10);
        // The slack works in both directions, since ink can stop short of the advance width or
        // lean past it; a width of 80 allows 14 pixels.
        EXPECT_NEAR ((float) (right - 10), width, 0.15f * width + 2.0f);
    }
}
