/*
 * Makes repeatable mono test signals as float vectors and measures their level, so a test can feed
 * a known input and check the output as RMS, peak or decibels.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace testing_support
{
inline std::vector<float> sine (float freq, float sampleRate, int n, float amp = 1.0f, int startSample = 0)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amp * (float) std::sin (2.0 * std::numbers::pi * freq * (i + startSample) / sampleRate);
    return v;
}

inline std::vector<float> impulse (int n, int at = 0, float amp = 1.0f)
{
    std::vector<float> v ((size_t) n, 0.0f);
    if (at >= 0 && at < n)
        v[(size_t) at] = amp;
    return v;
}

// Deterministic white noise in -amp..amp.
inline std::vector<float> noise (int n, float amp = 1.0f, std::uint32_t seed = 1)
{
    std::vector<float> v ((size_t) n);
    for (auto& s : v)
    {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the seed fit a float exactly: 0 gives -amp, 8388608 gives 0, and
        // 16777215 gives just under +amp.
        s = amp * ((float) (seed >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

inline double rms (const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX)
{
    to = std::min (to, v.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += (double) v[i] * v[i];
    // An empty range, or a from past the end, gives 0 instead of dividing by zero.
    return to > from ? std::sqrt (sum / (double) (to - from)) : 0.0;
}

inline float peak (const std::vector<float>& v)
{
    float p = 0.0f;
    for (float s : v)
        p = std::max (p, std::abs (s));
    return p;
}

// The floor turns a gain of 0 into -600 dB, not minus infinity.
inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-30)); }
} // namespace testing_support
