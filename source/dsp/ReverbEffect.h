#pragma once

#include <array>
#include <vector>

#include "FxParams.h"

// Mono Schroeder reverberator: four parallel feedback combs into two series allpasses.
// The comb lengths follow the length control; the feedback stays put.
class SchroederReverb
{
public:
    // The longest a ring may be; each is only as long as its delay can reach at the prepared rate.
    static constexpr int ringSize = 131072;
    static constexpr int ringMask = ringSize - 1;

    // Ring lengths: a comb holds its delay at length 8 with the full wobble, an allpass
    // its fixed delay, the reverse ring the segment playing backwards plus the one recording.
    static int combSizeFor (int comb, float sampleRate) noexcept;
    static int allpassSizeFor (int allpass) noexcept;
    static int reverseSizeFor (float sampleRate) noexcept;

    // Preparation thread. Reallocates (and clears) only a ring whose length changes.
    void prepare (float sampleRate);
    // Not while the reverb plays: frees the rings; the next prepare builds them again.
    void release() noexcept;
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
    // The comb feedback of the last length and rate: both hold for a sub-block at least.
    float feedbackLength = -1.0f, feedbackRate = 0.0f, feedbackGain = 0.0f;
    int combMask[4] {};
    int allpassMask[2] {};
    int reverseMask = 0;
    // Tests only: every ring at its longest, the reference a shortened ring must match.
    bool fullSizeRings = false;
    BuffersReady ready;
};

// Normal, gated and reverse reverb on the mono sum, blended back into both channels.
class ReverbEffect
{
public:
    void prepare (float sampleRate);
    void release() noexcept { schroeder.release(); }
    bool isReady() const noexcept { return schroeder.ready; }
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    SchroederReverb schroeder;

private:
    float processReverse (float mono, float sampleRate, float length) noexcept;
    float processGated (float mono, float sampleRate, float length, float mod) noexcept;
};
