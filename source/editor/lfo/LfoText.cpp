/*
 * Formats normalised LFO knob values as the short texts shown to the user. Each function handles
 * non-finite and out-of-range input itself, so callers may pass raw values.
 */
#include "LfoText.h"

#include <cmath>

#include "dsp/LfoEngine.h"
#include "dsp/LfoShapes.h"

namespace lfobox
{
namespace
{
    double clamp01 (double v) { return std::isfinite (v) ? juce::jlimit (0.0, 1.0, v) : 0.0; }
    constexpr int lastShape = 17;
} // namespace

juce::String shapeText (double value)
{
    // Adding 0.5 before the floor rounds halves up: 0.5 * 17 is 8.5, which selects shape 9.
    const int shape = juce::jlimit (0, lastShape, (int) std::floor (clamp01 (value) * lastShape + 0.5));
    return qerl::lfo::frameName (shape);
}

juce::String rateText (double value, bool synced)
{
    // A value of 1 would index one past the last division; the limit brings it back.
    if (synced)
        return kLfoDivisionNames[juce::jlimit (0, kNumLfoDivisions - 1, (int) std::floor (clamp01 (value) * kNumLfoDivisions))];

    // The scale is exponential: 0.5 gives 100 * 0.02, shown as "2.00 hz".
    const double hz = std::pow (10000.0, clamp01 (value)) * 0.02;
    const int decimals = hz < 10.0 ? 2 : (hz < 100.0 ? 1 : 0);
    return (decimals > 0 ? juce::String (hz, decimals) : juce::String (juce::roundToInt (hz))) + " hz";
}

juce::String depthText (double value)
{
    if (! std::isfinite (value))
        return "0";
    return juce::String ((int) std::floor (juce::jlimit (-1.0, 1.0, value) * 100.0 + 0.5));
}
} // namespace lfobox
