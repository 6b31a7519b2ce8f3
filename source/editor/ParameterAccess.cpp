/*
 * Looks parameters up by ID in the tree and turns an empty or unknown ID into null, zero or the
 * caller's fallback, so components can read without checking first.
 */
#include "editor/ParameterAccess.h"

juce::RangedAudioParameter* ParameterAccess::getParameter (const juce::String& paramId) const
{
    return paramId.isEmpty() ? nullptr : state->getParameter (paramId);
}

float ParameterAccess::normalisedValue (const juce::String& paramId) const
{
    const auto* param = getParameter (paramId);
    return param != nullptr ? param->getValue() : 0.0f;
}

float ParameterAccess::rawValue (const juce::String& paramId, float fallback) const
{
    const auto* value = paramId.isEmpty() ? nullptr : state->getRawParameterValue (paramId);
    return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
}
