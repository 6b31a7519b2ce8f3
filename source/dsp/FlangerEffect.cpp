/*
 * Delays each channel by a time that a sweep keeps moving, feeds part of the delayed signal back
 * and blends it with the input. Every sample advances the sweep, turns its shape into a delay,
 * reads the ring, then writes the input plus feedback. Prepare must have built the ring first;
 * until then the engine returns its input. Left and right use separate engines with their own ring
 * and sweep state.
 */
#include "FlangerEffect.h"

#include <algorithm>
#include <cmath>

#include "RingSize.h"
#include "SignalGuards.h"
#include "SweepShapes.h"
#include "SweptTap.h"

using namespace vantle::dsp;

// Deepest sweep the knob reaches (flngDepth is a knob).
constexpr float deepestFlangerDepth = 10.0f;

// At 48 kHz the deepest sweep is 24 + 288 = 312 samples, which asks for 315 slots before rounding
// to a ring length.
int FlangerEngine::ringSizeFor (float sampleRate) noexcept
{
    // Read before the write: a delay d reads trunc (d) and one more back. The sweep shapes
    // stay within -1..1; two spare slots absorb rounding steps above the top.
    const float deepest = std::min (0.0005f * sampleRate + 0.003f * sampleRate * (0.1f * deepestFlangerDepth) * 2.0f,
                                    (float) (ringSize - 2));
    return vantle::dsp::powerOfTwoRing (std::floor ((double) deepest) + 3.0, ringSize);
}

void FlangerEngine::prepare (float sampleRate)
{
    const int size = fullSizeRing ? ringSize : ringSizeFor (sampleRate);
    if (vantle::dsp::resizeRing (ring, size))
        write = 0;
    // Wrapping with a mask works only because the ring length is a power of two.
    mask = size - 1;
    // Set last, so a thread that sees the flag also sees the finished ring and mask.
    ready = true;
}

void FlangerEngine::prepare()
{
    if (vantle::dsp::resizeRing (ring, ringSize))
        write = 0;
    mask = ringSize - 1;
    ready = true;
}

void FlangerEngine::release() noexcept
{
    // Cleared before the ring is freed, the reverse of the order in prepare.
    ready = false;
    vantle::dsp::freeRing (ring);
}

// Silences the delay line but leaves the sweep phase and random state running on.
void FlangerEngine::reset()
{
    if (ready)
        std::fill (ring.begin(), ring.end(), 0.0f);

    write = 0;
}

float FlangerEngine::process (float x, float sampleRate, const FlangerParams& params, double bpm) noexcept
{
    if (! ready || ! (sampleRate > 0.0f))
        return x;

    const double freq = sweepFrequency (params.flngRate, params.flngSync, bpm);
    phase = advancePhase (phase, freq, sampleRate);
    const auto u = (float) (phase / twoPiD);

    float w;
    switch (params.flngShape)
    {
        case 0:  w = triangle (u); break;
        case 1:  w = (float) std::sin (phase); break;
        case 2:  w = square (u); break;
        case 4:  w = 2.0f * u - 1.0f; break;
        case 5:  w = 1.0f - 2.0f * u; break;
        // Shape 3 is the random sweep, and an unlisted number ends up here too.
        default: w = randomSweep (randomTarget, randomSmoothed, randomCounter, freq, sampleRate, true); break;
    }

    // w + 1 spans 0..2, so the delay never drops below 0.5 ms. At depth 5 it reaches 3.5 ms, at
    // depth 10 6.5 ms.
    const float delay = clampDelay (0.0005f * sampleRate + 0.003f * sampleRate * (0.1f * params.flngDepth) * (w + 1.0f),
                                    (float) (ringSize - 2));
    // Knob 0..10 maps to -0.9..0.9 with none at 5; staying under 1 lets the feedback die away.
    const float k = (params.flngFeedback - 5.0f) * 0.18f;

    const float y = readRing (ring, write, mask, delay);

    ring[(size_t) write] = finiteOrZero (limitUnit (x + y * k));
    write = (write + 1) & mask;

    const float m = 0.1f * params.flngMix;
    // Even a full mix keeps half the input, as the notches come from adding both. Mix 5 gives
    // 0.75x + 0.25y.
    return limitUnit (x * (1.0f - m) + (x + y) * 0.5f * m);
}

void FlangerEffect::prepare (float sampleRate, int)
{
    flangerL.prepare (sampleRate);
    flangerR.prepare (sampleRate);
}

void FlangerEffect::release() noexcept
{
    flangerL.release();
    flangerR.release();
}

void FlangerEffect::reset()
{
    flangerL.reset();
    flangerR.reset();
}

StereoSample FlangerEffect::process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept
{
    // Braces evaluate left to right, so the left engine takes its random draws before the right
    // one.
    return { flangerL.process (left, sampleRate, p.flng, bpm), flangerR.process (right, sampleRate, p.flng, bpm) };
}
