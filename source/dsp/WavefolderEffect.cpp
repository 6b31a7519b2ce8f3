/*
 * Boosts the input, folds it back between -0.7 and 0.7, and blends the result with the dry signal.
 * Both channels run through one engine, left first, so its fold follower moves twice per stereo
 * sample.
 */
#include "WavefolderEffect.h"

#include <algorithm>
#include <cmath>

#include "SignalGuards.h"

using namespace vantle::dsp;

float WavefolderEngine::process (float x, float gain, float target) noexcept
{
    fold = sanitizeFollower (fold + (target - fold) * 0.01f);

    float y = x * (1.0f + 8.0f * gain);

    if (fold > 0.001f)
    {
        y *= 1.0f + 6.0f * fold;

        // Each pass reflects at both limits: 3.0 becomes -1.6, then 0.2. Peaks still outside after
        // eight passes are left to limitUnit.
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
