/*
 * Blends each channel with a swept, delayed copy of itself, read from that channel's ring. prepare
 * must size the rings first; until then, and after release, process passes audio through. For each
 * sample process writes the input, advances both phases, reads the taps, then moves the write
 * index that both rings share.
 */
#include "ChorusEffect.h"

#include <algorithm>
#include <cmath>

#include "RingSize.h"
#include "SignalGuards.h"
#include "SweptTap.h"

using namespace vantle::dsp;

namespace
{
constexpr float twoPi = 6.2831855f;
} // namespace

// Deepest sweep the knob reaches (chDetune = knob × 2.4).
constexpr float deepestChorusDetune = 10.0f * 2.4f;

// At 48 kHz the depth is 2304 samples and the centre 336, so the deepest delay of 2640 asks for
// 2643 slots.
int ChorusEffect::ringSizeFor (float sampleRate) noexcept
{
    // The taps are read after the write: a delay d reads trunc (d) and one more back.
    // A spare slot absorbs a knob rounded a step above its top.
    const float depth = deepestChorusDetune * 2.0f * sampleRate / 1000.0f;
    const float centre = 7.0f * sampleRate / 1000.0f;
    const float deepest = std::min (centre + depth, (float) (ringSize - 2));
    return vantle::dsp::powerOfTwoRing (std::floor ((double) deepest) + 3.0, ringSize);
}

void ChorusEffect::prepare (float sampleRate, int)
{
    const int size = fullSizeRings ? ringSize : ringSizeFor (sampleRate);
    const bool changedL = vantle::dsp::resizeRing (ringL, size);
    const bool changedR = vantle::dsp::resizeRing (ringR, size);
    // An index kept from a longer ring could lie past the end of a shorter one.
    if (changedL || changedR)
        write = 0;
    // Masking wraps the index correctly only because the ring length is a power of two.
    mask = size - 1;
    ready = true;
}

void ChorusEffect::release() noexcept
{
    ready = false;
    vantle::dsp::freeRing (ringL);
    vantle::dsp::freeRing (ringR);
}

void ChorusEffect::reset()
{
    if (ready)
    {
        std::fill (ringL.begin(), ringL.end(), 0.0f);
        std::fill (ringR.begin(), ringR.end(), 0.0f);
    }

    write = 0;
    phase[0] = 0.0f;
    // process adds the same step to both phases, so the quarter-cycle lead set here lasts.
    phase[1] = 1.5707964f;
}

StereoSample ChorusEffect::process (float left, float right, float sampleRate, const FxParams& p, double) noexcept
{
    if (! ready || ! (sampleRate > 0.0f))
        return { left, right };

    ringL[(size_t) write] = finiteOrZero (left);
    ringR[(size_t) write] = finiteOrZero (right);

    // Pi radians a second is half a cycle, so a full sweep takes two seconds.
    const auto step = (float) (std::numbers::pi / (double) sampleRate);
    for (auto& ph : phase)
    {
        ph += step;
        if (ph > twoPi)
            ph -= twoPi;
    }

    const float depth = p.chDetune * 2.0f * sampleRate / 1000.0f;
    const float centre = 7.0f * sampleRate / 1000.0f;
    constexpr auto maxDelay = (float) (ringSize - 2);
    // At full knob the depth exceeds the centre, so the unclamped delay turns negative for part of
    // each sweep.
    const float delayL = clampDelay (centre + depth * std::sin (phase[0]), maxDelay);
    const float delayR = clampDelay (centre - depth * std::sin (phase[1]), maxDelay);

    const float tapL = readRing (ringL, write, mask, delayL);
    const float tapR = readRing (ringR, write, mask, delayR);

    write = (write + 1) & mask;

    const float m = p.chMix;
    return { limitUnit (left * (1.0f - m) + tapL * m), limitUnit (right * (1.0f - m) + tapR * m) };
}
