#include "WaveshapingEffects.h"

#include <algorithm>
#include <cmath>

namespace
{
float limitUnit (float v) noexcept
{
    return std::clamp (v, -1.0f, 1.0f);
}

// Followers only move towards their parameter, so a non-finite value can only
// come from a bad target; snapping decays that reach the subnormal range to 0
// changes no output, since both followers switch off below 0.001.
float sanitizeFollower (float v) noexcept
{
    if (! std::isfinite (v) || std::abs (v) < 1.0e-20f)
        return 0.0f;

    return v;
}
} // namespace

//==============================================================================
float WavefolderEngine::process (float x, float gain, float target) noexcept
{
    fold = sanitizeFollower (fold + (target - fold) * 0.01f);

    float y = x * (1.0f + 8.0f * gain);

    if (fold > 0.001f)
    {
        y *= 1.0f + 6.0f * fold;

        for (int pass = 0; pass < 8; ++pass)
        {
            if (y > 0.7f)
                y = 1.4f - y;

            if (y < -0.7f)
                y = -1.4f - y;
        }
    }

    return limitUnit (y);
}

void WavefolderEffect::prepare (float, int) {}

void WavefolderEffect::reset()
{
    // The fold follower is a control smoother, not history: it glides on.
    wavefolder.fold = sanitizeFollower (wavefolder.fold);
}

StereoSample WavefolderEffect::process (float left, float right, float, const FxParams& p, double) noexcept
{
    const float wetL = wavefolder.process (left, p.wfGain, p.wfFold);
    const float wetR = wavefolder.process (right, p.wfGain, p.wfFold);

    return { left + (wetL - left) * p.wfMix,
             right + (wetR - right) * p.wfMix };
}

//==============================================================================
float SaturationEffect::shape (float x, float drive) noexcept
{
    const float a = std::min (drive, 0.7f);

    const float k1 = 5.0f * a;
    float y = std::tanh ((k1 + 1.0f) * x) / (1.0f + 0.12f * k1);

    if (a > 0.35f)
    {
        const float k2 = (a - 0.35f) / 0.35f * 10.0f;
        y = std::tanh ((k2 + 1.0f) * y) / (1.0f + 0.18f * k2);
    }

    if (a > 0.55f)
    {
        const float k3 = (a - 0.55f) / 0.15f * 14.0f;
        y = std::tanh ((k3 + 1.0f) * y) / (1.0f + 0.22f * k3);
    }

    return limitUnit (y);
}

void SaturationEffect::prepare (float, int) {}

void SaturationEffect::reset()
{
    satDriveSmoothed = sanitizeFollower (satDriveSmoothed);
}

StereoSample SaturationEffect::process (float left, float right, float, const FxParams& p, double) noexcept
{
    const float m = p.satMix;

    if (! (m > 0.0f))
        return { left, right };

    auto wet = [this, &p] (float x)
    {
        satDriveSmoothed = sanitizeFollower (satDriveSmoothed + (p.satDrive - satDriveSmoothed) * 0.005f);
        return satDriveSmoothed < 0.001f ? x : shape (x, satDriveSmoothed);
    };

    const float wetL = wet (left);
    const float wetR = wet (right);

    return { left * (1.0f - m) + wetL * m,
             right * (1.0f - m) + wetR * m };
}

//==============================================================================
void DigitalEffect::prepare (float, int) {}

void DigitalEffect::reset()
{
    // The held pair is audio: clearing it keeps an old sample from sounding
    // after a type change or restore.
    digCount = 0.0f;
    digHeld[0] = 0.0f;
    digHeld[1] = 0.0f;
}

StereoSample DigitalEffect::process (float left, float right, float, const FxParams& p, double) noexcept
{
    const float m = p.digMix;

    if (! (m > 0.0f))
        return { left, right };

    const float holdLength = 1.0f + 43.0f * p.digRate;

    digCount += 1.0f;

    if (digCount >= holdLength)
    {
        digCount -= holdLength;
        // A non-finite capture would otherwise sound for a whole hold period.
        digHeld[0] = std::isfinite (left) ? left : 0.0f;
        digHeld[1] = std::isfinite (right) ? right : 0.0f;
    }

    if (! std::isfinite (digCount))
        digCount = 0.0f;

    float yL = digHeld[0];
    float yR = digHeld[1];

    if (p.digBits > 0.001f)
    {
        const float q = std::exp2 (4.0f + 8.0f * (1.0f - p.digBits));
        yL = std::round (q * yL) / q;
        yR = std::round (q * yR) / q;
    }

    return { left * (1.0f - m) + yL * m,
             right * (1.0f - m) + yR * m };
}
