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
