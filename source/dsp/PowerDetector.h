#pragma once

#include <cmath>

namespace vantle::dsp
{
// A detector fed a NaN or an overflowing sample would otherwise stay non-finite
// for good; tiny powers are far below every level the effects compare against,
// so they go to 0 instead of decaying through the subnormal range.
inline float sanitizePower (float power) noexcept
{
    if (! std::isfinite (power) || power < 1.0e-20f)
        return 0.0f;

    return power;
}
} // namespace vantle::dsp
