/*
 * Pins the text shown for slider values of the effect slots, each formatter checked against a
 * table of value and expected string. Tables go through expectTexts, except the two unmanual
 * phaser calls and the intervals, whose mode is a second input. The values sit at range ends,
 * midpoints and just either side of a step, because some formatters cut the fraction off and
 * others round. No state passes between tests.
 */
#include <gtest/gtest.h>

#include "editor/slots/ValueTexts.h"

using namespace slots::texts;

namespace
{
struct Case
{
    double v;
    const char* text;
};

// Takes plain functions and lambdas alike, so formatters with extra flags are wrapped first.
// EXPECT_EQ lets the remaining rows run after a mismatch.
template <typename Fn>
void expectTexts (const char* what, Fn&& fn, std::initializer_list<Case> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (fn (c.v), juce::String (c.text)) << what << " at " << c.v;
}

// Slider values arrive as doubles of the float parameter values.
double f (double v) { return (double) (float) v; }
} // namespace

TEST (ValueTexts, ConvolutionDecay)
{
    // Ten percent per unit with the fraction cut: 4.99 gives 49.9 and reads 49%.
    expectTexts ("decay", decayText, { { 0.0, "0%" }, { 10.0, "100%" }, { 5.0, "50%" }, { 4.99, "49%" }, { 0.09, "0%" } });
}

TEST (ValueTexts, GrainPitchAndSize)
{
    // Rounds first, halves up, then subtracts 24: 23.5 becomes 24 and reads 0st, 23.49 becomes 23
    // and reads -1st.
    expectTexts ("pitch", grainPitchText,
                 { { 24.0, "0st" }, { 0.0, "-24st" }, { 48.0, "+24st" }, { 23.5, "0st" }, { 24.5, "+1st" }, { 23.49, "-1st" } });
    expectTexts ("size", grainSizeText, { { 0.0, "20ms" }, { 10.0, "500ms" }, { 5.0, "260ms" }, { 0.02, "20ms" } });
}

TEST (ValueTexts, SampleDelayAndFlangerFeedback)
{
    expectTexts ("delay", delayText, { { 0.0, "0ms" }, { 10.0, "250ms" }, { 0.039, "0ms" }, { 0.04, "1ms" } });
    // 19 x (v - 5), cut toward zero on both sides: 4.9 gives -1.9 and reads -1%.
    expectTexts ("feedback", feedbackText,
                 { { 5.0, "0%" }, { 0.0, "-95%" }, { 10.0, "95%" }, { 4.99, "0%" }, { 5.06, "1%" }, { 4.9, "-1%" } });
}

TEST (ValueTexts, SweepRateFreeAndSynced)
{
    const auto free = [] (double v) { return rateText (v, false); };
    const auto sync = [] (double v) { return rateText (v, true); };
    // The free rate matches 2v² + 0.02, so 5 gives 50.02.
    expectTexts ("free", free, { { 0.0, "0.02hz" }, { 5.0, "50.02hz" }, { 10.0, "200.02hz" }, { 1.0, "2.02hz" } });
    // Entries lie 10/6 apart and the nearest wins: 0.83 x 0.6 = 0.498 stays at entry 0, 0.84 x 0.6
    // = 0.504 moves to entry 1.
    expectTexts ("sync", sync,
                 { { 0.0, "4 bars" }, { 5.0, "1/2 bars" }, { 10.0, "1/16 bars" }, { 10.0 / 6.0, "2 bars" },
                   { 2.5, "1 bars" }, { 0.83, "4 bars" }, { 0.84, "2 bars" } });
}

TEST (ValueTexts, PhaserRate)
{
    const auto manual = [] (double v) { return phaserRateText (v, true, false); };
    // 1000 Hz is 20 x 400^(v/10) at v = 10 ln 50 / ln 400.
    const double at1k = 10.0 * std::log (50.0) / std::log (400.0);
    expectTexts ("manual", manual,
                 { { 0.0, "20hz" }, { 5.0, "400hz" }, { 10.0, "8.0khz" }, { at1k - 0.001, "999hz" }, { at1k + 0.001, "1.0khz" } });
    EXPECT_EQ (phaserRateText (5.0, false, false), "50.02hz");
    EXPECT_EQ (phaserRateText (5.0, false, true), "1/2 bars");
}

TEST (ValueTexts, StutterRateAndPattern)
{
    const auto free = [] (double v) { return stutterRateText (v, false); };
    const auto sync = [] (double v) { return stutterRateText (v, true); };
    // 40 + 20v, rounded: 0.025 gives 40.5 and reads 41.
    expectTexts ("free", free, { { 0.0, "40" }, { 5.0, "140" }, { 10.0, "240" }, { 0.025, "41" }, { 0.0249, "40" } });
    // 5 sits exactly on the half between entries 2 and 3: halves go up.
    expectTexts ("sync", sync, { { 0.0, "1/1" }, { 10.0, "1/32" }, { 5.0, "1/8" }, { 4.99, "1/4" }, { 1.0, "1/2" }, { 0.99, "1/1" } });
    expectTexts ("pattern", patternText, { { 1.0, "1" }, { 16.0, "16" }, { 1.5, "2" }, { 1.49, "1" } });
}

TEST (ValueTexts, Compressor)
{
    expectTexts ("threshold", thresholdText, { { 0.0, "-60dB" }, { 10.0, "0dB" }, { 5.0, "-30dB" }, { 0.05, "-59dB" } });
    expectTexts ("ratio", ratioText, { { 0.0, "1:1" }, { 10.0, "19:1" }, { f (10.0), "19:1" }, { 5.0, "10:1" } });
    // Below 0.1 the gate is off; from there -80 + 8v is cut toward zero, so 0.1 gives -79.2 and
    // reads -79dB.
    expectTexts ("gate", gateText,
                 { { 0.0, "off" }, { 0.09, "off" }, { 0.1, "-79dB" }, { f (0.1), "-79dB" }, { 10.0, "0dB" }, { f (10.0), "0dB" } });
    expectTexts ("makeup", makeupText, { { 0.0, "+0dB" }, { 10.0, "+20dB" }, { 0.49, "+0dB" }, { 0.5, "+1dB" } });
}

TEST (ValueTexts, HarmonizerInterval)
{
    struct IntervalCase
    {
        float mode;
        double v;
        const char* text;
    };
    // Modes up to 6 spread 15 scale steps over 0 to 24, so 20.57 x 14 / 24 rounds to step 12, five
    // above unison at 7. Mode 7 counts semitones from 12. Fractional modes go to the nearest: 6.6
    // acts as 7, 6.4 does not.
    const IntervalCase cases[] = {
        { 0.0f, 0.0, "-8ve" },     { 0.0f, 12.0, "uni" },   { 0.0f, 24.0, "+8ve" },  { 2.0f, 20.57, "+b6th" },
        { 6.0f, 24.0 / 14.0 * 3.0, "-b5th" }, { 3.0f, 24.0 / 14.0 * 10.0, "+#4th" },
        { 7.0f, 13.0, "+1st" },    { 7.0f, 0.0, "-12st" },  { 7.0f, 24.0, "+12st" },  { 7.0f, 12.0, "uni" },
        { 6.6f, 13.0, "+1st" },    { 6.4f, 24.0, "+8ve" },  { -3.0f, 0.0, "-8ve" },   { 5.0f, 24.0 / 14.0 * 2.0, "-b6th" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (intervalText (c.v, c.mode), juce::String (c.text)) << "mode " << c.mode << " at " << c.v;
}
