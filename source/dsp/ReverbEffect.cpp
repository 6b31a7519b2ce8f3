#include "ReverbEffect.h"

#include <algorithm>
#include <cmath>

namespace
{
// NaN lands on the lower bound, so a poisoned value never slips through a limit.
inline float limit (float v, float lo, float hi) noexcept
{
    return v > hi ? hi : (v >= lo ? v : lo);
}

constexpr float twoPi = 6.2831855f;
constexpr float combCoefficients[4] { 0.2971f, 0.3517f, 0.41f, 0.476f };
constexpr int allpassDelays[2] { 113, 337 };
} // namespace

void SchroederReverb::prepare()
{
    if (ready)
        return;

    for (auto& ring : comb)
        ring.assign ((size_t) ringSize, 0.0f);
    for (auto& ring : allpass)
        ring.assign ((size_t) ringSize, 0.0f);
    reverseRing.assign ((size_t) ringSize, 0.0f);
    ready = true;
}

void SchroederReverb::reset() noexcept
{
    if (ready)
    {
        for (auto& ring : comb)
            std::fill (ring.begin(), ring.end(), 0.0f);
        for (auto& ring : allpass)
            std::fill (ring.begin(), ring.end(), 0.0f);
        std::fill (reverseRing.begin(), reverseRing.end(), 0.0f);
    }

    std::fill (std::begin (combPos), std::end (combPos), 0);
    std::fill (std::begin (allpassPos), std::end (allpassPos), 0);
    reverseWrite = 0;
    reverseCount = 0;
    // Left pointing at the old segment, the playback would run into the one now recording.
    reverseStart = 0;
    modPhase = 0.0f;
    gateGain = 0.0f;
}

float SchroederReverb::processSchroeder (float x, float sampleRate, float length, float mod) noexcept
{
    if (! ready)
        return x;

    // A non-finite sample would circulate in the combs for good.
    if (! std::isfinite (x))
        x = 0.0f;

    const float c = std::max (0.4f * length, 0.02f);
    const float g = limit (std::pow (0.001f, 1.0f / (1.0f + 0.2f * c * sampleRate)), 0.0f, 0.93f);

    modPhase += (float) (1.8849555921538759 / (double) sampleRate);
    if (modPhase > twoPi)
        modPhase -= twoPi;
    if (! (modPhase <= twoPi))
        modPhase = 0.0f;

    const int m = (int) limit (std::sin (modPhase) * mod * 20.0f, -20.0f, 20.0f);

    float sum = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        const float base = limit (c * combCoefficients[k] * sampleRate * 0.1f, 0.0f, (float) ringMask);
        const int delay = std::clamp ((int) base + m, 64, ringMask);
        auto& ring = comb[(size_t) k];
        const int pos = combPos[k];
        const float y = limit (ring[(size_t) ((pos - delay) & ringMask)], -0.95f, 0.95f);
        ring[(size_t) pos] = 0.5f * x + g * y;
        combPos[k] = (pos + 1) & ringMask;
        sum += y;
    }

    float in = sum * 0.25f;
    for (int k = 0; k < 2; ++k)
    {
        auto& ring = allpass[(size_t) k];
        const int pos = allpassPos[k];
        const float d = ring[(size_t) ((pos - allpassDelays[k]) & ringMask)];
        ring[(size_t) pos] = in + 0.5f * d;
        in = d - 0.5f * in;
        allpassPos[k] = (pos + 1) & ringMask;
    }

    return limit (in, -1.0f, 1.0f);
}

void ReverbEffect::prepare (float)
{
    schroeder.prepare();
}

void ReverbEffect::reset()
{
    schroeder.reset();
}

float ReverbEffect::processReverse (float mono, float sampleRate, float length) noexcept
{
    auto& s = schroeder;
    const float len = std::max (length, 0.05f);
    const int n = (int) limit (2.0f * len * sampleRate, 1024.0f, 65536.0f);

    const float r = s.processSchroeder (mono, sampleRate, len, 0.0f);
    s.reverseRing[(size_t) s.reverseWrite] = r;
    s.reverseWrite = (s.reverseWrite + 1) & SchroederReverb::ringMask;

    if (++s.reverseCount >= n)
    {
        s.reverseCount = 0;
        s.reverseStart = s.reverseWrite;
    }

    // The segment before reverseStart, from its end backwards.
    const float v = s.reverseRing[(size_t) ((s.reverseStart - 1 - s.reverseCount) & SchroederReverb::ringMask)];

    const float fade = (float) n * 0.1f;
    const float p = (float) s.reverseCount;
    const float e = p < fade ? p / fade : (p <= (float) n - fade ? 1.0f : ((float) n - p) / fade);

    return limit (v * limit (e, 0.0f, 1.0f), -1.0f, 1.0f);
}

float ReverbEffect::processGated (float mono, float sampleRate, float length, float mod) noexcept
{
    auto& s = schroeder;
    const float r = s.processSchroeder (mono, sampleRate, length, mod);
    const float threshold = mod < 0.001f ? 0.0f : std::pow (10.0f, -40.0f * (1.0f - mod) / 20.0f);

    float k = 1.0f;
    if (std::abs (mono) >= threshold)
    {
        s.gateGain = 1.0f;
    }
    else
    {
        s.gateGain *= 0.9997f;
        if (s.gateGain < 1.0e-20f)
            s.gateGain = 0.0f;
        k = std::min (20.0f * s.gateGain, 1.0f);
    }

    return limit (r * k, -1.0f, 1.0f);
}

StereoSample ReverbEffect::process (float left, float right, float sampleRate, const FxParams& p, double) noexcept
{
    const float mono = (left + right) * 0.5f;
    float wet = mono;

    if (schroeder.ready)
    {
        switch (p.rvMode)
        {
            case 2:  wet = processReverse (mono, sampleRate, p.rvLen); break;
            case 1:  wet = processGated (mono, sampleRate, p.rvLen, p.rvMod); break;
            default: wet = schroeder.processSchroeder (mono, sampleRate, p.rvLen, p.rvMod); break;
        }
    }

    const float mix = p.rvMix;
    return { left * (1.0f - mix) + wet * mix, right * (1.0f - mix) + wet * mix };
}
