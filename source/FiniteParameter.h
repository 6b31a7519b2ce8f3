#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

// A JUCE parameter that only ever holds finite values. Hosts and broken automation lanes send
// NaN and infinities, which JUCE's parameters store as they come and its XML writer cannot
// write. JUCE's parameter classes keep their setters private, so this one owns the JUCE
// parameter, answers with it for everything the host sees and checks the value on its way in:
// NaN is the default, an infinity the end of the range it points to.
class FiniteParameter final : public juce::RangedAudioParameter
{
public:
    explicit FiniteParameter (std::unique_ptr<juce::RangedAudioParameter> parameterToWrap);

    // The JUCE parameter that stores the value and gives the texts.
    const juce::RangedAudioParameter& getWrapped() const noexcept { return *wrapped; }

    // What a normalised value from outside stands for, given the parameter's normalised default.
    static float finiteNormalised (float value, float normalisedDefault) noexcept;

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    juce::StringArray getAllValueStrings() const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    const std::unique_ptr<juce::RangedAudioParameter> wrapped;
    const juce::NormalisableRange<float> range;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiniteParameter)
};
