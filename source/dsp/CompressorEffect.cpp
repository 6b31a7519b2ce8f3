/*
 * Applies one smoothed gain, a gate and makeup to both channels. process follows the mean power of
 * the mono signal, converts it to decibels, derives gate and target gain from it, then glides
 * compGain towards the target. prepare has nothing to do, as process recomputes its steps whenever
 * the sample rate changes.
 */
#include "CompressorEffect.h"

#include <algorithm>
#include <cmath>

#include "PowerDetector.h"

using namespace vantle::dsp;

namespace
{
// The fraction of the remaining distance covered per sample: after the given time, about 63% of a
// jump is done.
float followerStep (double seconds, float sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * (double) sampleRate)));
}
} // namespace

void CompressorEffect::prepare (float, int) {}

void CompressorEffect::reset()
{
    compPower = sanitizePower (compPower);

    if (! std::isfinite (compGain))
        compGain = 1.0f;
}

void CompressorEffect::updateCoefficients (float sampleRate) noexcept
{
    coefficientRate = sampleRate;
    detectorStep = followerStep (0.02, sampleRate);
    fastAttackStep = followerStep (0.001, sampleRate);
    fastReleaseStep = followerStep (0.05, sampleRate);
    slowAttackStep = followerStep (0.01, sampleRate);
    slowReleaseStep = followerStep (0.2, sampleRate);
}

StereoSample CompressorEffect::process (float left, float right, float sampleRate, const FxParams& p, double) noexcept
{
    if (sampleRate != coefficientRate)
        updateCoefficients (sampleRate);

    const float thresholdDb = 6.0f * p.compThresh - 60.0f;
    // A knob below 0.1 puts the gate at -200 dB, which levelDb, floored at -120, can't fall below.
    const float gateDb = p.compGate < 0.1f ? -200.0f : 7.9f * p.compGate - 80.0f;
    const float ratio = 1.0f + 1.9f * p.compRatio;

    const float mono = (left + right) * 0.5f;
    compPower = sanitizePower (compPower + (mono * mono - compPower) * detectorStep);

    const float level = std::sqrt (std::max (compPower, 0.0f));
    const float levelDb = level > 0.000001f ? 20.0f * std::log10 (level) : -120.0f;

    float gate = 1.0f;

    if (levelDb < gateDb)
    {
        // The gate closes over 10 dB: 5 dB below its threshold g is 0.5 and the gate 0.25.
        const float g = std::clamp ((levelDb - gateDb + 10.0f) / 10.0f, 0.0f, 1.0f);
        gate = g * g;
    }

    // With a ratio of 6.7, 20 dB over the threshold gives about -17 dB, a gain of 0.14.
    const float target = levelDb > thresholdDb
                             ? std::pow (10.0f, (1.0f - 1.0f / ratio) * (levelDb - thresholdDb) / -20.0f)
                             : 1.0f;

    const float attackStep = p.compFast ? fastAttackStep : slowAttackStep;
    const float releaseStep = p.compFast ? fastReleaseStep : slowReleaseStep;

    compGain += (target - compGain) * (target < compGain ? attackStep : releaseStep);

    // A non-finite gain would feed back into itself for good; a tiny one is zeroed before it turns
    // denormal.
    if (! std::isfinite (compGain))
        compGain = 1.0f;
    else if (compGain < 1.0e-20f)
        compGain = 0.0f;

    if (p.compMakeup != makeupKnob)
    {
        makeupKnob = p.compMakeup;
        makeupGain = std::pow (10.0f, 2.0f * p.compMakeup / 20.0f);
    }
    const float makeup = makeupGain;

    return { left * makeup * gate * compGain,
             right * makeup * gate * compGain };
}
