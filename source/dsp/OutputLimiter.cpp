#include "OutputLimiter.h"

#include <algorithm>

void OutputLimiter::prepare (double sr) noexcept
{
    sampleRate = sr > 1.0 ? sr : 44100.0;
    setReleaseMs (releaseMs);
}

void OutputLimiter::setReleaseMs (float ms) noexcept
{
    // The floor keeps the divisor below from reaching zero.
    releaseMs = std::max (ms, 0.01f);
    releaseCoef = 1.0f - std::exp (-1.0f / (releaseMs * 0.001f * (float) sampleRate));
}

// At unity gain a block that stays within the threshold leaves every sample as it is and the gain
// at 1; NaN and infinity fail the comparison and go the full way.
bool OutputLimiter::passesUnchanged (const float* left, const float* right, int numSamples) const noexcept
{
    if (gain != 1.0f)
        return false;

    // Counted without branches or early exits, so that the check runs several samples a step.
    unsigned over = 0;
    for (int i = 0; i < numSamples; ++i)
        over |= std::abs (left[i]) <= threshold ? 0u : 1u;
    if (right != nullptr)
        for (int i = 0; i < numSamples; ++i)
            over |= std::abs (right[i]) <= threshold ? 0u : 1u;
    return over == 0;
}

void OutputLimiter::process (float* left, float* right, int numSamples) noexcept
{
    if (passesUnchanged (left, right, numSamples))
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        float l = left[i];
        float r = right != nullptr ? right[i] : 0.0f;
        if (! std::isfinite (l)) l = 0.0f;
        if (! std::isfinite (r)) r = 0.0f;

        const float peak = std::max (std::abs (l), std::abs (r));
        const float target = peak > threshold ? threshold / peak : 1.0f;

        if (target < gain)
            gain = target;
        else if (target - gain < 1.0e-6f)
            gain = target;   // lands exactly on unity instead of creeping below it forever
        else
            gain += (target - gain) * releaseCoef;

        // Guards the ceiling against the last rounding step of the gain.
        left[i] = std::clamp (l * gain, -threshold, threshold);
        if (right != nullptr)
            right[i] = std::clamp (r * gain, -threshold, threshold);
    }

    if (! std::isfinite (gain))
        gain = 1.0f;
}
