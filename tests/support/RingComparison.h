#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Signals.h"

namespace testing_support
{
// The rates a rate-sized ring is checked at.
inline constexpr float ringTestRates[] { 44100.0f, 48000.0f, 96000.0f, 192000.0f };

// Noise in bursts with silent gaps, so that tails ring out into the quiet.
inline std::vector<float> burstyNoise (int n, float sampleRate, std::uint32_t seed)
{
    auto v = noise (n, 0.7f, seed);
    const int period = std::max ((int) (0.3f * sampleRate), 1);
    for (int i = 0; i < n; ++i)
        if ((i / period) % 3 == 2)
            v[(size_t) i] = 0.0f;
    return v;
}

inline bool sameBits (float a, float b)
{
    std::uint32_t x, y;
    std::memcpy (&x, &a, sizeof x);
    std::memcpy (&y, &b, sizeof y);
    return x == y;
}

// Runs n stereo samples through an effect with rate-sized rings and one with the longest rings,
// with the parameters paramsAt (sample index) gives; the first sample at which they differ, or -1.
template <typename Effect, typename ParamsAt>
long firstDifference (Effect& shortened, Effect& longest, int n, float sampleRate, ParamsAt&& paramsAt, double bpm = 120.0)
{
    const auto left = burstyNoise (n, sampleRate, 3);
    const auto right = burstyNoise (n, sampleRate, 4);

    for (int i = 0; i < n; ++i)
    {
        const auto p = paramsAt (i);
        const auto a = shortened.process (left[(size_t) i], right[(size_t) i], sampleRate, p, bpm);
        const auto b = longest.process (left[(size_t) i], right[(size_t) i], sampleRate, p, bpm);
        if (! sameBits (a.left, b.left) || ! sameBits (a.right, b.right))
            return i;
    }
    return -1;
}
} // namespace testing_support
