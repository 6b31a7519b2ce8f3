/*
 * Compresses the listed samples of a band in place, with one gain for both channels. prepare turns
 * the time constants into coefficients; process follows the mono power of the key or band and
 * glides compGain towards the gain it calls for. Power and gain carry over between calls.
 */
#include "BandCompressor.h"

#include <algorithm>
#include <cmath>

namespace
{
inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
} // namespace

void BandCompressor::prepare (double sampleRate) noexcept
{
    const double safeRate = sampleRate > 1.0 ? sampleRate : 44100.0;
    // This is the fraction moved per sample, while the next two are the fractions kept, hence the
    // 1 - coef in process.
    detectorCoef = (float) (1.0 - std::exp (-1.0 / (0.02 * safeRate)));
    attackCoef = (float) std::exp (-1.0 / (0.001 * safeRate));
    releaseCoef = (float) std::exp (-1.0 / (0.1 * safeRate));
}

void BandCompressor::process (float* left, float* right, const int* indices, int count, const float* keyLeft,
                              const float* keyRight, float thresholdDb, float makeupGain) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        const int i = indices[j];
        const float l = left[i];
        const float r = right[i];
        // keyLeft alone selects the key, so keyRight must be valid whenever keyLeft is.
        const float dl = keyLeft != nullptr ? finiteOrZero (keyLeft[i]) : l;
        const float dr = keyLeft != nullptr ? finiteOrZero (keyRight[i]) : r;
        const float mono = (dl + dr) * 0.5f;
        compPower += detectorCoef * (mono * mono - compPower);
        const float rms = std::sqrt (std::max (compPower, 0.0f));
        const float level = rms > 0.000001f ? 20.0f * std::log10 (rms) : -120.0f;
        // 0.75 is 1 - 1/4: 12 dB over the threshold gives -9 dB, a gain of about 0.35.
        const float wanted = level > thresholdDb ? std::pow (10.0f, -0.75f * (level - thresholdDb) / 20.0f) : 1.0f;
        const float coef = wanted < compGain ? attackCoef : releaseCoef;
        compGain += (1.0f - coef) * (wanted - compGain);
        left[i] = makeupGain * l * compGain;
        right[i] = makeupGain * r * compGain;
    }

    // One bad sample must not hold the band silent for good.
    if (! std::isfinite (compPower) || ! std::isfinite (compGain))
        reset();
}
