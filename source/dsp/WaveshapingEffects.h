/*
 * Declares three distortion effects, each pairing its knob rows and description with per-sample
 * processing. State that outlives a sample is either a smoothed control, which reset() keeps, or
 * held audio, which reset() clears. The saturation and digital effects return the input untouched
 * at zero mix and leave their state frozen meanwhile.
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
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    WavefolderEngine wavefolder;
};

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
    // The smoothed drive moves 0.5 % of the remaining way per channel, so twice per stereo sample.
    // Below 0.001 the wet signal is the input itself.
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    // Drive is capped at 0.7; the second stage joins above 0.35 and the third above 0.55. A drive
    // of 0.5 therefore runs two stages, the first being tanh(3.5x) / 1.3.
    static float shape (float x, float drive) noexcept;

    float satDriveSmoothed = 0.0f;   // kept across type changes
};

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
    // Rounding uses 2^(4 + 8(1 - digBits)) steps per unit: 256 at 0.5 and 16 at 1. At 0.001 or
    // below it is skipped.
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    // Keeps the remainder after a capture so fractional hold lengths average out: at digRate 0.5
    // the length is 22.5, and holds alternate between 23 and 22 samples.
    float digCount = 0.0f;          // samples counted since the last capture
    float digHeld[2] { 0.0f, 0.0f };
};
