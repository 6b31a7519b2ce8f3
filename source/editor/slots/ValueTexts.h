#pragma once

#include <array>

#include <juce_core/juce_core.h>

#include "dsp/EffectDescription.h"

// The knobs' value texts, in knob units (mostly 0..10). Each only formats.
namespace slots::texts
{
inline constexpr std::array<const char*, 7> barsText { "4", "2", "1", "1/2", "1/4", "1/8", "1/16" };
inline constexpr std::array<const char*, 6> stutterSyncText { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" };

// Interval names of the harmonizer's scale modes 0..6, by knob step 0..14 (7 is the unison).
extern const std::array<std::array<const char*, 15>, 7> modeNames;

// Nearest integer, halves away from zero.
int rounded (double v) noexcept;

juce::String decayText (double v);
juce::String grainPitchText (double v);
juce::String grainSizeText (double v);
juce::String delayText (double v);
juce::String feedbackText (double v);
juce::String rateText (double v, bool sync);
juce::String phaserRateText (double v, bool manual, bool sync);
juce::String stutterRateText (double v, bool sync);
juce::String patternText (double v);
juce::String thresholdText (double v);
juce::String ratioText (double v);
juce::String gateText (double v);
juce::String makeupText (double v);
// modeValue is the raw "harmMode" value; modes 7 and above are chromatic.
juce::String intervalText (double v, float modeValue);

// How a knob's value text is made; what the panel's state adds is passed in when the text is drawn.
using Format = fx::Format;

struct Context
{
    bool sync = true;
    bool manual = false;
    float harmMode = 0.0f;
};

// Empty for Format::plain (the knob's own one-decimal text).
juce::String format (Format, double v, const Context&);
} // namespace slots::texts
