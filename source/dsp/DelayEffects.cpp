#include "DelayEffects.h"

#include <algorithm>
#include <cmath>

#include "RingSize.h"

namespace
{
inline float finiteOr (float v, float fallback) noexcept
{
    return std::isfinite (v) ? v : fallback;
}

// Keeps non-finite and vanishing values out of rings and filter states.
inline float clean (float v) noexcept
{
    return (std::isfinite (v) && std::abs (v) > 1.0e-20f) ? v : 0.0f;
}

inline bool usableRate (float sampleRate) noexcept
{
    return std::isfinite (sampleRate) && sampleRate > 0.0f;
}

// A double glide stalls a hair short of its target; land on it instead.
inline void glide (double& value, double target, double coeff) noexcept
{
    value += (target - value) * coeff;
    if (std::abs (target - value) < 1.0e-6)
        value = target;
}

// The delay time in samples as the echo and the loop form it (1 ms at knob 0 to 1024 ms at 10).
inline double delayTarget (float knob, float sr) noexcept
{
    return std::clamp (((double) knob / 10.0 * 1023.0 + 1.0) * (double) sr / 1000.0,
                       1.0, (double) (DelayEngine::ringSize - 1));
}

// The sample delay in samples for a knob (up to 250 ms), at most `longest`.
inline double sampleDelayTarget (float knob, float sr, int longest) noexcept
{
    return std::clamp ((double) finiteOr (knob, 0.0f) * 0.1 * 250.0 * (double) sr / 1000.0, 0.0, (double) longest);
}
} // namespace

//==============================================================================
int DelayEngine::ringSizeFor (float sr) noexcept
{
    // Knob 10 plus the deepest modulation (dlyMod 1), read before the write: a delay d
    // reads trunc (d) and one more back. A spare slot absorbs a knob rounded a step above its top.
    const double deepest = std::min (delayTarget (10.0f, sr) + (double) (sr * 0.02f), (double) (ringSize - 1));
    return vantle::dsp::powerOfTwoRing (std::floor (deepest) + 2.0, ringSize);
}

void DelayEngine::prepare (float sampleRate)
{
    const int size = fullSizeRings ? ringSize : ringSizeFor (sampleRate);
    // Positions stay valid: they run modulo ringSize, of which the new length is a divisor.
    vantle::dsp::resizeRing (ringL, size);
    vantle::dsp::resizeRing (ringR, size);
    mask = size - 1;
    ready = true;
}

void DelayEngine::release() noexcept
{
    ready = false;
    vantle::dsp::freeRing (ringL);
    vantle::dsp::freeRing (ringR);
}

void DelayEngine::reset() noexcept
{
    if (ready)
    {
        std::fill (ringL.begin(), ringL.end(), 0.0f);
        std::fill (ringR.begin(), ringR.end(), 0.0f);
    }

    write = 0;
    modPhase = 0.0f;
    time = 0.0;
    looping = false;
    // A stale filter state would feed a last echo back into the cleared rings.
    lowpassL = 0.0f;
    lowpassR = 0.0f;
}

StereoSample DelayEngine::process (float left, float right, float sr, const FxParams& p) noexcept
{
    if (! ready || ! usableRate (sr))
        return { left, right };

    const float knob = finiteOr (p.dlyTime, 0.0f);
    const float feedback = finiteOr (p.dlyFb, 0.0f);
    const float depth = finiteOr (p.dlyMod, 0.0f);
    const float mix = finiteOr (p.dlyMix, 0.0f);

    modPhase += (float) (0.3141592653589793 / (double) sr);
    if (modPhase > 6.2831855f)
        modPhase -= 6.2831855f;
    const float mo = std::sin (modPhase) * depth * sr * 0.02f;

    const double target = delayTarget (knob, sr);

    float echoL, echoR;

    if (! p.dlyLoop)
    {
        looping = false;
        glide (time, target, 0.005);

        const double d = std::clamp (time + (double) mo, 1.0, (double) (ringSize - 1));
        const int i = (int) d;
        const float f = (float) (d - i);
        const int a = (write - i) & mask;
        const int b = (write - i - 1) & mask;

        echoL = ringL[(size_t) a] * (1.0f - f) + ringL[(size_t) b] * f;
        echoR = ringR[(size_t) a] * (1.0f - f) + ringR[(size_t) b] * f;

        lowpassL = clean (lowpassL * 0.85f + echoL * 0.15f);
        lowpassR = clean (lowpassR * 0.85f + echoR * 0.15f);

        const bool filtered = feedback > 0.001f;
        const float k = std::clamp (feedback, 0.0f, 0.98f);
        ringL[(size_t) (write & mask)] = clean (left + (filtered ? lowpassL : echoL) * k);
        ringR[(size_t) (write & mask)] = clean (right + (filtered ? lowpassR : echoR) * k);
    }
    else
    {
        if (! looping)
        {
            loopLen = target;
            loopStart = (double) ((write - (int) target) & ringMask);
            loopTime = std::max (knob, 0.1f);
            looping = true;
            loopPos = loopStart;
        }

        const double speed = std::clamp ((double) loopTime / (double) std::max (knob, 0.1f), 0.05, 8.0);
        loopPos += speed + (double) mo * 0.0001;

        const double loopEnd = loopStart + loopLen;
        while (loopPos >= loopEnd)
            loopPos -= loopLen;
        while (loopPos < loopStart)
            loopPos += loopLen;

        const double played = loopPos - loopStart;
        const double fadeLength = 0.004 * (double) sr;
        double e = 1.0;
        if (played < fadeLength)
            e = played / fadeLength;
        else if (played > loopLen - fadeLength)
            e = (loopLen - played) / fadeLength;
        const float edge = (float) std::clamp (e, 0.0, 1.0);

        // Only the captured stretch plays: its last sample runs on into its first, not into
        // the slot the next write would fill, which holds audio a ring length older.
        const double whole = std::floor (loopPos);
        const int start = (int) loopStart;
        const int captured = std::max ((int) loopLen, 1);
        int offset = std::clamp ((int) whole - start, 0, captured);
        if (offset >= captured)
            offset -= captured;
        const int next = offset + 1 < captured ? offset + 1 : 0;
        const int i = (start + offset) & mask;
        const int j = (start + next) & mask;
        const float f = (float) (loopPos - whole);

        echoL = (ringL[(size_t) i] * (1.0f - f) + ringL[(size_t) j] * f) * edge;
        echoR = (ringR[(size_t) i] * (1.0f - f) + ringR[(size_t) j] * f) * edge;
    }

    write = (write + 1) & ringMask;

    return { left * (1.0f - mix) + echoL * mix,
             right * (1.0f - mix) + echoR * mix };
}

//==============================================================================
int SampleDelayEngine::ringSizeFor (float sr) noexcept
{
    // Written before the read: a delay d reads trunc (d) and one more back, behind the
    // sample just written. No power of two needed: the positions wrap by comparison.
    const double longest = sampleDelayTarget (10.0f, sr, ringSize - 1);
    return (int) std::min (std::floor (longest) + 2.0, (double) ringSize);
}

void SampleDelayEngine::prepare (float sampleRate)
{
    const int newSize = fullSizeRings ? ringSize : ringSizeFor (sampleRate);
    const bool changedL = vantle::dsp::resizeRing (ringL, newSize);
    const bool changedR = vantle::dsp::resizeRing (ringR, newSize);
    if (changedL || changedR)
    {
        write = 0;
        delayL = delayR = 0.0;
    }
    size = newSize;
    ready = true;
}

void SampleDelayEngine::release() noexcept
{
    ready = false;
    vantle::dsp::freeRing (ringL);
    vantle::dsp::freeRing (ringR);
}

void SampleDelayEngine::reset() noexcept
{
    if (ready)
    {
        std::fill (ringL.begin(), ringL.end(), 0.0f);
        std::fill (ringR.begin(), ringR.end(), 0.0f);
    }

    write = 0;
    delayL = 0.0;
    delayR = 0.0;
}

StereoSample SampleDelayEngine::process (float left, float right, float sr, const FxParams& p) noexcept
{
    if (! ready || ! usableRate (sr))
        return { left, right };

    ringL[(size_t) write] = finiteOr (left, 0.0f);
    ringR[(size_t) write] = finiteOr (right, 0.0f);

    // At most a ring's length back: the same cut as the longest ring's where the knobs
    // reach it, otherwise beyond the knobs' reach and there only to keep the reads inside.
    const int longest = size - 1;
    const auto toSamples = [sr, longest] (float knob) { return sampleDelayTarget (knob, sr, longest); };

    const double c = 1.0 - std::exp (-1.0 / ((double) sr * 0.02));
    glide (delayL, toSamples (p.sdelayL), c);
    glide (delayR, toSamples (p.sdelayR), c);

    const auto read = [this] (const std::vector<float>& ring, double delay)
    {
        const int i = (int) delay;
        const float f = (float) (delay - i);
        int a = write - i;
        if (a < 0)
            a += size;
        int b = a - 1;
        if (b < 0)
            b += size;
        return ring[(size_t) a] * (1.0f - f) + ring[(size_t) b] * f;
    };

    const float yL = read (ringL, delayL);
    const float yR = read (ringR, delayR);

    if (++write >= size)
        write = 0;

    const float m = 0.1f * finiteOr (p.sdelayMix, 0.0f);
    return { left * (1.0f - m) + yL * m, right * (1.0f - m) + yR * m };
}

//==============================================================================
void DelayEffect::prepare (float sampleRate, int)
{
    engine.prepare (sampleRate);
}

void DelayEffect::reset()
{
    engine.reset();
}

StereoSample DelayEffect::process (float left, float right, float sampleRate, const FxParams& p, double) noexcept
{
    return engine.process (left, right, sampleRate, p);
}

void SampleDelayEffect::prepare (float sampleRate, int)
{
    engine.prepare (sampleRate);
}

void SampleDelayEffect::reset()
{
    engine.reset();
}

StereoSample SampleDelayEffect::process (float left, float right, float sampleRate, const FxParams& p, double) noexcept
{
    return engine.process (left, right, sampleRate, p);
}
