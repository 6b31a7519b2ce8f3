#pragma once

#include <vector>

#include "FxParams.h"

// Two slowly swept taps, one per channel; the right sweep runs a quarter cycle
// ahead and inverted, which widens the image.
class ChorusEffect
{
public:
    // The longest the rings may be; they hold the deepest sweep (55 ms) at the prepared rate.
    static constexpr int ringSize = 65536;
    static int ringSizeFor (float sampleRate) noexcept;

    // Preparation thread. Reallocates (and clears) the rings only when their length changes.
    void prepare (float sampleRate);
    // Not while the chorus plays: frees the rings; the next prepare builds them again.
    void release() noexcept;
    bool isReady() const noexcept { return ready; }
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    std::vector<float> ringL, ringR;
    int write = 0;
    int mask = 0;
    float phase[2] { 0.0f, 0.0f };   // left and right sweep, radians
    // Tests only: the rings at their longest, the reference a shortened ring must match.
    bool fullSizeRings = false;
    BuffersReady ready;
};

// One channel of the flanger: a short swept delay with feedback.
class FlangerEngine
{
public:
    // The longest the ring may be; it holds the deepest sweep (6.5 ms) at the prepared rate.
    static constexpr int ringSize = 8192;
    static int ringSizeFor (float sampleRate) noexcept;

    // Preparation thread. Reallocates (and clears) the ring only when its length changes.
    void prepare (float sampleRate);
    // Without a rate: the longest ring, which serves any rate.
    void prepare();
    void release() noexcept;
    void reset();
    float process (float x, float sampleRate, const FlangerParams& params, double bpm) noexcept;

    std::vector<float> ring;
    int write = 0;
    int mask = 0;
    // Tests only: the ring at its longest, the reference a shortened ring must match.
    bool fullSizeRing = false;
    double phase = 0.0;   // sweep, radians
    float randomTarget = 0.0f;
    float randomSmoothed = 0.0f;
    int randomCounter = 0;
    BuffersReady ready;
};

// One channel of the phaser: eight first-order allpasses with feedback. No buffers.
class PhaserEngine
{
public:
    void reset();
    float process (float x, float sampleRate, const PhaserParams& params, double bpm) noexcept;

    float x1[8] {};
    float y1[8] {};
    double phase = 0.0;   // sweep, radians
    float feedback = 0.0f;
    float randomTarget = 0.0f;
    float randomSmoothed = 0.0f;
    int randomCounter = 0;
};

class FlangerEffect
{
public:
    void prepare (float sampleRate);
    // Not while the flanger plays: frees the rings; the next prepare builds them again.
    void release() noexcept;
    bool isReady() const noexcept { return flangerL.ready && flangerR.ready; }
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    FlangerEngine flangerL, flangerR;
};

class PhaserEffect
{
public:
    void prepare (float sampleRate);
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    PhaserEngine phaserL, phaserR;
};
