#pragma once

#include <juce_core/juce_core.h>

namespace lfobox
{
// Name of the wave shape nearest to a shape value 0..1 (halves go to the later shape).
juce::String shapeText (double value);
// A free rate as its frequency, 0.02 hz to 200 hz; a synced rate as its note division.
juce::String rateText (double value, bool synced);
// Depth -1..1 as a signed whole percentage without unit.
juce::String depthText (double value);

namespace tip
{
    inline constexpr const char* page = "this box holds two lfos. pick which one it shows";
    inline constexpr const char* polarity = "uni: the lfo pushes one way from where the knob sits (depth left of 0 pushes down). "
                                            "bi: it swings both ways around the knob";
    inline constexpr const char* shape = "morphs through the wave shapes, from sine to noise";
    inline constexpr const char* rate = "speed of the lfo. note lengths when sync is on";
    inline constexpr const char* depth = "how far the lfo moves its knobs. below zero turns it upside down";
    inline constexpr const char* sync = "follow the session tempo";
    inline constexpr const char* assign = "then click any knob in the plugin to have this lfo move it. "
                                          "click a knob again to release it, and assign again when done";
    inline constexpr const char* clear = "release every knob from this lfo";
} // namespace tip
} // namespace lfobox
