/*
 * Turns one stereo sample into a panned one. The LFO phase advances first, the chosen shape turns
 * it into a value v of about -1 to 1, and v sets an angle whose cosine and sine give the left and
 * right losses. Phase and random walk carry over between calls, so it must run once per sample.
 */
#include "PannerEffect.h"

#include <algorithm>
#include <cmath>

#include "Random.h"

StereoSample PannerEffect::process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept
{
    // Synced, rate 5 gives one cycle per beat and each 2 below halves it: at 120 bpm, rate 5 is 2
    // Hz and rate 3 is 1 Hz. Free, rate 5 gives 50.02 Hz.
    double f;
    if (bpm > 0.0 && p.panSync)
        f = (bpm / 60.0) / std::max (std::pow (2.0, (5.0 - (double) p.panRate) * 0.5), 0.001);
    else
        f = 2.0 * (double) p.panRate * (double) p.panRate + 0.02;

    constexpr double twoPiD = 6.283185307179586;
    panPhase += f * twoPiD / (double) sampleRate;
    if (panPhase > twoPiD)
        panPhase -= twoPiD;
    // Written as a negation so that a NaN phase is caught too; it restarts at 0.
    if (! (panPhase >= 0.0 && panPhase <= twoPiD))
        panPhase = std::isfinite (panPhase) ? std::fmod (std::abs (panPhase), twoPiD) : 0.0;

    const auto u = (float) (panPhase / twoPiD);
    const float triangle = u < 0.5f ? 4.0f * u - 1.0f : 3.0f - 4.0f * u;

    float v = triangle;
    switch (std::clamp (p.panShape, 0, 5))
    {
        case 1:
            v = std::tanh (8.0f * triangle) / std::tanh (8.0f);
            break;
        case 2:
            v = (float) std::sin (panPhase);
            break;
        case 3:
        {
            const int n = (int) std::clamp ((double) sampleRate / std::max (f, 0.01), 1.0, 1.0e9);
            // Reached or passed: a faster rate can leave the counter beyond the new period.
            if (++panCounter >= n)
            {
                panCounter = 0;
                panTarget = (float) (2.0 * (double) vantle::dsp::nextRandom() / 2147483648.0 - 1.0);
            }
            panRandom += (panTarget - panRandom) * (1.0f - std::exp (-1.0f / (0.02f * sampleRate)));
            v = panRandom;
            break;
        }
        case 4:
            v = 2.0f * u - 1.0f;
            break;
        case 5:
            v = 1.0f - 2.0f * u;
            break;
        default:
            break;
    }

    const float depth = 0.1f * p.panDepth;
    const float spread = 0.1f * p.panSpread;
    const float m = 0.1f * p.panMix;
    // 0.7854 is a quarter of pi, so theta runs from 0 to a right angle. At v = -1 and full depth
    // the left keeps its level and the right loses the most.
    const float theta = (v * depth + 1.0f) * 0.7854f;

    // cos θ + (1 − s)(1 − cos θ) rearranged so that spread 0 or mix 0 leave the input bit-exact.
    const float lossL = spread * (1.0f - std::cos (theta));
    const float lossR = spread * (1.0f - std::sin (theta));
    return { left - left * lossL * m, right - right * lossR * m };
}
