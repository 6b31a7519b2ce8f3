#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Random.h"

// The LFO of the flanger and the phaser: rate, phase and the shapes of their sweep.
namespace vantle::dsp
{
constexpr double twoPiD = 2.0 * std::numbers::pi;

inline double sweepFrequency (float rate, bool sync, double bpm) noexcept
{
    if (sync && bpm > 0.0)
    {
        const double beats = std::pow (2.0, (5.0 - (double) rate) * 0.5);
        return (bpm / 60.0) / std::max (beats, 0.001);
    }

    return 2.0 * (double) rate * (double) rate + 0.02;
}

// The phase is kept in double: at the slowest rates a step is a few millionths of a radian,
// which single precision rounds away by several percent near the top of the cycle.
inline double advancePhase (double phase, double freq, float sampleRate) noexcept
{
    auto next = phase + freq * twoPiD / (double) sampleRate;

    if (next > twoPiD)
        next -= twoPiD;

    // An absurd host tempo can step more than a cycle per sample.
    if (! (next >= 0.0 && next <= twoPiD))
        next = std::isfinite (next) ? std::fmod (std::abs (next), twoPiD) : 0.0;

    return next;
}

// A new target once per sweep period, approached with a 20 ms time constant.
inline float randomSweep (float& target, float& smoothed, int& counter, double freq, float sampleRate, bool bipolar) noexcept
{
    const auto period = std::max ((int) ((double) sampleRate / std::max (freq, 0.01)), 1);

    if (++counter >= period)
    {
        counter = 0;
        const float r = (float) vantle::dsp::nextRandom() / 2147483648.0f;
        target = bipolar ? 2.0f * r - 1.0f : r;
    }

    smoothed += (target - smoothed) * (1.0f - std::exp (-1.0f / (0.02f * sampleRate)));
    return smoothed;
}

inline float triangle (float u) noexcept
{
    return u < 0.5f ? 4.0f * u - 1.0f : 3.0f - 4.0f * u;
}

inline float square (float u) noexcept
{
    return std::tanh (8.0f * triangle (u)) / std::tanh (8.0f);
}
} // namespace vantle::dsp
