/*
 * Turns a knob position into the short text shown for it. format picks a formatter from the Format
 * value and hands it the parts of Context it needs. The formatters scale the position to a unit,
 * then make it whole through truncated or rounded, and the two differ: threshold 9.9 works out at
 * -0.6 and reads 0dB, because the fraction is cut toward zero. Nothing is stored between calls, so
 * their order is free.
 */
#include "ValueTexts.h"

#include <cmath>

namespace slots::texts
{
// Lookups are unchecked: a caller must bring mode to 0..6 and step to 0..14 first, as intervalText
// does.
const std::array<std::array<const char*, 15>, 7> modeNames { {
    { "-8ve", "-7th", "-6th", "-5th", "-4th", "-3rd", "-2nd", "uni", "+2nd", "+3rd", "+4th", "+5th", "+6th", "+7th", "+8ve" },
    { "-8ve", "-7th", "-6th", "-5th", "-4th", "-3rd", "-2nd", "uni", "+2nd", "+b3rd", "+4th", "+5th", "+6th", "+b7th", "+8ve" },
    { "-8ve", "-7th", "-6th", "-5th", "-4th", "-b3rd", "-2nd", "uni", "+b2nd", "+b3rd", "+4th", "+5th", "+b6th", "+b7th", "+8ve" },
    { "-8ve", "-7th", "-6th", "-5th", "-#4th", "-3rd", "-2nd", "uni", "+2nd", "+3rd", "+#4th", "+5th", "+6th", "+7th", "+8ve" },
    { "-8ve", "-7th", "-6th", "-5th", "-4th", "-3rd", "-2nd", "uni", "+2nd", "+3rd", "+4th", "+5th", "+6th", "+b7th", "+8ve" },
    { "-8ve", "-7th", "-b6th", "-5th", "-4th", "-b3rd", "-2nd", "uni", "+2nd", "+b3rd", "+4th", "+5th", "+b6th", "+b7th", "+8ve" },
    { "-8ve", "-b7th", "-b6th", "-b5th", "-4th", "-b3rd", "-2nd", "uni", "+b2nd", "+b3rd", "+4th", "+b5th", "+b6th", "+b7th", "+8ve" },
} };

namespace
{
// The single-precision constants the compressor engine maps its knobs with.
constexpr double ratioSlope = (double) 1.9f;
// Widening keeps the float's rounding error, and truncation makes it visible. 7.9f lies just above
// 7.9, so knob 10 gives -0.999999 and reads 0dB, not -1dB; 1.9f lies just below 1.9, so the top
// ratio reads 19:1, not 20:1.
constexpr double gateSlope = (double) 7.9f;

// Non-finite values (never expected from a slider) read as 0 rather than as undefined casts.
double finite (double v) noexcept { return std::isfinite (v) ? v : 0.0; }

int truncated (double v) noexcept
{
    // The clamp must precede the cast, which is undefined for a double outside int's range.
    v = juce::jlimit (-1.0e9, 1.0e9, finite (v));
    return (int) v;
}

juce::String integer (int v) { return juce::String (v); }
} // namespace

int rounded (double v) noexcept
{
    v = juce::jlimit (-1.0e9, 1.0e9, finite (v));
    return (int) std::round (v);
}

juce::String decayText (double v) { return integer (truncated (v * 10.0)) + "%"; }

// 24 is the centre: 0 reads -24st and 36 reads +12st.
juce::String grainPitchText (double v)
{
    const int a = rounded (v);
    if (a == 24)
        return "0st";
    return (a < 24 ? "-" + integer (24 - a) : "+" + integer (a - 24)) + "st";
}

juce::String grainSizeText (double v) { return integer (truncated (v * 48.0 + 20.0)) + "ms"; }

juce::String delayText (double v) { return integer (truncated (v * 25.0)) + "ms"; }

// Bipolar around 5: 0 reads -95% and 10 reads 95%.
juce::String feedbackText (double v) { return integer (truncated ((v - 5.0) * 19.0)) + "%"; }

juce::String rateText (double v, bool sync)
{
    // Seven names spread over 0..10: knob 5 gives index 3, "1/2 bars".
    if (sync)
        return juce::String (barsText[(size_t) juce::jlimit (0, 6, rounded (v / 10.0 * 6.0))]) + " bars";

    v = finite (v);
    // The square gives finer control at the slow end: 0 reads 0.02hz, 5 reads 50.02hz.
    const double hz = (double) (float) (v * v * 2.0) + 0.02;
    return juce::String (hz, 2) + "hz";
}

juce::String phaserRateText (double v, bool manual, bool sync)
{
    // Manual wins over sync, since the knob then sets a frequency and not a rate.
    if (! manual)
        return rateText (v, sync);

    // Exponential sweep: 0 is 20hz, 5 is 400hz, 10 is 8.0khz.
    const float f = 20.0f * (float) std::pow (400.0, finite (v) * 0.1);
    if (f < 1000.0f)
        return integer (truncated (f)) + "hz";
    return juce::String ((double) f / 1000.0, 1) + "khz";
}

juce::String stutterRateText (double v, bool sync)
{
    // Knob 5 gives 2.5, which rounds up to index 3, "1/8".
    if (sync)
        return stutterSyncText[(size_t) juce::jlimit (0, 5, rounded (v / 10.0 * 5.0))];
    return integer (rounded (v * 20.0 + 40.0));
}

juce::String patternText (double v) { return integer (rounded (v)); }

juce::String thresholdText (double v) { return integer (truncated (v * 6.0 - 60.0)) + "dB"; }

juce::String ratioText (double v) { return integer (truncated (v * ratioSlope + 1.0)) + ":1"; }

juce::String gateText (double v)
{
    // Written as a negation so that NaN also reads "off".
    if (! (v >= 0.1))
        return "off";
    return integer (truncated (v * gateSlope - 80.0)) + "dB";
}

juce::String makeupText (double v) { return "+" + integer (truncated (v * 2.0)) + "dB"; }

juce::String intervalText (double v, float modeValue)
{
    // Adding 0.5 before truncating picks the nearest mode, so 2.6 is mode 3; negative and
    // non-finite values fall back to mode 0.
    const int mode = std::isfinite (modeValue) ? std::max (0, truncated ((double) modeValue + 0.5)) : 0;

    if (mode >= 7)
    {
        const int d = rounded (v);
        if (d == 12)
            return "uni";
        return (d > 12 ? "+" + integer (d - 12) : "-" + integer (12 - d)) + "st";
    }

    // The 0..24 knob is squeezed onto 15 names: 12 lands on 7, "uni", and 13 gives 7.58, so index
    // 8, "+2nd".
    return modeNames[(size_t) mode][(size_t) juce::jlimit (0, 14, rounded (v / 24.0 * 14.0))];
}

juce::String format (Format f, double v, const Context& c)
{
    switch (f)
    {
        case Format::plain:       return {};
        case Format::decay:       return decayText (v);
        case Format::grainPitch:  return grainPitchText (v);
        case Format::grainSize:   return grainSizeText (v);
        case Format::delay:       return delayText (v);
        case Format::feedback:    return feedbackText (v);
        case Format::rate:        return rateText (v, c.sync);
        case Format::phaserRate:  return phaserRateText (v, c.manual, c.sync);
        case Format::stutterRate: return stutterRateText (v, c.sync);
        case Format::pattern:     return patternText (v);
        case Format::threshold:   return thresholdText (v);
        case Format::ratio:       return ratioText (v);
        case Format::gate:        return gateText (v);
        case Format::makeup:      return makeupText (v);
        case Format::interval:    return intervalText (v, c.harmMode);
    }
    // Reached just for a value outside the enum; the switch has no default.
    return {};
}
} // namespace slots::texts
