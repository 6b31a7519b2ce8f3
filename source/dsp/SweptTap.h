#pragma once

#include <algorithm>
#include <vector>

// The swept, interpolated delay taps of the chorus and the flanger.
namespace vantle::dsp
{
// Also catches NaN, which would make the index computation undefined.
inline float clampDelay (float d, float maxDelay) noexcept
{
    if (! (d >= 1.0f))
        return 1.0f;
    return std::min (d, maxDelay);
}

inline float readRing (const std::vector<float>& ring, int write, int mask, float delay) noexcept
{
    const auto i = (int) delay;
    const float f = delay - (float) i;
    return ring[(size_t) ((write - i) & mask)] * (1.0f - f)
         + ring[(size_t) ((write - i - 1) & mask)] * f;
}
} // namespace vantle::dsp
