#pragma once

#include <map>

#include <juce_audio_processors/juce_audio_processors.h>

namespace lfobox
{
// Where a knob's modulation arc ends: the value the processor plays for this parameter,
// as a position of the knob (the parameter's own 0..1 scale, skew included). The processor
// moves the value linearly across the range, so a skewed knob is converted both ways.
float modulatedKnobPosition (const juce::RangedAudioParameter& param, float normalisedValue,
                             float lfoValue, float depth);

// One reading of the attachment map for a refresh: the LFO stored for each parameter, and
// whether the processor plays that attachment (it plays only the first routes of the map in
// key order whose parameters exist).
class KnobRoutes
{
public:
    static constexpr int maxPlayedRoutes = 128;

    KnobRoutes() = default;
    KnobRoutes (const std::map<juce::String, int>& assignments, const juce::AudioProcessorValueTreeState& tree);

    // The LFO number 1..6 stored for paramId, 0 when none.
    int lfoOf (const juce::String& paramId) const;
    // True when the stored attachment of paramId is one the processor plays.
    bool plays (const juce::String& paramId) const;
    // True when some attachment is to LFO number lfo (1..6).
    bool usesLfo (int lfo) const;

private:
    struct Route
    {
        int lfo = 0;
        bool played = false;
    };
    std::map<juce::String, Route> routes;
};
} // namespace lfobox
