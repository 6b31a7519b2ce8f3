/*
 * Turns a shape number and a phase into one control value, and a shape number into its display
 * name. Shapes 0 to 13 are plain functions of the phase; the last four take their value from the
 * caller's noise state, or from fixed hashed curves when there is none. Nothing is stored between
 * calls, so moving the phase and the noise on is left to the caller.
 */
#include "LfoShapes.h"

#include <cmath>

namespace qerl::lfo
{
namespace
{
    constexpr float pi = 3.1415927f;
    constexpr float riseScale = 2.0f / 53.59815f; // 53.59815 = e^4 - 1

    // Repeatable per-segment value in -1..1 for the previews of the random shapes.
    float hashValue (int k, std::uint32_t addend) noexcept
    {
        // The multiplies and shifts scatter neighbouring k; the low 16 bits, 0..65535, then map
        // onto -1..1. Different addends give the shapes different sequences.
        std::uint32_t h = (std::uint32_t) k * 0x9E3779B1u + addend;
        h ^= h >> 13;
        h *= 0x5BD1E995u;
        h ^= h >> 15;
        return (float) (h & 0xFFFFu) / 32767.5f - 1.0f;
    }

    float rise (float x) noexcept
    {
        // Runs from -1 at x = 0 to 1 at x = 1 but stays low for long: x = 0.5 gives about -0.76.
        return (std::exp (4.0f * x) - 1.0f) * riseScale - 1.0f;
    }

    float cosineGlide (float from, float to, float t) noexcept
    {
        return from + (to - from) * (0.5f - 0.5f * std::cos (pi * t));
    }

    float preview (int shape, float x) noexcept
    {
        switch (shape)
        {
            case 14:
            {
                const float a = 4.0f * x;
                const int k = (int) a;
                // Segment k ends on the value that segment k + 1 starts from, so the joins don't
                // jump: x = 0.6 gives a = 2.4, between values 2 and 3.
                return cosineGlide (hashValue (k, 0xDAA66D13u), hashValue (k + 1, 0xDAA66D13u), a - (float) k);
            }
            case 15: return 0.9f * hashValue ((int) (6.0f * x), 0xCC623A9Bu);
            case 16: return 0.6f * std::sin (6.2832f * 1.3f * x + 0.5f) * std::cos (6.2832f * 0.7f * x)
                            + 0.075f * hashValue ((int) (40.0f * x), 0u);
            case 17: return 0.9f * hashValue ((int) (120.0f * x), 0x538453D7u);
            default: return 0.0f;
        }
    }
} // namespace

float frameValue (int shape, float x, const LfoNoise* noise) noexcept
{
    if (shape < 0 || shape >= numShapes)
        return 0.0f;

    // The shapes are periodic; a phase outside 0..1 (or not a number) must not
    // push the stepped shapes past their top level or make the output non-finite.
    if (! (x >= 0.0f && x < 1.0f))
    {
        x = std::isfinite (x) ? x - std::floor (x) : 0.0f;
        // A tiny negative phase such as -1e-9 rounds to exactly 1 in the wrap above.
        if (! (x < 1.0f))
            x = 0.0f;
    }

    switch (shape)
    {
        case 0:  return std::sin (2.0f * pi * x);
        case 1:  return 1.0f - 4.0f * std::abs (x - 0.5f);
        case 2:  return 2.0f * x - 1.0f;
        case 3:  return 1.0f - 2.0f * x;
        case 4:  return x < 0.5f ? 1.0f : -1.0f;
        case 5:  return x < 0.25f ? 1.0f : -1.0f;
        case 6:  return x < 0.1f ? 1.0f : -1.0f;
        // Levels -1, -1/3, 1/3 and 1; x = 1 would add a fifth at 1.67.
        case 7:  return std::floor (4.0f * x) / 1.5f - 1.0f;
        case 8:  return std::floor (8.0f * x) / 3.5f - 1.0f;
        case 9:  return rise (x);
        case 10: return rise (1.0f - x);
        case 11: return 2.0f * std::sin (pi * x) - 1.0f;
        case 12: return (std::sin (2.0f * pi * x) + 0.5f * std::sin (6.0f * pi * x) + 0.25f * std::sin (10.0f * pi * x)) / 1.25f;
        case 13: return std::sin (8.0f * pi * x * x);
        default: break;
    }

    if (noise == nullptr)
        return preview (shape, x);

    switch (shape)
    {
        case 14: return cosineGlide (noise->prevHold, noise->hold, x);
        case 15: return noise->hold;
        case 16: return noise->drift;
        default: return noise->white;
    }
}

const char* frameName (int shape) noexcept
{
    static constexpr const char* names[numShapes] = {
        "sine", "triangle", "saw", "ramp", "square", "pulse", "thin pulse", "4 steps", "8 steps",
        "rise", "fall", "bump", "harmonic", "chirp", "random 1", "random 2", "drift", "noise"
    };

    return (shape >= 0 && shape < numShapes) ? names[shape] : "";
}
} // namespace qerl::lfo
