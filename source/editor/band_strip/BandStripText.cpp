#include "BandStripText.h"

#include <cmath>

namespace bandstrip
{
namespace
{
    // A value one float step below a whole dB still reads as that whole dB; the knobs move in
    // steps of 0.001, far coarser than this tolerance.
    int wholeTowardZero (double value)
    {
        if (! std::isfinite (value))
            return 0;
        const double nudged = value + (value < 0.0 ? -1.0e-4 : 1.0e-4);
        return (int) std::trunc (juce::jlimit (-1.0e6, 1.0e6, nudged));
    }
} // namespace

juce::String threshText (double value)
{
    return juce::String (wholeTowardZero (value)) + "dB";
}

juce::String makeupText (double value)
{
    return "+" + juce::String (wholeTowardZero (value)) + "dB";
}
} // namespace bandstrip
