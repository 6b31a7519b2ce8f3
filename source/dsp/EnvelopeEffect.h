#pragma once

#include "EffectDescription.h"

// Attack-decay-sustain-release gain, triggered when the mono sum rises out of silence.
class EnvelopeEffect : public fx::NoBuffers
{
public:
    static constexpr fx::ParamRow rows[] = {
        fx::knob ("envAttack", 0).reads (fx::into<&FxParams::envAttack>).onKnob (0, "attack", "shapes the start of each hit"),
        fx::knob ("envSustain", 10).reads (fx::into<&FxParams::envSustain>).onKnob (1, "sustain", "shapes the body after each hit"),
        fx::knob ("envMix", 0).reads (fx::into<&FxParams::envMix>).onKnob (2, "mix", fx::tips::mix),
    };
    static constexpr fx::EffectDescription description { fxEnvelope, "envelope", 17, rows };

    void prepare (float sampleRate, int maximumBlockSize = 0);
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    enum Stage : int
    {
        idle = 0,
        attack = 1,
        decay = 2,
        hold = 3,
        releasing = 4,
    };

    // Kept across type changes; only sanitised.
    int envStage = idle;
    float envPhase = 0.0f;        // position within the stage, 0..1
    float envGain = 0.0f;         // gain of the last sample, 0..1
    float envFrom = 0.0f;         // level the release starts from
    float envSustainNow = 1.0f;   // smoothed sustain level
    float envPower = 0.0f;        // mean square of the detector
    bool envAbove = false;        // detector above the trigger level at the previous sample

private:
    void updateCoefficients (float sampleRate) noexcept;
    void sanitize() noexcept;

    float coefficientRate = 0.0f;
    float sustainStep = 0.0f;
    float detectorStep = 0.0f;
    float lineStep = 0.0f;
};
