/*
 * Declares the folding effect together with the knob rows and description that present it. The
 * effect owns one engine, whose fold follower carries over from sample to sample and survives
 * reset() unless its value has to be sanitized.
 */
#pragma once

#include "EffectDescription.h"

// Gain stage followed by a reflecting folder; one instance serves both channels.
class WavefolderEngine
{
public:
    float process (float x, float gain, float target) noexcept;

    float fold = 0.0f;   // smoothed fold amount, kept across type changes
};

class WavefolderEffect : public fx::NoBuffers
{
public:
    static constexpr fx::ParamRow rows[] = {
        fx::knob ("wfGain", 0).reads (fx::into<&FxParams::wfGain, fx::tenth>).onKnob (0, "gain", "gain going into the folder"),
        fx::knob ("wfFold", 0).reads (fx::into<&FxParams::wfFold, fx::tenth>)
            .onKnob (1, "folds", "how many times the wave folds back on itself"),
        fx::knob ("wfMix", 0).reads (fx::into<&FxParams::wfMix, fx::tenth>).onKnob (2, "mix", fx::tips::mix),
    };
    static constexpr fx::EffectDescription description { fxWavefolder, "wavefolder", 3, rows };

    void prepare (float sampleRate, int maximumBlockSize = 0);
    void reset();
    // The mix runs from dry at 0 to fully folded at 1; the engine runs even at 0, so the follower
    // keeps tracking its knob.
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    WavefolderEngine wavefolder;
};
