/*
 * Steps a bank of low-frequency oscillators once per sub-block. Each phase moves on by a free rate
 * or the tempo, or is taken from the host's position; then the random state is renewed and two
 * neighbouring shapes are blended into a value. Phase, noise and cached rate carry over between
 * steps, so the noise must be renewed before the shapes read it. Results go to plain arrays for
 * the audio thread and to atomics for the editor.
 */
#include "LfoEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
    std::uint32_t nextXorshift (std::uint32_t x) noexcept
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }

    float uniform (std::uint32_t x) noexcept
    {
        // Uses the low 24 bits: 0 gives -1 and 16777215 gives 16777215 / 8388607.5 - 1 = 1.
        return (float) ((double) (x & 0xFFFFFFu) / 8388607.5 - 1.0);
    }

    // A damaged document or host can hand over NaN or infinity: such a value
    // counts as the parameter's default, and the rest is held to the range.
    float clampOrDefault (float v, float lo, float hi, float fallback) noexcept
    {
        if (! std::isfinite (v))
            return fallback;
        return std::clamp (v, lo, hi);
    }

    constexpr std::uint32_t seedFor (int lfo) noexcept
    {
        // Gives each LFO its own sequence. The seed must not be 0, because xorshift never leaves
        // 0; none of the six indices yields it.
        return 0x01234567u + (std::uint32_t) lfo * 0x9E3779B9u;
    }

    // The largest float below 1, so a phase never reads as a full cycle.
    constexpr float belowOne = 0.99999994f;
} // namespace

void LfoEngine::reset() noexcept
{
    for (int i = 0; i < kNumLfos; ++i)
    {
        lfoPhase[(size_t) i] = 0.0;
        lfoNoise[(size_t) i] = qerl::lfo::LfoNoise { seedFor (i), 0.0f, 0.0f, 0.0f, 0.0f };
        lfoOut[(size_t) i] = 0.0f;
        lfoDepth[(size_t) i] = 0.0f;
        rateSeen[(size_t) i] = -1.0f;   // no rate value: the first step works it out
        uiLfoValue[(size_t) i].store (0.0f, std::memory_order_release);
        uiLfoPhase[(size_t) i].store (0.0f, std::memory_order_release);
        uiLfoDepth[(size_t) i].store (0.0f, std::memory_order_release);
    }
}

float LfoEngine::freeRateHz (float rate) noexcept
{
    // An exponential curve: 0 gives 0.02 Hz, 0.5 gives 0.02 * 100 = 2 Hz and 1 gives 200 Hz.
    return 0.02f * std::pow (10000.0f, clampOrDefault (rate, 0.0f, 1.0f, kLfoDefaultRate));
}

int LfoEngine::syncDivision (float rate) noexcept
{
    const float r = clampOrDefault (rate, 0.0f, 1.0f, kLfoDefaultRate);
    // 0.5 gives floor (7.5) = 7, the 0.75-beat division. A rate of 1 gives 15, one past the table,
    // hence the clamp.
    return std::clamp ((int) std::floor (r * (float) kNumLfoDivisions), 0, kNumLfoDivisions - 1);
}

void LfoEngine::advance (const Inputs (&inputs)[kNumLfos], int numSamples, double sampleRate,
                         const LfoTransport& transport) noexcept
{
    const double sr = (std::isfinite (sampleRate) && sampleRate > 1.0) ? sampleRate : 48000.0;
    const double samples = (double) std::max (numSamples, 0);
    const double bpm = (std::isfinite (transport.bpm) && transport.bpm > 0.0) ? transport.bpm : 120.0;

    float out[kNumLfos];
    float depthOut[kNumLfos];

    for (int i = 0; i < kNumLfos; ++i)
    {
        const auto& in = inputs[i];
        auto& noise = lfoNoise[(size_t) i];

        const float depth = clampOrDefault (in.depth, -1.0f, 1.0f, kLfoDefaultDepth);
        const float shape = clampOrDefault (in.shape, 0.0f, 1.0f, kLfoDefaultShape);
        const float rate = clampOrDefault (in.rate, 0.0f, 1.0f, kLfoDefaultRate);

        const double p = lfoPhase[(size_t) i];
        double inc = 0.0, next = p;

        if (! in.synced)
        {
            if (rate != rateSeen[(size_t) i])
            {
                rateSeen[(size_t) i] = rate;
                rateHzSeen[(size_t) i] = freeRateHz (rate);
            }
            inc = samples / sr * (double) rateHzSeen[(size_t) i];
            next = p + inc;
        }
        else
        {
            const double beats = kLfoDivisionBeats[syncDivision (rate)];
            const double cycles = transport.hostPpq / beats;

            if (transport.hostPlaying && std::isfinite (cycles))
            {
                // Locked to the host position; fmod keeps the sign of the quotient.
                const double q = std::fmod (cycles, 1.0);
                inc = q - p;
                // A wrap looks like a large step back: from 0.98 to 0.02 is -0.96, which becomes
                // 0.04. Smaller steps back stay negative.
                if (inc < -0.5)
                    inc += 1.0;
                next = q < 0.0 ? q + 1.0 : q;
            }
            else
            {
                // Without a usable host position the phase runs on at the tempo: 480 samples at 48
                // kHz and 120 bpm with a one-beat division add 0.01 * 2 / 1 = 0.02 cycle.
                inc = samples / sr * (bpm / 60.0) / beats;
                next = p + inc;
            }
        }

        std::uint32_t x = noise.rng;

        // A free-running phase shows a new cycle by reaching 1, a host-locked one by falling below
        // the old phase. One new value is held even if the step spans several cycles.
        if (next >= 1.0 || next < p)
        {
            noise.prevHold = noise.hold;
            x = nextXorshift (x);
            noise.hold = uniform (x);
        }

        double phase = next - std::floor (next);
        if (! (phase >= 0.0 && phase < 1.0))
            phase = 0.0;
        lfoPhase[(size_t) i] = phase;

        x = nextXorshift (x);
        // The square root makes the walk's variance grow with the phase travelled: four steps of
        // 0.01 spread as far as one of 0.04. The max keeps a backward host jump out of the root.
        const float walk = noise.drift + 0.9f * std::sqrt ((float) std::max (inc, 0.0)) * uniform (x);
        noise.drift = clampOrDefault (walk * 0.9995f, -1.0f, 1.0f, 0.0f);

        x = nextXorshift (x);
        noise.rng = x;
        noise.white = uniform (x);

        // A double just under 1 can round up to 1.0f, which is outside the shapes' phase range.
        const float phaseF = std::min ((float) phase, belowOne);
        const float s = shape * 17.0f;
        const int k = (int) s;
        float value = noise.white;

        // Shape 0.25 gives s = 4.25: three quarters of shape 4 and one quarter of shape 5. Only
        // shape 1 gives k = 17, which keeps the white noise and so never asks for a shape 18.
        if (k <= 16)
        {
            value = qerl::lfo::frameValue (k, phaseF, &noise);
            const float frac = s - (float) k;
            if (frac > 0.0f)
                value += frac * (qerl::lfo::frameValue (k + 1, phaseF, &noise) - value);
        }

        // A unipolar LFO runs 0..2 so that its modulation spans 0 to the depth.
        if (in.unipolar)
            value += 1.0f;

        uiLfoValue[(size_t) i].store (value, std::memory_order_release);
        uiLfoPhase[(size_t) i].store (phaseF, std::memory_order_release);
        uiLfoDepth[(size_t) i].store (depth, std::memory_order_release);

        out[i] = value;
        depthOut[i] = depth;
    }

    for (int i = 0; i < kNumLfos; ++i)
    {
        lfoOut[(size_t) i] = out[i];
        lfoDepth[(size_t) i] = depthOut[i];
    }
}
