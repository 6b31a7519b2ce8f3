/*
 * Checks the plain functions behind the LFO box without a processor or editor: the texts for
 * shape, rate and depth, and the values the preview curve and its playhead are drawn from. Text
 * cases pair a knob value with the exact string and sit close to both sides of a boundary where
 * the text changes. Preview cases compare with the DSP's own shape values.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "dsp/LfoShapes.h"
#include "editor/lfo/LfoPreview.h"
#include "editor/lfo/LfoText.h"

namespace
{
// value is the knob's own value: 0 to 1 for shape and rate, -1 to 1 for depth.
struct TextCase
{
    double value;
    const char* text;
};

TEST (LfoBoxText, ShapeNamesTheNearestShape)
{
    // Eighteen shapes stand 1/17 apart, so the text changes halfway between two of them, first at
    // 0.5/17. Values outside 0 to 1 give the first or last name.
    const TextCase cases[] = {
        { 0.0, "sine" },
        { 1.0 / 17.0, "triangle" },
        { 0.5 / 17.0 - 1.0e-6, "sine" },     // just below the first boundary
        { 0.5 / 17.0 + 1.0e-6, "triangle" }, // just above it
        { 0.5, "rise" },                     // 8.5 of 17: halves go up
        { 1.0, "noise" },
        { -0.2, "sine" },
        { 1.5, "noise" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lfobox::shapeText (c.value), c.text) << c.value;
}

TEST (LfoBoxText, FreeRateFromPointZeroTwoTo200Hz)
{
    const TextCase cases[] = {
        { 0.0, "0.02 hz" },
        { 0.34, "0.46 hz" },   // 0.02 x 10000^0.34 = 0.458
        { 0.5, "2.00 hz" },    // 0.02 x 100
        { 0.625, "6.32 hz" },  // 0.02 x 10000^0.625 = 6.325
        { 0.75, "20.0 hz" },   // one decimal from 10 hz
        { 0.9, "79.6 hz" },    // 0.02 x 10000^0.9 = 79.62
        { 0.9625, "142 hz" },  // none from 100 hz: 141.6
        { 1.0, "200 hz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lfobox::rateText (c.value, false), c.text) << c.value;
}

TEST (LfoBoxText, SyncedRateNamesTheDivision)
{
    // Unlike shapes, the divisions are fifteen equal pieces of the travel, changing at k/15: 0.5 *
    // 15 = 7.5 falls in piece 7, "1/8 d". The value 1.0 would start a sixteenth piece and stays on
    // the last name.
    const TextCase cases[] = {
        { 0.0, "8 bars" }, { 1.0 / 15.0 - 1.0e-6, "8 bars" }, { 1.0 / 15.0 + 1.0e-6, "4 bars" },
        { 0.4, "1/4" },    { 0.5, "1/8 d" },                   { 14.0 / 15.0 + 1.0e-6, "1/32" },
        { 1.0, "1/32" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lfobox::rateText (c.value, true), c.text) << c.value;
}

TEST (LfoBoxText, DepthIsASignedWholePercentage)
{
    // The last case rounds from -0.4 to zero and must not keep its minus sign.
    const TextCase cases[] = {
        { -0.5, "-50" }, { 0.5, "50" }, { 0.0, "0" }, { -1.0, "-100" }, { 1.0, "100" }, { 0.254, "25" }, { -0.004, "0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lfobox::depthText (c.value), c.text) << c.value;
}

TEST (LfoBoxPreview, BlendsNeighbouringShapes)
{
    for (float t : { 0.1f, 0.3f, 0.55f, 0.8f })
    {
        // Position 0.5 is 8.5 of 17, so shapes 8 and 9 count equally.
        const float s8 = qerl::lfo::frameValue (8, t, nullptr), s9 = qerl::lfo::frameValue (9, t, nullptr);
        EXPECT_NEAR (lfobox::previewValue (0.5f, t, false, 1.0f), 0.5f * (s8 + s9), 1.0e-5f) << t;
        EXPECT_NEAR (lfobox::previewValue (1.0f, t, false, 1.0f), qerl::lfo::frameValue (17, t, nullptr), 1.0e-6f) << t;
        EXPECT_NEAR (lfobox::previewValue (0.0f, t, false, -1.0f), std::sin (2.0f * 3.14159265f * t), 1.0e-3f)
            << "a bipolar LFO ignores the depth's sign";
    }
}

TEST (LfoBoxPreview, UnipolarStaysOnTheSideOfTheDepth)
{
    for (float shape : { 0.0f, 0.3f, 0.5f, 1.0f })
        for (int i = 0; i <= 96; ++i)
        {
            // Dividing by 96 over 97 points includes both ends of the cycle, t = 0 and t = 1.
            const float t = (float) i / 96.0f;
            const float up = lfobox::previewValue (shape, t, true, 0.7f);
            const float down = lfobox::previewValue (shape, t, true, -0.7f);
            EXPECT_GE (up, 0.0f);
            EXPECT_LE (up, 1.0f);
            EXPECT_LE (down, 0.0f);
            EXPECT_GE (down, -1.0f);
        }
}

TEST (LfoBoxPreview, PlayheadSitsOnTheCurve)
{
    // A published output at phase t is the shape's value there, +1 when unipolar.
    for (bool uni : { false, true })
        for (float depth : { 0.8f, -0.8f })
            for (float t : { 0.0f, 0.2f, 0.6f })
            {
                // For t = 0.2 the sine is 0.951, so a unipolar output is 1.951. It runs from 0 to
                // 2 and has to be halved to fit the curve's height.
                const float out = qerl::lfo::frameValue (0, t, nullptr) + (uni ? 1.0f : 0.0f);
                EXPECT_NEAR (lfobox::playheadValue (out, uni, depth), lfobox::previewValue (0.0f, t, uni, depth), 1.0e-5f);
            }
}
} // namespace
