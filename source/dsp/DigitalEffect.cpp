#include "DigitalEffect.h"

#include <cmath>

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
