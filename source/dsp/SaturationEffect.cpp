/*
 * Blends each channel with a tanh-shaped copy of itself, through one drive follower that both
 * channels share and step in turn.
 */
#include "SaturationEffect.h"

#include <algorithm>
#include <cmath>

#include "SignalGuards.h"

using namespace vantle::dsp;

float SaturationEffect::shape (float x, float drive) noexcept
{
    // Drive counts only up to 0.7, where the three stages reach input gains of 4.5, 11 and 15.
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

    // Written as a negation to catch a NaN mix too; the follower stands still meanwhile.
    if (! (m > 0.0f))
        return { left, right };

    auto wet = [this, &p] (float x)
    {
        satDriveSmoothed = sanitizeFollower (satDriveSmoothed + (p.satDrive - satDriveSmoothed) * 0.005f);
        return satDriveSmoothed < 0.001f ? x : shape (x, satDriveSmoothed);
    };

    // Each call moves the follower by 0.5 % of its gap, so the right channel is shaped with a
    // slightly later drive.
    const float wetL = wet (left);
    const float wetR = wet (right);

    return { left * (1.0f - m) + wetL * m,
             right * (1.0f - m) + wetR * m };
}
