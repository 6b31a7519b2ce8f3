/*
 * Runs a one-shot envelope per sample and multiplies the wet signal by its gain. A smoothed power
 * of the mono sum decides when sound begins and ends; that drives the stages attack, decay, hold
 * and releasing, then back to idle. Both channels share one gain, which keeps the stereo image
 * steady. The state survives reset, and the rate-dependent steps are computed in process when the
 * rate differs from the last one used.
 */
#include "EnvelopeEffect.h"

#include <algorithm>
#include <cmath>

#include "PowerDetector.h"

using namespace vantle::dsp;

namespace
{
float limitToUnit (float v) noexcept
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;   // NaN gives 0
}
} // namespace

void EnvelopeEffect::prepare (float, int) {}

void EnvelopeEffect::reset()
{
    sanitize();
}

void EnvelopeEffect::sanitize() noexcept
{
    envPower = sanitizePower (envPower);

    if (! std::isfinite (envSustainNow))
        envSustainNow = 1.0f;
    else if (std::abs (envSustainNow) < 1.0e-20f)
        envSustainNow = 0.0f;

    if (! std::isfinite (envPhase))
        envPhase = 0.0f;

    if (! std::isfinite (envFrom))
        envFrom = 0.0f;

    envGain = limitToUnit (envGain);
}

// The first two are one-pole smoothing steps with time constants of 20 ms and 5 ms. lineStep is
// linear: at 48 kHz it is 1/2400, so decay and release last 50 ms each.
void EnvelopeEffect::updateCoefficients (float sampleRate) noexcept
{
    coefficientRate = sampleRate;
    sustainStep = 1.0f - std::exp (-1.0f / (0.02f * sampleRate));
    detectorStep = 1.0f - std::exp (-1.0f / (0.005f * sampleRate));
    lineStep = 1.0f / (0.05f * sampleRate);
}

StereoSample EnvelopeEffect::process (float left, float right, float sampleRate, const FxParams& p, double) noexcept
{
    if (sampleRate != coefficientRate)
        updateCoefficients (sampleRate);

    envSustainNow += (0.1f * p.envSustain - envSustainNow) * sustainStep;

    const float mono = (left + right) * 0.5f;
    envPower += (mono * mono - envPower) * detectorStep;
    // Runs before the level is taken, so the stages below work on cleaned state, including the
    // envGain that idle repeats.
    sanitize();

    const float level = std::sqrt (std::max (envPower, 0.0f));
    const bool above = level > 0.00001f;

    // Starts only on a rise from below the threshold while idle. A rise during another stage is
    // recorded in envAbove and does not restart the attack.
    if (above && ! envAbove && envStage == idle)
    {
        envStage = attack;
        envPhase = 0.0f;
        envGain = 0.0f;
    }

    envAbove = above;

    // Knob 10 gives 4 s and knob 5 about 0.71 s; the power leaves fine control over short times.
    const float attackSeconds = p.envAttack < 0.01f ? 0.0f : 4.0f * std::pow (0.1f * p.envAttack, 2.5f);

    float gain;

    switch (envStage)
    {
        case attack:
            // The negated test also catches NaN, which then skips the attack just as a time under
            // 1 ms does.
            if (! (attackSeconds >= 0.001f))
            {
                envStage = decay;
                envPhase = 0.0f;
                gain = 1.0f;
                break;
            }

            envPhase += 1.0f / (attackSeconds * sampleRate);

            if (envPhase >= 1.0f)
            {
                envStage = decay;
                envPhase = 0.0f;
                gain = 1.0f;
            }
            else
            {
                // The divisor is e^5 - 1, so the curve runs from 0 to 1. It rises late: halfway
                // through, the gain is only about 0.076.
                gain = (std::exp (5.0f * std::clamp (envPhase, 0.0f, 1.0f)) - 1.0f) / 147.41316f;
            }
            break;

        case decay:
            envPhase += lineStep;

            if (envPhase >= 1.0f)
            {
                envPhase = 0.0f;
                envFrom = envSustainNow;
                // A sustain near zero has nothing to hold and goes straight to release. The level
                // is not consulted during decay, so even a very short hit finishes it.
                envStage = envSustainNow > 0.001f ? hold : releasing;
                gain = envSustainNow;
            }
            else
            {
                gain = 1.0f + (envSustainNow - 1.0f) * std::clamp (envPhase, 0.0f, 1.0f);
            }
            break;

        case hold:
            gain = envSustainNow;

            if (! above)
            {
                envFrom = envSustainNow;
                envStage = releasing;
                envPhase = 0.0f;
            }
            break;

        case releasing:
            envPhase += lineStep;

            if (envPhase >= 1.0f)
            {
                envStage = idle;
                gain = 0.0f;
            }
            else
            {
                // envFrom was fixed on entry, so moving the sustain knob cannot bend the fade:
                // from 0.8, a quarter of the way down gives 0.6.
                gain = envFrom * (1.0f - envPhase);
            }
            break;

        default:
            // Idle repeats the last gain, which is 0 after a release, so the wet part stays silent
            // until the next trigger.
            gain = envGain;
            break;
    }

    envGain = limitToUnit (gain);

    const float mx = 0.1f * p.envMix;

    return { left * (1.0f - mx) + left * envGain * mx,
             right * (1.0f - mx) + right * envGain * mx };
}
