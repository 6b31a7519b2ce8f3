/*
 * Runs each channel through eight identical first-order allpasses and mixes the result with the
 * input, which cuts notches where the two cancel. For each sample a corner frequency comes from
 * the sweep or, in manual mode, from the rate knob, and yields the one coefficient all stages
 * share. The last stage's output is fed back on the next sample.
 */
#include "PhaserEffect.h"

#include <algorithm>
#include <cmath>

#include "SignalGuards.h"
#include "SweepShapes.h"

using namespace vantle::dsp;

namespace
{
constexpr float piF = 3.1415927f;
} // namespace

// Clears the audio history only; the sweep's phase and random state go on from where they were.
void PhaserEngine::reset()
{
    std::fill (std::begin (x1), std::end (x1), 0.0f);
    std::fill (std::begin (y1), std::end (y1), 0.0f);
    feedback = 0.0f;
}

float PhaserEngine::process (float x, float sampleRate, const PhaserParams& params, double bpm) noexcept
{
    if (! (sampleRate > 0.0f))
        return x;

    float fc;
    if (params.phsManual)
    {
        // Rate 0 gives 20 Hz, 5 gives 400 Hz and 10 gives 8 kHz. The phase isn't advanced here, so
        // the sweep later resumes where it stopped.
        fc = 20.0f * std::pow (400.0f, 0.1f * params.phsRate);
    }
    else
    {
        const double freq = sweepFrequency (params.phsRate, params.phsSync, bpm);
        phase = advancePhase (phase, freq, sampleRate);
        const auto u = (float) (phase / twoPiD);

        float s;
        switch (params.phsShape)
        {
            case 0:  s = u < 0.5f ? 2.0f * u : 2.0f - 2.0f * u; break;
            case 1:  s = ((float) std::sin (phase) + 1.0f) * 0.5f; break;
            case 2:  s = (square (u) + 1.0f) * 0.5f; break;
            case 4:  s = u; break;
            case 5:  s = 1.0f - u; break;
            default: s = randomSweep (randomTarget, randomSmoothed, randomCounter, freq, sampleRate, false); break;
        }

        // Exponential, so equal steps of s are equal musical intervals: at depth 10 the sweep
        // spans 100 Hz to 8 kHz, at depth 7 it tops out near 2.15 kHz.
        fc = 100.0f * std::pow (80.0f, s * 0.1f * params.phsDepth);
    }

    // tan() blows up at Nyquist; at low host rates the top of the sweep would reach it.
    fc = std::min (fc, 0.45f * sampleRate);

    const float g = std::tan (fc * piF / sampleRate);
    const float a = (g - 1.0f) / (g + 1.0f);

    // A setting of 5 means no feedback; 0 and 10 give -0.9 and +0.9, which keeps the loop gain
    // below one.
    float v = x + feedback * (params.phsFeedback - 5.0f) * 0.18f;

    for (int k = 0; k < 8; ++k)
    {
        const float out = a * v + x1[k] - a * y1[k];
        x1[k] = v;
        y1[k] = out;
        v = out;
    }

    // Any non-finite value anywhere in the chain reaches the last stage's output.
    if (! std::isfinite (v))
    {
        reset();
        v = 0.0f;
    }

    feedback = v;

    const float m = 0.1f * params.phsMix;
    return limitUnit (x * (1.0f - m) + (x + v) * 0.5f * m);
}

void PhaserEffect::prepare (float, int) {}

void PhaserEffect::reset()
{
    phaserL.reset();
    phaserR.reset();
}

StereoSample PhaserEffect::process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept
{
    return { phaserL.process (left, sampleRate, p.phs, bpm), phaserR.process (right, sampleRate, p.phs, bpm) };
}
