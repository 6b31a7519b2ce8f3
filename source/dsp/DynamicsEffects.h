#pragma once

#include "FxParams.h"

// Feed-forward RMS compressor on the mono sum, with a soft downward gate.
class CompressorEffect
{
public:
    void prepare (float sampleRate);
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
class EnvelopeEffect
{
public:
    void prepare (float sampleRate);
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    enum Stage : int
    {
        idle = 0,
        attack = 1,
        decay = 2,
        hold = 3,
        release = 4,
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
