/*
 * Adds up to four pitch-shifted copies of the mono sum to the unchanged stereo input. Each sample
 * enters the ring first; voices then read behind it at their own speeds, so their heads drift and
 * are crossfaded back to a home point 5 ms behind the writer. An envelope follower gates them at
 * low level. Until prepare has built the ring, process passes its input through.
 */
#include "DoublerEffect.h"

#include <algorithm>
#include <cmath>

#include "RingSize.h"

// The power of two lets process wrap indices with a mask. At 48 kHz about 772 slots are needed,
// giving 1024.
int DoublerEffect::ringSizeFor (float sampleRate) noexcept
{
    const int needed = (int) (0.016f * sampleRate) + 4;
    int size = 1;
    while (size < needed)
        size <<= 1;
    return size;
}

void DoublerEffect::prepare (float sampleRate, int)
{
    const auto size = (size_t) ringSizeFor (sampleRate);
    // An unchanged length keeps the audio and the heads, as between 44.1 and 48 kHz, which both
    // need 1024.
    if (dblReady && dblRing.size() == size)
        return;

    dblRing = std::vector<float> (size, 0.0f);
    // process indexes with this position unmasked, so it must not outlive a longer ring.
    dblWrite = 0;
    dblHeadSet.fill (false);
    dblReady = true;
}

void DoublerEffect::release() noexcept
{
    dblReady = false;
    vantle::dsp::freeRing (dblRing);
}

void DoublerEffect::reset()
{
    if (dblReady)
        std::fill (dblRing.begin(), dblRing.end(), 0.0f);

    dblWrite = 0;
    dblHead.fill (0.0);
    dblNewHead.fill (0.0);
    dblFadeLeft.fill (0.0f);
    dblHeadSet.fill (false);
    dblEnv = 0.0f;
}

StereoSample DoublerEffect::process (float left, float right, float sr, const FxParams& p, double) noexcept
{
    if (! dblReady)
        return { left, right };

    const int ringSize = (int) dblRing.size();
    const int ringMask = ringSize - 1;
    const double n = (double) ringSize;

    float m = (left + right) * 0.5f;
    if (! std::isfinite (m))
        m = 0.0f;
    dblRing[(size_t) dblWrite] = m;

    if (sr != coefRate)
    {
        coefRate = sr;
        attackCoef = std::exp (-1.0f / (0.001f * sr));
        releaseCoef = std::exp (-1.0f / (0.03f * sr));
    }
    const float c = std::abs (m) > dblEnv ? attackCoef : releaseCoef;
    dblEnv += (1.0f - c) * (std::abs (m) - dblEnv);

    const double homeDelay = 0.005 * (double) sr;
    // Adding two ring lengths keeps the value positive before wrapping: with 1024 slots, write 10
    // and delay 240 give 794.
    const double home0 = vantle::dsp::wrapToPowerOfTwo ((double) dblWrite - homeDelay + 2.0 * n, n);

    for (size_t k = 0; k < 4; ++k)
    {
        if (! dblHeadSet[k])
        {
            dblHead[k] = dblNewHead[k] = home0;
            dblFadeLeft[k] = 0.0f;
            dblHeadSet[k] = true;
        }
    }

    // Fully open from an envelope of 0.005 upwards.
    const float gate = std::min (200.0f * dblEnv, 1.0f);
    const double driftLimit = 0.008 * (double) sr;
    // A head tuned up may only run 4 of the 5 ms to the write point, so that it and its
    // crossfade never pass the newest sample into the ring's oldest contents.
    const double aheadLimit = 0.004 * (double) sr;
    const float fadeSamples = 0.003f * sr;

    dblWrite = (dblWrite + 1) & ringMask;
    const double home1 = vantle::dsp::wrapToPowerOfTwo ((double) dblWrite - homeDelay + 2.0 * n, n);

    const auto readLinear = [this, ringMask] (double pos)
    {
        const int i = (int) pos;
        const float f = (float) (pos - (double) i);
        return dblRing[(size_t) (i & ringMask)] * (1.0f - f) + dblRing[(size_t) ((i + 1) & ringMask)] * f;
    };

    float sumL = 0.0f, sumR = 0.0f;

    for (size_t k = 0; k < 4; ++k)
    {
        const float g = 0.1f * p.dblGain[k];
        if (g <= 0.0f)
            continue;

        // Knob 5 gives speed 1; knob 10 is 2.5 semitones up, about 1.155.
        double q = std::exp2 (((double) p.dblDet[k] - 5.0) * 0.5 / 12.0);
        if (! std::isfinite (q))
            q = 1.0;

        const double pos = dblHead[k];
        double distance = vantle::dsp::wrapToPowerOfTwo (pos - home1 + 2.0 * n, n);
        // Folds to the shorter way round: head 1000 and home 10 in 1024 slots give 990, hence -34.
        if (distance > 0.5 * n)
            distance -= n;

        // A running fade must not restart, or the new head would be put back home on each sample
        // and never take over.
        if ((distance < -driftLimit || distance > aheadLimit) && dblFadeLeft[k] <= 0.0f)
        {
            dblNewHead[k] = home1;
            dblFadeLeft[k] = fadeSamples;
        }

        float y = readLinear (pos);
        dblHead[k] = vantle::dsp::wrapToPowerOfTwo (pos + q + 2.0 * n, n);

        if (dblFadeLeft[k] > 0.0f)
        {
            const double newPos = dblNewHead[k];
            const float y2 = readLinear (newPos);
            dblNewHead[k] = vantle::dsp::wrapToPowerOfTwo (newPos + q + 2.0 * n, n);

            const float t = 1.0f - dblFadeLeft[k] / fadeSamples;
            const float cs = std::cos (t * 3.14159f);
            // The two weights sum to 1, starting wholly on the old head.
            y = y * (0.5f + 0.5f * cs) + y2 * (0.5f - 0.5f * cs);

            dblFadeLeft[k] -= 1.0f;
            if (dblFadeLeft[k] <= 0.0f)
            {
                dblHead[k] = dblNewHead[k];
                dblFadeLeft[k] = 0.0f;
            }
        }

        // The constants are kept as the voice weights were tuned with them.
        const float phi = p.dblPan[k] * 0.1f * 1.5708f;
        // At centre pan cos and sin are about 0.7071, so 1.4142 restores unit gain per side.
        const float v = g * y * 1.4142f * gate;
        sumL += std::cos (phi) * v;
        sumR += std::sin (phi) * v;
    }

    return { left + sumL * 0.1f * p.dblMix, right + sumR * 0.1f * p.dblMix };
}
