#pragma once

#include <vector>

#include "FxParams.h"

// Stereo echo with a smoothed time, a slow time modulation and a low-passed
// feedback path; its loop mode replays the last delay-length of audio.
class DelayEngine
{
public:
    // Positions run modulo ringSize whatever the rings' length; the rings hold the longest
    // time plus the deepest modulation at the prepared rate (a power of two, at most ringSize).
    static constexpr int ringSize = 131072;
    static constexpr int ringMask = ringSize - 1;
    static int ringSizeFor (float sampleRate) noexcept;

    // Preparation thread. Reallocates (and clears) the rings only when their length changes.
    void prepare (float sampleRate);
    void release() noexcept;
    void reset() noexcept;
    StereoSample process (float left, float right, float sampleRate, const FxParams& p) noexcept;

    std::vector<float> ringL, ringR;
    int mask = 0;   // of the rings as allocated
    // Tests only: the rings at their longest, the reference a shortened ring must match.
    bool fullSizeRings = false;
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
    BuffersReady ready;
};

// Delays each channel by its own smoothed time, without feedback.
class SampleDelayEngine
{
public:
    // The longest the rings may be; they hold the 250 ms of the knobs' top at the prepared rate.
    static constexpr int ringSize = 22050;
    static int ringSizeFor (float sampleRate) noexcept;

    // Preparation thread. Reallocates (and clears) the rings only when their length changes.
    void prepare (float sampleRate);
    void release() noexcept;
    void reset() noexcept;
    StereoSample process (float left, float right, float sampleRate, const FxParams& p) noexcept;

    std::vector<float> ringL, ringR;
    int size = 0;   // of the rings as allocated
    // Tests only: the rings at their longest, the reference a shortened ring must match.
    bool fullSizeRings = false;
    int write = 0;
    // Double, so that a settled glide lands on its target sample exactly.
    double delayL = 0.0, delayR = 0.0;
    BuffersReady ready;
};

class DelayEffect
{
public:
    void prepare (float sampleRate);
    // Not while the effect plays: frees the rings; the next prepare builds them again.
    void release() noexcept { engine.release(); }
    bool isReady() const noexcept { return engine.ready; }
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    DelayEngine engine;
};

class SampleDelayEffect
{
public:
    void prepare (float sampleRate);
    // Not while the effect plays: frees the rings; the next prepare builds them again.
    void release() noexcept { engine.release(); }
    bool isReady() const noexcept { return engine.ready; }
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    SampleDelayEngine engine;
};
