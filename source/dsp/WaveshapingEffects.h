#pragma once

#include "FxParams.h"

// Gain stage followed by a reflecting folder; one instance serves both channels.
class WavefolderEngine
{
public:
    float process (float x, float gain, float target) noexcept;

    float fold = 0.0f;   // smoothed fold amount, kept across type changes
};

class WavefolderEffect
{
public:
    void prepare (float sampleRate);
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    WavefolderEngine wavefolder;
};

// Up to three tanh stages whose number and strength grow with the drive.
class SaturationEffect
{
public:
    void prepare (float sampleRate);
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    static float shape (float x, float drive) noexcept;

    float satDriveSmoothed = 0.0f;   // kept across type changes
};

// Sample-and-hold rate reduction followed by rounding to fewer levels.
class DigitalEffect
{
public:
    void prepare (float sampleRate);
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    float digCount = 0.0f;          // samples counted since the last capture
    float digHeld[2] { 0.0f, 0.0f };
};
