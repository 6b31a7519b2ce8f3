/*
 * Holds one captured stereo pair for a stretch of samples, optionally rounds it and mixes it with
 * the input. The hold state carries over from one process call to the next until reset clears it.
 */
#pragma once

#include "EffectDescription.h"

// Sample-and-hold rate reduction followed by rounding to fewer levels.
class DigitalEffect : public fx::NoBuffers
{
public:
    static constexpr fx::ParamRow rows[] = {
        fx::knob ("digRate", 0).reads (fx::into<&FxParams::digRate, fx::tenth>).onKnob (0, "rate", "sample rate reduction"),
        fx::knob ("digBits", 0).reads (fx::into<&FxParams::digBits, fx::tenth>).onKnob (1, "bits", "bit depth reduction"),
        fx::knob ("digMix", 0).reads (fx::into<&FxParams::digMix, fx::tenth>).onKnob (2, "mix", fx::tips::mix),
    };
    static constexpr fx::EffectDescription description { fxDigital, "digital", 6, rows };

    void prepare (float sampleRate, int maximumBlockSize = 0);
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    // The fraction left after a capture is carried over: a hold length of 2.5 alternates holds of
    // 3 and 2 samples.
    float digCount = 0.0f;          // samples counted since the last capture
    float digHeld[2] { 0.0f, 0.0f };
};
