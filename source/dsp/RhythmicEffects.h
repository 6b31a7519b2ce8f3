#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "FxParams.h"

// One channel of the stutter: records into a ring and replays the previous slice
// in eight steps gated by a pattern.
class StutterEngine
{
public:
    static constexpr int ringSize = 65536;
    static constexpr int ringMask = ringSize - 1;
    static constexpr int numPatterns = 15;
    static constexpr int randomPattern = 15;
    static const std::uint8_t PATTERNS[numPatterns][8];

    void prepare();
    void release() noexcept;
    void reset() noexcept;
    float process (float x, float sampleRate, const StuParams& p, double bpm) noexcept;

    std::vector<float> ring;
    int write = 0;
    float sliceLength = 0.0f;
    int counter = 0;
    int sliceStart = 0;
    int pattern = -1;
    std::uint32_t rngState = 12345u;
    int lastStep = -1;
    bool lastOn = true;
    float gate = 0.0f;
    // Read by the editor without the lock; written only by the audio thread.
    std::atomic<std::uint8_t> randomMask { 170 };
    BuffersReady ready;
};

class StutterEffect
{
public:
    void prepare (float sampleRate);
    // Not while the stutter plays: frees the rings; the next prepare builds them again.
    void release() noexcept;
    bool isReady() const noexcept { return stutterL.ready && stutterR.ready; }
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    StutterEngine stutterL, stutterR;
};

// Moves the two channels' levels against each other with an LFO.
class PannerEffect
{
public:
    void prepare (float) {}
    void reset() {}   // the panner holds no audio history
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    double panPhase = 0.0;   // radians; double, as a slow rate's step is tiny
    float panTarget = 0.0f;
    float panRandom = 0.0f;
    int panCounter = 0;
};
