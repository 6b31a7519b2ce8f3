/*
 * Looks the parameter up afresh for every call and sends changes through the host-notifying
 * setter, with the write methods wrapping one set in a begin and end pair. Callers that use the
 * steps directly must match each begin with an end for the same ID.
 */
#include "editor/ParameterGestures.h"

#include <cmath>

juce::RangedAudioParameter* ParameterGestures::find (const juce::String& paramId) const
{
    return paramId.isEmpty() ? nullptr : apvts->getParameter (paramId);
}

void ParameterGestures::begin (const juce::String& paramId) const
{
    if (auto* param = find (paramId))
        param->beginChangeGesture();
}

void ParameterGestures::setNormalised (const juce::String& paramId, float value) const
{
    if (auto* param = find (paramId); param != nullptr && std::isfinite (value))
        param->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
}

void ParameterGestures::setPlain (const juce::String& paramId, float plainValue) const
{
    // The parameter's own range does the conversion, so the value is given in its units, not as
    // 0..1.
    if (auto* param = find (paramId); param != nullptr && std::isfinite (plainValue))
        param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

void ParameterGestures::end (const juce::String& paramId) const
{
    if (auto* param = find (paramId))
        param->endChangeGesture();
}

void ParameterGestures::writeNormalised (const juce::String& paramId, float value) const
{
    begin (paramId);
    setNormalised (paramId, value);
    end (paramId);
}

void ParameterGestures::writePlain (const juce::String& paramId, float plainValue) const
{
    // A value that is not finite still opens and closes the gesture, but sets nothing between.
    begin (paramId);
    setPlain (paramId, plainValue);
    end (paramId);
}
