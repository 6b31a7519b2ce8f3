/*
 * Animates a slider owned elsewhere: callers wake it on mouse activity or give it a value to glide
 * to, and paint code reads the result through nearOf.
 */
#pragma once

#include <functional>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vantle::ui
{
// The hover and glide animator a knob owns. Its only output to painters is the slider's
// "near" property.
class SliderMotion : public juce::Timer
{
public:
    // Both are kept as plain pointers and used on each tick, so they must outlive the running
    // timer.
    SliderMotion (juce::Component& host, juce::Slider& slider);
    ~SliderMotion() override;

    void wake();
    void glideTo (double target);
    void timerCallback() override;

    static float nearOf (juce::Slider& slider);

    std::function<bool()> keepNear;
    // Asked once when a glide starts; if empty or returning null, the glide runs without a
    // gesture.
    std::function<juce::RangedAudioParameter*()> gestureParameter;
    // Hover strength from 0 to 1, moving towards isNear.
    float near = 0.0f;
    juce::Component* host = nullptr;
    juce::Slider* slider = nullptr;
    juce::RangedAudioParameter* glideParameter = nullptr;
    bool isNear = false;
    bool gliding = false;
    bool hasDefault = false;
    double defaultValue = 0.0;
    double glideFrom = 0.0;
    double glideTarget = 0.0;
    float glideProgress = 0.0f;

private:
    void updateNear();
    void endGlide();

    JUCE_DECLARE_NON_COPYABLE (SliderMotion)
};
} // namespace vantle::ui
