/*
 * Blends a reverb of the mono sum into both channels, in a plain, a gated or a reversed form. Each
 * form runs processSchroeder once per sample; the gated one then scales its output by a gate keyed
 * by the dry input, and the reversed one records it and plays the previous segment backwards. The
 * forms share the combs and allpasses, so a tail carries over when the mode changes. Ring sizing
 * and processing both go through combDelay and segmentLength and must keep doing so, or a delay
 * could outgrow its ring.
 */
#include "ReverbEffect.h"

#include <algorithm>
#include <cmath>

#include "RingSize.h"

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
constexpr float longestLength = 8.0f;
constexpr float longestSegmentLength = 65536.0f;

// The comb delay as processSchroeder forms it.
inline int combDelay (float c, int k, float sampleRate, int m) noexcept
{
    // A length of 2.5 makes c = 1, which gives comb 0 at 44100 Hz 1310 samples before the wobble
    // m. The limit comes before the cast, as NaN has no int value.
    const float base = limit (c * combCoefficients[k] * sampleRate * 0.1f, 0.0f, (float) SchroederReverb::ringMask);
    return std::clamp ((int) base + m, 64, SchroederReverb::ringMask);
}

// The reverse segment length as processReverse forms it.
inline int segmentLength (float len, float sampleRate) noexcept
{
    return (int) limit (2.0f * len * sampleRate, 1024.0f, longestSegmentLength);
}
} // namespace

int SchroederReverb::combSizeFor (int k, float sampleRate) noexcept
{
    // Read before the write, so a delay of D needs D slots.
    const int longest = combDelay (std::max (0.4f * longestLength, 0.02f), k, sampleRate, 20);
    // Comb 3 at 44100 Hz: 6717 + 20 = 6737 samples, so a ring of 8192. A length above 8 is not
    // allowed for, and the mask would fold its delay.
    return vantle::dsp::powerOfTwoRing ((double) longest, ringSize);
}

int SchroederReverb::allpassSizeFor (int k) noexcept
{
    return vantle::dsp::powerOfTwoRing ((double) allpassDelays[k], ringSize);
}

int SchroederReverb::reverseSizeFor (float sampleRate) noexcept
{
    // Read 2 × count behind the sample just written, the count staying below the segment length.
    const int n = segmentLength (longestLength, sampleRate);
    // With n at its cap of 65536 this asks for 131071 slots, which just fits the longest ring of
    // 131072.
    return vantle::dsp::powerOfTwoRing (2.0 * (double) n - 1.0, ringSize);
}

void SchroederReverb::prepare (float sampleRate)
{
    const auto sized = [this] (int size) { return fullSizeRings ? ringSize : size; };

    for (int k = 0; k < 4; ++k)
    {
        // A ring that keeps its length keeps its tail and position. A new one restarts at 0, since
        // the old position may lie beyond its end.
        if (vantle::dsp::resizeRing (comb[(size_t) k], sized (combSizeFor (k, sampleRate))))
            combPos[k] = 0;
        combMask[k] = (int) comb[(size_t) k].size() - 1;
    }

    for (int k = 0; k < 2; ++k)
    {
        if (vantle::dsp::resizeRing (allpass[(size_t) k], sized (allpassSizeFor (k))))
            allpassPos[k] = 0;
        allpassMask[k] = (int) allpass[(size_t) k].size() - 1;
    }

    if (vantle::dsp::resizeRing (reverseRing, sized (reverseSizeFor (sampleRate))))
    {
        reverseWrite = 0;
        reverseCount = 0;
        reverseStart = 0;
    }
    reverseMask = (int) reverseRing.size() - 1;

    ready = true;
}

void SchroederReverb::release() noexcept
{
    ready = false;
    for (auto& ring : comb)
        vantle::dsp::freeRing (ring);
    for (auto& ring : allpass)
        vantle::dsp::freeRing (ring);
    vantle::dsp::freeRing (reverseRing);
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
    if (c != feedbackLength || sampleRate != feedbackRate)
    {
        feedbackLength = c;
        feedbackRate = sampleRate;
        // At 44100 Hz even the smallest c, 0.02, gives 0.001^(1 / 177.4), about 0.96, so the cap
        // of 0.93 decides. A gain below 1 is what lets the combs die away.
        feedbackGain = limit (std::pow (0.001f, 1.0f / (1.0f + 0.2f * c * sampleRate)), 0.0f, 0.93f);
    }
    const float g = feedbackGain;

    modPhase += (float) (1.8849555921538759 / (double) sampleRate);
    if (modPhase > twoPi)
        modPhase -= twoPi;
    // Catches what one subtraction can't: NaN, infinity or a step of more than a turn.
    if (! (modPhase <= twoPi))
        modPhase = 0.0f;

    // The cast drops the fraction, so the delay wobbles in whole samples, by 20 at most: the
    // margin combSizeFor adds.
    const int m = (int) limit (std::sin (modPhase) * mod * 20.0f, -20.0f, 20.0f);

    float sum = 0.0f;
    for (int k = 0; k < 4; ++k)
    {
        const int delay = combDelay (c, k, sampleRate, m);
        auto& ring = comb[(size_t) k];
        const int mask = combMask[k];
        const int pos = combPos[k];
        const float y = limit (ring[(size_t) ((pos - delay) & mask)], -0.95f, 0.95f);
        ring[(size_t) pos] = 0.5f * x + g * y;
        combPos[k] = (pos + 1) & mask;
        sum += y;
    }

    float in = sum * 0.25f;
    for (int k = 0; k < 2; ++k)
    {
        auto& ring = allpass[(size_t) k];
        const int pos = allpassPos[k];
        const int mask = allpassMask[k];
        const float d = ring[(size_t) ((pos - allpassDelays[k]) & mask)];
        // Stored before the next line overwrites in. An impulse of 1 leaves the first stage as
        // -0.5 at once, 1 after 113 samples and 0.5 after 226.
        ring[(size_t) pos] = in + 0.5f * d;
        in = d - 0.5f * in;
        allpassPos[k] = (pos + 1) & mask;
    }

    return limit (in, -1.0f, 1.0f);
}

void ReverbEffect::prepare (float sampleRate, int)
{
    schroeder.prepare (sampleRate);
}

void ReverbEffect::reset()
{
    schroeder.reset();
}

// Call only with the rings ready: process makes that check, this method doesn't.
float ReverbEffect::processReverse (float mono, float sampleRate, float length) noexcept
{
    auto& s = schroeder;
    const float len = std::max (length, 0.05f);
    const int n = segmentLength (len, sampleRate);

    const float r = s.processSchroeder (mono, sampleRate, len, 0.0f);
    s.reverseRing[(size_t) s.reverseWrite] = r;
    s.reverseWrite = (s.reverseWrite + 1) & s.reverseMask;

    // At the segment's end the samples just recorded become the ones played, newest first. The
    // comparison is >= because a shortened length can put n below the running count.
    if (++s.reverseCount >= n)
    {
        s.reverseCount = 0;
        s.reverseStart = s.reverseWrite;
    }

    // The segment before reverseStart, from its end backwards.
    const float v = s.reverseRing[(size_t) ((s.reverseStart - 1 - s.reverseCount) & s.reverseMask)];

    const float fade = (float) n * 0.1f;
    const float p = (float) s.reverseCount;
    // Fades the first and last tenth, 441 samples each for n = 4410, so that the jump from one
    // segment to the next falls where the gain is near 0.
    const float e = p < fade ? p / fade : (p <= (float) n - fade ? 1.0f : ((float) n - p) / fade);

    return limit (v * limit (e, 0.0f, 1.0f), -1.0f, 1.0f);
}

float ReverbEffect::processGated (float mono, float sampleRate, float length, float mod) noexcept
{
    auto& s = schroeder;
    const float r = s.processSchroeder (mono, sampleRate, length, mod);
    // mod drives the threshold as well as the wobble: 1 gives 1.0, 0.5 gives 0.1, and below 0.001
    // the gate stays open.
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
        // The factor 20 makes a hold: k stays 1 until gateGain falls below 0.05, nearly 10000
        // samples after the input drops under the threshold, and only then fades.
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
