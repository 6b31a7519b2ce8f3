/*
 * Checks the rules behind the band strips as plain functions: which bands are soloed after a
 * click, and how decibel values turn into text. Values go in and results come out, so no editor,
 * processor or message loop is needed. The solo rule takes the whole current state and returns the
 * next one, which lets a sequence feed each result into the following click.
 */
#include <gtest/gtest.h>

#include "editor/band_strip/BandStripText.h"
#include "editor/band_strip/SoloRule.h"

namespace
{
using bandstrip::SoloSet;

// One click applied to a known state; band is the one clicked and addKey tells whether the
// platform's add key was held.
struct SoloCase
{
    const char* what;
    SoloSet before;
    int band;
    bool addKey;
    SoloSet after;
};

// A plain click looks at the clicked band's state: if it is soloed, all solos are cleared,
// otherwise it becomes the only one. With the add key the clicked band is set and the others are
// kept, so the add key never removes a solo. A band index past the end returns the state
// unchanged.
TEST (BandStripSoloRule, EndStateOfEveryKindOfClick)
{
    const SoloCase cases[] = {
        { "plain on an unsoloed band, none soloed", { false, false, false }, 1, false, { false, true, false } },
        { "plain on an unsoloed band, others soloed", { true, false, true }, 1, false, { false, true, false } },
        { "plain on the only soloed band", { false, true, false }, 1, false, { false, false, false } },
        { "plain on a soloed band with another soloed", { true, true, false }, 0, false, { false, false, false } },
        { "add key on an unsoloed band", { true, false, false }, 2, true, { true, false, true } },
        { "add key on an unsoloed band, none soloed", { false, false, false }, 0, true, { true, false, false } },
        { "add key on a soloed band stays soloed", { false, true, true }, 1, true, { false, true, true } },
        { "a band outside 0..2 changes nothing", { true, false, false }, 3, false, { true, false, false } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (bandstrip::soloAfterClick (c.before, c.band, c.addKey), c.after) << c.what;
}

TEST (BandStripSoloRule, SequencesOverTwoBands)
{
    SoloSet s {};
    s = bandstrip::soloAfterClick (s, 0, false);
    s = bandstrip::soloAfterClick (s, 2, false);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ (s, (SoloSet { false, false, true })) << "plain, plain: only the second";

    s = {};
    s = bandstrip::soloAfterClick (s, 0, false);
    s = bandstrip::soloAfterClick (s, 2, true);
    EXPECT_EQ (s, (SoloSet { true, false, true })) << "plain, add: both";

    // Continues from { true, false, true }, where band 2 is soloed.
    s = bandstrip::soloAfterClick (s, 2, false);
    EXPECT_EQ (s, (SoloSet { false, false, false })) << "plain on one of two soloed clears all";
}

struct TextCase
{
    double value;
    const char* text;
};

TEST (BandStripText, ThresholdCutsTowardZero)
{
    // The values just beside -24 tell cutting from the alternatives: -23.999 gives -23, where
    // rounding or flooring would give -24. Values between -1 and 0 must show as 0dB, without a
    // minus sign.
    const TextCase cases[] = {
        { -24.6, "-24dB" }, { -23.7, "-23dB" }, { -23.999, "-23dB" }, { -24.001, "-24dB" }, { -24.0, "-24dB" },
        { -0.4, "0dB" },    { -0.999, "0dB" },  { -1.0, "-1dB" },     { 0.0, "0dB" },       { -60.0, "-60dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (bandstrip::threshText (c.value), c.text) << c.value;
}

TEST (BandStripText, MakeupCutsTowardZeroWithPlus)
{
    // Zero gets a plus as well, and 19.999 still shows +19, so the text reaches +20 only at 20
    // itself.
    const TextCase cases[] = {
        { 6.2, "+6dB" }, { 6.9, "+6dB" }, { 5.999, "+5dB" }, { 6.001, "+6dB" },
        { 0.0, "+0dB" }, { 0.4, "+0dB" }, { 20.0, "+20dB" }, { 19.999, "+19dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (bandstrip::makeupText (c.value), c.text) << c.value;
}

TEST (BandStripText, SoloTooltipNamesThePlatformsKey)
{
   #if JUCE_MAC
    // Compares the characters; a plain equality on C strings would compare their addresses.
    EXPECT_STREQ (bandstrip::tip::solo, "solo this band. cmd-click to solo more than one");
   #else
    EXPECT_STREQ (bandstrip::tip::solo, "solo this band. ctrl-click to solo more than one");
   #endif
}
} // namespace
