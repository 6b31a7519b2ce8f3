#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The editor's parameter writes that no attachment makes (a click on a button that is not
// bound, a drag on the display): each change is framed by the host's gesture calls, so a host
// records it as one edit and its automation write mode takes it. A cheap copy: it only points
// at the tree. Unknown IDs and values that are no number change nothing. Message thread.
class ParameterGestures
{
public:
    explicit ParameterGestures (juce::AudioProcessorValueTreeState& tree) noexcept : apvts (&tree) {}

    // A drag or a glide: begin, any number of sets, end.
    void begin (const juce::String& paramId) const;
    void setNormalised (const juce::String& paramId, float value) const;
    void setPlain (const juce::String& paramId, float plainValue) const;
    void end (const juce::String& paramId) const;

    // A click's change: begin, the new value, end.
    void writeNormalised (const juce::String& paramId, float value) const;
    void writePlain (const juce::String& paramId, float plainValue) const;

private:
    juce::RangedAudioParameter* find (const juce::String& paramId) const;

    juce::AudioProcessorValueTreeState* apvts;
};
