#pragma once

#include <array>
#include <vector>

#include "FxParams.h"

// Mono Schroeder reverberator: four parallel feedback combs into two series allpasses.
// The comb lengths follow the length control; the feedback stays put.
class SchroederReverb
{
public:
    static constexpr int ringSize = 131072;
    static constexpr int ringMask = ringSize - 1;

    void prepare();
    void reset() noexcept;
    float processSchroeder (float x, float sampleRate, float length, float mod) noexcept;

    std::array<std::vector<float>, 4> comb;
    std::array<std::vector<float>, 2> allpass;
    std::vector<float> reverseRing;
    int combPos[4] {};
    int allpassPos[2] {};
    int reverseWrite = 0;
    int reverseCount = 0;
    int reverseStart = 0;
    float modPhase = 0.0f;
    float gateGain = 0.0f;
    bool ready = false;
};

// Normal, gated and reverse reverb on the mono sum, blended back into both channels.
class ReverbEffect
{
public:
    void prepare (float sampleRate);
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    SchroederReverb schroeder;

private:
    float processReverse (float mono, float sampleRate, float length) noexcept;
    float processGated (float mono, float sampleRate, float length, float mod) noexcept;
};
