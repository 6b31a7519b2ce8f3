#include "OutputStage.h"

#include <algorithm>
#include <cmath>

namespace
{
inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

struct Bands
{
    const float* b0;
    const float* b1;
    const float* b2;
};
inline Bands bandsOf (const float* const bands[3]) noexcept { return { bands[0], bands[1], bands[2] }; }
} // namespace

void OutputStage::prepare (double sampleRate) noexcept
{
    coef5ms = 1.0f - std::exp (-1.0f / (0.005f * (float) sampleRate));
    coef20ms = 1.0f - std::exp (-1.0f / (0.02f * (float) sampleRate));
    if (! std::isfinite (coef5ms)) coef5ms = 0.004f;
    if (! std::isfinite (coef20ms)) coef20ms = 0.001f;
    reset();
}

void OutputStage::reset() noexcept
{
    drive = 0.0f;
    volumeReady = false;
    dcInL = dcInR = dcOutL = dcOutR = 0.0f;
}

void OutputStage::process (const float* const bandsLeft[3], const float* const bandsRight[3], float volumeDb,
                           float* outLeft, float* outRight, int numSamples) noexcept
{
    const float driveTarget = std::clamp (volumeDb / 6.0f, 0.0f, 1.0f);
    if (volumeDb != lastVolumeDb || ! volumeReady)
    {
        lastVolumeDb = volumeDb;
        volumeTarget = std::pow (10.0f, 0.05f * volumeDb);
        if (! volumeReady)
            volumeGain = volumeTarget;
        volumeReady = true;
    }

    // Settled at a volume without drive, each sample is the plain sum through the blocker; a block
    // that meets a non-finite value goes again the full way from where it started.
    if (volumeGain == volumeTarget && drive == driveTarget && drive <= 0.0005f
        && processSettled (bandsLeft, bandsRight, outLeft, outRight, numSamples))
        return;

    const auto [l0, l1, l2] = bandsOf (bandsLeft);
    const auto [r0, r1, r2] = bandsOf (bandsRight);

    for (int i = 0; i < numSamples; ++i)
    {
        volumeGain += coef20ms * (volumeTarget - volumeGain);
        float L = volumeGain * (l0[i] + l1[i] + l2[i]);
        float R = volumeGain * (r0[i] + r1[i] + r2[i]);

        drive += coef5ms * (driveTarget - drive);
        if (drive > 0.0005f)
        {
            const float k = 0.3f * drive;
            const float tk = std::tanh (k);
            const float norm = 1.0f / (1.0f - tk * tk);
            const float amount = std::min (4.0f * drive, 1.0f);
            L += amount * ((std::tanh (L + k) - tk) * norm - L);
            R += amount * ((std::tanh (R + k) - tk) * norm - R);
        }

        const float yL = (L - dcInL) + 0.9995f * dcOutL;
        const float yR = (R - dcInR) + 0.9995f * dcOutR;
        dcInL = L;
        dcOutL = yL;
        dcInR = R;
        dcOutR = yR;

        // One bad sample must not hold the output at zero for good.
        if (! std::isfinite (yL) || ! std::isfinite (yR))
            dcInL = dcOutL = dcInR = dcOutR = 0.0f;

        outLeft[i] = finiteOrZero (yL);
        if (outRight != nullptr)
            outRight[i] = finiteOrZero (yR);
    }

    if (! std::isfinite (volumeGain)) volumeGain = volumeTarget;
    if (! std::isfinite (drive)) drive = 0.0f;
}

bool OutputStage::processSettled (const float* const bandsLeft[3], const float* const bandsRight[3], float* outLeft,
                                  float* outRight, int numSamples) noexcept
{
    const auto [l0, l1, l2] = bandsOf (bandsLeft);
    const auto [r0, r1, r2] = bandsOf (bandsRight);
    const float g = volumeGain;

    // The right side is worked out even for a mono bus, as in the full loop: it keeps the blocker's
    // state the same either way.
    float inL = dcInL, inR = dcInR, outL = dcOutL, outR = dcOutR;
    float poison = 0.0f;
    for (int i = 0; i < numSamples; ++i)
    {
        const float L = g * (l0[i] + l1[i] + l2[i]);
        const float R = g * (r0[i] + r1[i] + r2[i]);
        outL = (L - inL) + 0.9995f * outL;
        outR = (R - inR) + 0.9995f * outR;
        inL = L;
        inR = R;
        poison += outL * 0.0f + outR * 0.0f;
        outLeft[i] = outL;
        if (outRight != nullptr)
            outRight[i] = outR;
    }

    // Zero for finite values; infinity or NaN anywhere leaves NaN.
    if (poison != 0.0f)
        return false;

    dcInL = inL;
    dcInR = inR;
    dcOutL = outL;
    dcOutR = outR;
    return true;
}
