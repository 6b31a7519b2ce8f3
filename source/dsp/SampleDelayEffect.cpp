#include "SampleDelayEffect.h"

#include <algorithm>
#include <cmath>

#include "DelayGlide.h"
#include "RingSize.h"

using namespace vantle::dsp;

namespace
{
// The sample delay in samples for a knob (up to 250 ms), at most `longest`.
inline double sampleDelayTarget (float knob, float sr, int longest) noexcept
{
    return std::clamp ((double) finiteOr (knob, 0.0f) * 0.1 * 250.0 * (double) sr / 1000.0, 0.0, (double) longest);
}
} // namespace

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
