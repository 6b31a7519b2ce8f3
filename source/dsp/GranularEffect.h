#pragma once

#include <cstdint>
#include <vector>

#include "FxParams.h"

// One channel of the granular cloud: records into a ring and replays it as
// Hann-windowed grains, transposed and scattered.
class GranularEngine
{
public:
    static constexpr int ringSize = 88200;
    static constexpr int numGrains = 8;

    // Closest and farthest distance behind the write point a read head may use
    // and still read only audio recorded in order.
    static constexpr double minDistance = 1.0;
    static constexpr double maxDistance = ringSize - 1.0;

    struct Grain
    {
        // Double: a float position steps in coarse units high in the ring,
        // which puts transposed grains many cents off pitch.
        double pos = 0.0;
        double rate = 1.0;
        float phase = 0.0f;
        float phaseStep = 0.0f;
        float gain = 0.0f;
        // Reads left before the head would reach the write point; the grain fades out ahead of it.
        double clearance = 0.0;
        bool active = false;
    };

    void prepare();
    void release() noexcept;
    void reset() noexcept;
    float process (float x, float sampleRate, const GranularParams& p) noexcept;

    std::vector<float> ring;
    int write = 0;
    bool frozen = false;
    BuffersReady ready;
    Grain grains[numGrains];
    std::uint32_t rngState = 12345u;
    float spawnCountdown = 0.0f;

private:
    void nextRandom() noexcept;
    float uniform() const noexcept;
    void refitGrains() noexcept;
};

class GranularEffect
{
public:
    void prepare (float sampleRate);
    // Not while the granular plays: frees the rings; the next prepare builds them again.
    void release() noexcept;
    bool isReady() const noexcept { return granularL.ready && granularR.ready; }
    void reset();
    StereoSample process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept;

    GranularEngine granularL, granularR;
};
