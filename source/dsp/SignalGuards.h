#pragma once

#include <algorithm>
#include <cmath>

// Guards several effects put on their samples and followers.
namespace vantle::dsp
{
inline float limitUnit (float v) noexcept
{
    return std::clamp (v, -1.0f, 1.0f);
}

// Followers only move towards their parameter, so a non-finite value can only
// come from a bad target; snapping decays that reach the subnormal range to 0
// changes no output, since both followers switch off below 0.001.
inline float sanitizeFollower (float v) noexcept
{
    if (! std::isfinite (v) || std::abs (v) < 1.0e-20f)
        return 0.0f;

    return v;
}

// Keeps NaN and infinity out of the rings: one bad input must not echo on.
inline float finiteOrZero (float v) noexcept
{
    return std::isfinite (v) ? v : 0.0f;
}
} // namespace vantle::dsp
