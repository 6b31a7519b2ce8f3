/*
 * Turns a knob position into a linear share of the range, lets the processor's own function
 * modulate it, and converts the result back.
 */
#include "KnobModulation.h"

#include <cmath>

#include "PluginProcessor.h"

namespace lfobox
{
float modulatedKnobPosition (const juce::RangedAudioParameter& param, float normalisedValue,
                             float lfoValue, float depth)
{
    const auto& range = param.getNormalisableRange();
    const float span = range.end - range.start;
    const float v = std::isfinite (normalisedValue) ? juce::jlimit (0.0f, 1.0f, normalisedValue) : 0.0f;
    // Negated so that a NaN span also returns here, before the division.
    if (! (span > 0.0f))
        return v;

    // On a 0 to 100 range a value of 25 gives 0.25 whatever the skew.
    const float linear = (range.convertFrom0to1 (v) - range.start) / span;
    const float x = MultibandFXProcessor::modulatedPosition (linear, std::isfinite (lfoValue) ? lfoValue : 0.0f,
                                                              std::isfinite (depth) ? depth : 0.0f);
    const float played = juce::jlimit (range.start, range.end, range.start + x * span);
    return juce::jlimit (0.0f, 1.0f, param.convertTo0to1 (played));
}

} // namespace lfobox
