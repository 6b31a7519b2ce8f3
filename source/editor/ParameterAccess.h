#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/ParameterGestures.h"

// The parameters as the editor's components see them: the tree their attachments bind to,
// lookups by ID (null for an unknown one) and the gesture helper for writes outside
// attachments. A cheap copy: it only points at the tree. Message thread unless said otherwise.
class ParameterAccess
{
public:
    explicit ParameterAccess (juce::AudioProcessorValueTreeState& tree) noexcept : state (&tree) {}

    juce::AudioProcessorValueTreeState& apvts() const noexcept { return *state; }
    juce::RangedAudioParameter* getParameter (const juce::String& paramId) const;
    // The value 0..1 of a parameter (0 when there is none).
    float normalisedValue (const juce::String& paramId) const;
    // The raw value in the parameter's own units, lock-free (fallback when there is none).
    float rawValue (const juce::String& paramId, float fallback = 0.0f) const;
    // The one way a component writes a parameter outside an attachment.
    ParameterGestures gestures() const noexcept { return ParameterGestures (*state); }

private:
    juce::AudioProcessorValueTreeState* state;
};
