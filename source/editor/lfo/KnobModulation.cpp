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
    if (! (span > 0.0f))
        return v;

    const float linear = (range.convertFrom0to1 (v) - range.start) / span;
    const float x = MultibandFXProcessor::modulatedPosition (linear, std::isfinite (lfoValue) ? lfoValue : 0.0f,
                                                              std::isfinite (depth) ? depth : 0.0f);
    const float played = juce::jlimit (range.start, range.end, range.start + x * span);
    return juce::jlimit (0.0f, 1.0f, param.convertTo0to1 (played));
}

KnobRoutes::KnobRoutes (const std::map<juce::String, int>& assignments, const juce::AudioProcessorValueTreeState& tree)
{
    int played = 0;
    for (const auto& [id, lfo] : assignments)
    {
        if (lfo < 1 || lfo > 6)
            continue;
        const bool resolves = tree.getParameter (id) != nullptr;
        const bool plays = resolves && played < maxPlayedRoutes;
        if (plays)
            ++played;
        routes.emplace_hint (routes.end(), id, Route { lfo, plays });
    }
}

int KnobRoutes::lfoOf (const juce::String& paramId) const
{
    if (paramId.isEmpty())
        return 0;
    const auto it = routes.find (paramId);
    return it != routes.end() ? it->second.lfo : 0;
}

bool KnobRoutes::plays (const juce::String& paramId) const
{
    const auto it = routes.find (paramId);
    return it != routes.end() && it->second.played;
}

bool KnobRoutes::usesLfo (int lfo) const
{
    for (const auto& [id, route] : routes)
        if (route.lfo == lfo)
            return true;
    return false;
}
} // namespace lfobox
