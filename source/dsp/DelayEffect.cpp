#include "DelayEffect.h"

#include <algorithm>
#include <cmath>

#include "DelayGlide.h"
#include "RingSize.h"

using namespace vantle::dsp;

namespace
{
// Keeps non-finite and vanishing values out of rings and filter states.
inline float clean (float v) noexcept
{
    return (std::isfinite (v) && std::abs (v) > 1.0e-20f) ? v : 0.0f;
}

// The delay time in samples as the echo and the loop form it (1 ms at knob 0 to 1024 ms at 10).
inline double delayTarget (float knob, float sr) noexcept
{
    return std::clamp (((double) knob / 10.0 * 1023.0 + 1.0) * (double) sr / 1000.0,
                       1.0, (double) (DelayEngine::ringSize - 1));
}
} // namespace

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
