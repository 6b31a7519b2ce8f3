#pragma once

#include <cmath>

// Guards and smoothing the two delays share.
namespace vantle::dsp
{
inline float finiteOr (float v, float fallback) noexcept
{
    return std::isfinite (v) ? v : fallback;
}

inline bool usableRate (float sampleRate) noexcept
{
    return std::isfinite (sampleRate) && sampleRate > 0.0f;
}

// A double glide stalls a hair short of its target; land on it instead.
inline void glide (double& value, double target, double coeff) noexcept
{
    value += (target - value) * coeff;
    if (std::abs (target - value) < 1.0e-6)
        value = target;
}
} // namespace vantle::dsp
