#pragma once

#include <vector>

#include "FxParams.h"

// Stereo echo with a smoothed time, a slow time modulation and a low-passed
// feedback path; its loop mode replays the last delay-length of audio.
class DelayEngine
{
public:
    static constexpr int ringSize = 131072;
    static constexpr int ringMask = ringSize - 1;

    void prepare();
    void reset() noexcept;
    StereoSample process (float left, float right, float sampleRate, const FxParams& p) noexcept;

    std::vector<float> ringL, ringR;
    int write = 0;
    float modPhase = 0.0f;
    // Glide and loop positions are double: in float the glide stalls short of long
    // times and the loop's read step is quantised high in the ring (audibly flat).
    double time = 0.0;
    double loopPos = 0.0;
    double loopLen = 0.0;
    double loopStart = 0.0;
    float loopTime = 5.0f;
    float lowpassL = 0.0f, lowpassR = 0.0f;
    bool looping = false;
    bool ready = false;
};

// Delays each channel by its own smoothed time, without feedback.
class SampleDelayEngine
{
public:
    static constexpr int ringSize = 22050;

    void prepare();
    void reset() noexcept;
    StereoSample process (float left, float right, float sampleRate, const FxParams& p) noexcept;

    std::vector<float> ringL, ringR;
    int write = 0;
    // Double, so that a settled glide lands on its target sample exactly.
    double delayL = 0.0, delayR = 0.0;
    bool ready = false;
};

class DelayEffect
{
public:
    void prepare (float sampleRate);
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    DelayEngine engine;
};

class SampleDelayEffect
{
public:
    void prepare (float sampleRate);
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    SampleDelayEngine engine;
};
