#pragma once

#include "EffectDescription.h"

// Up to three tanh stages whose number and strength grow with the drive.
class SaturationEffect : public fx::NoBuffers
{
public:
    static constexpr fx::ParamRow rows[] = {
        fx::knob ("satDrive", 0).reads (fx::into<&FxParams::satDrive, fx::tenth>)
            .onKnob (0, "drive", "how hard the band is pushed into saturation"),
        fx::knob ("satMix", 0).reads (fx::into<&FxParams::satMix, fx::tenth>).onKnob (1, "mix", fx::tips::mix),
    };
    static constexpr fx::EffectDescription description { fxSaturation, "saturation", 4, rows };

    void prepare (float sampleRate, int maximumBlockSize = 0);
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    static float shape (float x, float drive) noexcept;

    float satDriveSmoothed = 0.0f;   // kept across type changes
};
