#pragma once

#include "EffectDescription.h"

// Feed-forward RMS compressor on the mono sum, with a soft downward gate.
class CompressorEffect : public fx::NoBuffers
{
public:
    static constexpr fx::ParamRow rows[] = {
        fx::knob ("compThresh", 5).reads (fx::into<&FxParams::compThresh>)
            .onKnob (0, "thresh", "level where compression starts", fx::Format::threshold),
        fx::knob ("compRatio", 3).reads (fx::into<&FxParams::compRatio>)
            .onKnob (1, "ratio", "how much the level is reduced above the threshold", fx::Format::ratio),
        fx::knob ("compGate", 0).reads (fx::into<&FxParams::compGate>)
            .onKnob (2, "gate", "level below which the band is silenced. 0 is off", fx::Format::gate),
        fx::knob ("compMakeup", 5).reads (fx::into<&FxParams::compMakeup>)
            .onKnob (3, "makeup", "gain added after compression", fx::Format::makeup),
        fx::boolean ("compFast", false).reads (fx::into<&FxParams::compFast, fx::flag>).on (fx::Control::modeSwitch),
    };
    static constexpr fx::EffectDescription description { .type = fxCompressor, .name = "compressor", .menuId = 11,
                                                         .rows = rows, .modeSwitch = fx::SwitchKind::compSpeed,
                                                         .modeSwitchTip = "how quickly the compressor reacts" };

    void prepare (float sampleRate, int maximumBlockSize = 0);
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    // Kept across type changes; only sanitised.
    float compPower = 0.0f;   // mean square of the detector
    float compGain = 1.0f;    // smoothed gain

private:
    void updateCoefficients (float sampleRate) noexcept;

    float coefficientRate = 0.0f;
    float detectorStep = 0.0f;
    // The makeup gain of the last knob value, which holds for a sub-block at least.
    float makeupKnob = -1.0f, makeupGain = 1.0f;
    float fastAttackStep = 0.0f, fastReleaseStep = 0.0f;
    float slowAttackStep = 0.0f, slowReleaseStep = 0.0f;
};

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
