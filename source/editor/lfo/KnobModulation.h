#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace lfobox
{
// Where a knob's modulation arc ends: the value the processor plays for this parameter,
// as a position of the knob (the parameter's own 0..1 scale, skew included). The processor
// moves the value linearly across the range, so a skewed knob is converted both ways.
float modulatedKnobPosition (const juce::RangedAudioParameter& param, float normalisedValue,
                             float lfoValue, float depth);

} // namespace lfobox
