/*
 * Wraps a JUCE parameter, filtering values on their way in and forwarding the other queries to the
 * wrapped object. Normalised values arrive through setValue; plain ones are first converted by the
 * range, whose snapping hands NaN on so that setValue can still replace it with the default.
 */
#include "FiniteParameter.h"

#include <cmath>

namespace
{
juce::AudioProcessorParameterWithIDAttributes attributesOf (const juce::RangedAudioParameter& p)
{
    return juce::AudioProcessorParameterWithIDAttributes()
        .withLabel (p.label)
        .withCategory (p.category)
        .withMeta (p.isMetaParameter())
        .withAutomatable (p.isAutomatable())
        .withInverted (p.isOrientationInverted());
}

// The wrapped range, except that snapping lets NaN through: JUCE's integer snapping rounds it
// to 0, a plain value the host never sent, before setValue could see it (the LV2 wrapper
// converts a host's plain value with it).
juce::NormalisableRange<float> keepingNaN (const juce::NormalisableRange<float>& r)
{
    // The lambdas hold a reference to r, so r must outlive the result; here it belongs to the
    // parameter that wrapped owns.
    juce::NormalisableRange<float> result (
        r.start, r.end,
        [&r] (float, float, float v) { return r.convertFrom0to1 (v); },
        [&r] (float, float, float v) { return r.convertTo0to1 (v); },
        [&r] (float, float, float v) { return std::isnan (v) ? v : r.snapToLegalValue (v); });
    // The constructor taking functions leaves these at their defaults, so they are copied for code
    // that reads the fields directly.
    result.interval = r.interval;
    result.skew = r.skew;
    result.symmetricSkew = r.symmetricSkew;
    return result;
}
} // namespace

// The base is built first, while p still owns the parameter. The range reads wrapped, so wrapped
// must stay declared before it.
FiniteParameter::FiniteParameter (std::unique_ptr<juce::RangedAudioParameter> p)
    : RangedAudioParameter ({ p->getParameterID(), p->getVersionHint() }, p->name, attributesOf (*p)),
      wrapped (std::move (p)),
      range (keepingNaN (wrapped->getNormalisableRange()))
{
}

float FiniteParameter::finiteNormalised (float value, float normalisedDefault) noexcept
{
    // NaN is tested first because comparisons with it are false, so jlimit would return it
    // unchanged. Plus infinity becomes 1, minus infinity 0.
    return std::isnan (value) ? normalisedDefault : juce::jlimit (0.0f, 1.0f, value);
}

float FiniteParameter::getValue() const                 { return wrapped->getValue(); }
void FiniteParameter::setValue (float newValue)         { wrapped->setValue (finiteNormalised (newValue, wrapped->getDefaultValue())); }
float FiniteParameter::getDefaultValue() const          { return wrapped->getDefaultValue(); }
int FiniteParameter::getNumSteps() const                { return wrapped->getNumSteps(); }
bool FiniteParameter::isDiscrete() const                { return wrapped->isDiscrete(); }
bool FiniteParameter::isBoolean() const                 { return wrapped->isBoolean(); }
juce::StringArray FiniteParameter::getAllValueStrings() const { return wrapped->getAllValueStrings(); }

juce::String FiniteParameter::getText (float normalisedValue, int maximumStringLength) const
{
    return wrapped->getText (normalisedValue, maximumStringLength);
}

float FiniteParameter::getValueForText (const juce::String& text) const
{
    return wrapped->getValueForText (text);
}
