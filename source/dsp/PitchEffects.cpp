/*
 * Three parts shift pitch by reading a ring at a speed other than the writing speed. The doubler
 * adds up to four slightly detuned voices to the dry sound, and the harmonizer replaces part of it
 * with one shifted by a chosen interval. A head that reads at another speed drifts towards an end
 * of its range, so both crossfade to a second head before going on. The harmonizer picks that
 * head's place by correlation, the doubler returns to a fixed delay. Both pass the input through
 * until prepared.
 */
#include "PitchEffects.h"

#include <algorithm>
#include <cmath>

namespace
{
// Semitones per mode, one row each. Column 7 is unison, the columns to its left go down to an
// octave below and those to its right up to an octave above.
constexpr int scaleSteps[7][15] = {
    { -12, -11, -9, -7, -5, -4, -2, 0, 2, 4, 5, 7, 9, 11, 12 },   // ionian
    { -12, -10, -9, -7, -5, -3, -2, 0, 2, 3, 5, 7, 9, 10, 12 },   // dorian
    { -12, -10, -9, -7, -5, -3, -1, 0, 1, 3, 5, 7, 8, 10, 12 },   // phrygian
    { -12, -11, -9, -7, -6, -4, -2, 0, 2, 4, 6, 7, 9, 11, 12 },   // lydian
    { -12, -11, -9, -7, -5, -4, -2, 0, 2, 4, 5, 7, 9, 10, 12 },   // mixolydian
    { -12, -10, -9, -7, -5, -3, -2, 0, 2, 3, 5, 7, 8, 10, 12 },   // aeolian
    { -12, -10, -9, -7, -5, -3, -1, 0, 1, 3, 5, 6, 8, 10, 12 },   // locrian
};
} // namespace

//==============================================================================
void DoublerEffect::prepare (float)
{
    if (dblReady)
        return;

    dblRing.assign ((size_t) ringSize, 0.0f);
    dblReady = true;
}

void DoublerEffect::reset()
{
    if (dblReady)
        std::fill (dblRing.begin(), dblRing.end(), 0.0f);

    dblWrite = 0;
    dblHead.fill (0.0f);
    dblNewHead.fill (0.0f);
    dblFadeLeft.fill (0.0f);
    // Makes the next process call put all heads at their home position again.
    dblHeadSet.fill (false);
    dblEnv = 0.0f;
}

StereoSample DoublerEffect::process (float left, float right, float sr, const FxParams& p, double) noexcept
{
    if (! dblReady)
        return { left, right };

    constexpr float n = (float) ringSize;
    const float m = (left + right) * 0.5f;
    dblRing[(size_t) dblWrite] = m;

    // The envelope rises with a 1 ms time constant and falls with 30 ms.
    const float c = std::abs (m) > dblEnv ? std::exp (-1.0f / (0.001f * sr)) : std::exp (-1.0f / (0.03f * sr));
    dblEnv += (1.0f - c) * (std::abs (m) - dblEnv);

    // Home is 5 ms behind the write position, 240 samples at 48 kHz. Adding two ring lengths keeps
    // the argument of fmod positive, as its result takes the argument's sign.
    const float home0 = std::fmod ((float) dblWrite - 0.005f * sr + 2.0f * n, n);

    for (int k = 0; k < 4; ++k)
    {
        if (! dblHeadSet[(size_t) k])
        {
            dblHead[(size_t) k] = dblNewHead[(size_t) k] = home0;
            dblFadeLeft[(size_t) k] = 0.0f;
            dblHeadSet[(size_t) k] = true;
        }
    }

    // Fades the voices out in near silence; the gate is fully open once the envelope reaches
    // 0.005.
    const float gate = std::min (200.0f * dblEnv, 1.0f);
    const float driftLimit = 0.008f * sr;
    const float fadeSamples = 0.003f * sr;

    dblWrite = (dblWrite + 1) % ringSize;
    const float home1 = std::fmod ((float) dblWrite - 0.005f * sr + 2.0f * n, n);

    const auto readLinear = [this] (float pos)
    {
        const int i = (int) pos;
        const float f = pos - (float) i;
        return dblRing[(size_t) (i % ringSize)] * (1.0f - f) + dblRing[(size_t) ((i + 1) % ringSize)] * f;
    };

    float sumL = 0.0f, sumR = 0.0f;

    for (size_t k = 0; k < 4; ++k)
    {
        const float g = 0.1f * p.dblGain[k];
        // A voice without gain is skipped, so its head stands still; the distance check below
        // brings it home when it returns.
        if (g <= 0.0f)
            continue;

        // One unit of detune is half a semitone: a setting of 6 gives a speed of about 1.029, and
        // 5 gives exactly 1.
        const float q = std::exp2 ((p.dblDet[k] - 5.0f) * 0.5f / 12.0f);

        const float pos = dblHead[k];
        // Distance from home the shorter way round the ring, so a head just across the wrap isn't
        // taken for one almost a ring away.
        float distance = std::fmod (pos - home1 + 2.0f * n, n);
        if (distance > 0.5f * n)
            distance = n - distance;

        // Re-centres after 8 ms of drift, but never while a fade runs, as that would make the
        // incoming head jump. At 48 kHz and a detune of 6 the limit is 384 samples, reached after
        // roughly 13100.
        if (distance > driftLimit && dblFadeLeft[k] <= 0.0f)
        {
            dblNewHead[k] = home1;
            dblFadeLeft[k] = fadeSamples;
        }

        float y = readLinear (pos);
        dblHead[k] = std::fmod (pos + q + 2.0f * n, n);

        if (dblFadeLeft[k] > 0.0f)
        {
            const float newPos = dblNewHead[k];
            const float y2 = readLinear (newPos);
            dblNewHead[k] = std::fmod (newPos + q + 2.0f * n, n);

            const float t = 1.0f - dblFadeLeft[k] / fadeSamples;
            const float cs = std::cos (t * 3.14159f);
            // Raised-cosine weights that sum to one. Both heads move at speed q, so the pitch
            // holds through the fade.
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
        // The factor 1.4142 makes a centred voice come out at unity on both sides, since cosine
        // and sine are each about 0.707 there.
        const float v = g * y * 1.4142f * gate;
        sumL += std::cos (phi) * v;
        sumR += std::sin (phi) * v;
    }

    return { left + sumL * 0.1f * p.dblMix, right + sumR * 0.1f * p.dblMix };
}

//==============================================================================
float DelayPitchShifter::readCubic (const std::vector<float>& ring, float readOffset) const noexcept
{
    const float x = (float) write - readOffset;
    const float fl = std::floor (x);
    const int n = (int) fl;
    const float t = x - fl;

    const float p0 = ring[(size_t) ((n - 1) & mask)];
    const float p1 = ring[(size_t) (n & mask)];
    const float p2 = ring[(size_t) ((n + 1) & mask)];
    const float p3 = ring[(size_t) ((n + 2) & mask)];

    const float c1 = 0.5f * (p2 - p0);
    const float c2 = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
    const float c3 = 0.5f * (p3 - p0) + 1.5f * (p1 - p2);
    return ((c3 * t + c2) * t + c1) * t + p1;
}

// Compares what the sounding head has just read with candidate places at the other end of the
// window, first in coarse steps and then sample by sample around the best. A head too close to the
// writer gets a far place, one too far behind gets a near one. With a window of 2400 and a step of
// 4, the ranges are 1443 to 2402 and 4 to 963, each compared over 240 points.
float DelayPitchShifter::findSplice (bool tooClose) const
{
    const int w = write;
    const int s = searchStep;
    const float bigW = window;
    const float l = offset;

    const int n = std::max ((int) (0.4f * bigW) / s, 8);
    const int r = w - (int) l;

    int lo, hi, best;
    if (tooClose)
    {
        lo = (int) (0.6f * bigW + 3.0f);
        hi = (int) maxOffset - 1;
        best = hi;
    }
    else
    {
        lo = 4;
        hi = (int) (0.4f * bigW + 3.0f);
        best = 4;
    }

    const auto mono = [this] (int i) { return ringL[(size_t) (i & mask)] + ringR[(size_t) (i & mask)]; };

    // The tiny starting energies keep the division in score defined when the ring is silent.
    double refEnergy = 1.0e-12;
    for (int j = 0; j < n; ++j)
    {
        const double v = mono (r - j * s);
        refEnergy += v * v;
    }

    const auto score = [&] (int c)
    {
        double cross = 0.0, energy = 1.0e-12;
        for (int j = 0; j < n; ++j)
        {
            const double a = mono (w - c - j * s);
            cross += a * mono (r - j * s);
            energy += a * a;
        }
        return cross / std::sqrt (refEnergy * energy);
    };

    // Below any normalised score, so the first candidate is taken; on equal scores the earlier one
    // stays.
    double bestScore = -2.0;
    for (int c = lo; c <= hi; c += s)
    {
        const double sc = score (c);
        if (sc > bestScore)
        {
            bestScore = sc;
            best = c;
        }
    }

    // The upper bound follows the best found so far.
    for (int c = std::max (lo, best - s); c <= std::min (best + s, hi); ++c)
    {
        const double sc = score (c);
        if (sc > bestScore)
        {
            bestScore = sc;
            best = c;
        }
    }

    // The comparison used whole offsets, so the sounding head's fraction is added back to keep the
    // heads aligned: an offset of 3.4 and a best of 1900 give 1900.4.
    return std::max (3.0f, std::min (l - std::floor (l) + (float) best, maxOffset));
}

int HarmonizerEngine::semitones (const HarmParams& p) noexcept
{
    if (p.harmMode >= 7)
        return (int) std::clamp (std::round (p.harmInterval), 0.0f, 24.0f) - 12;

    const int row = std::max (p.harmMode, 0);
    // Spreads the 0 to 24 interval over the 15 columns: 12 lands on column 7, unison, and 19 on
    // column 11, which is 7 semitones in the first row.
    const int column = (int) std::clamp (std::round (p.harmInterval / 24.0f * 14.0f), 0.0f, 14.0f);
    return scaleSteps[row][column];
}

void HarmonizerEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    // At 48 kHz this needs 12016 samples, which rounds up to 16384.
    const int needed = (int) (sampleRate * 0.25) + 16;
    size = 1;
    while (size < needed)
        size <<= 1;
    mask = size - 1;
    ringL = std::vector<float> ((size_t) size, 0.0f);
    ringR = std::vector<float> ((size_t) size, 0.0f);

    ratioCoef = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.008)));
    searchStep = std::max (1, (int) std::round (sampleRate / 12000.0));

    // The window is read from windowMs here only, so a later change waits for the next prepare.
    // Half the ring bounds it from above, leaving room for the samples the splice search reads
    // behind the farthest head.
    window = std::max (256.0f, std::min ((float) (size / 2 - 16), (float) (windowMs * 0.001 * sampleRate)));
    fadeLength = window * 0.25f;
    maxOffset = window + 3.0f;

    write = 0;
    ratioSet = false;
    offset = spliceOffset = 0.5f * window + 3.0f;
    fade = -1.0f;
    ratio = 1.0f;
    ready = true;
}

void HarmonizerEngine::reset()
{
    if (ready)
    {
        std::fill (ringL.begin(), ringL.end(), 0.0f);
        std::fill (ringR.begin(), ringR.end(), 0.0f);
    }

    write = 0;
    ratioSet = false;
    ratio = 1.0f;
    offset = spliceOffset = 0.5f * window + 3.0f;
    fade = -1.0f;
}

StereoSample HarmonizerEngine::process (float left, float right, const HarmParams& p) noexcept
{
    if (! ready)
        return { left, right };

    const float st = (float) semitones (p) + (p.harmDetune - 5.0f) * 0.1f;
    const float target = std::exp2 (st / 12.0f);

    ringL[(size_t) write] = left;
    ringR[(size_t) write] = right;

    if (! ratioSet)
    {
        // The first sample after a prepare or reset takes its pitch at once; later changes glide
        // with an 8 ms time constant.
        ratioSet = true;
        ratio = target;
    }
    ratio += ratioCoef * (target - ratio);
    // Change of the offset per sample: the writer moves by one and the head by ratio. An octave up
    // gives -1, so the head closes in on the writer.
    const float d = 1.0f - ratio;

    float wetL, wetR;

    if (fade < 0.0f)
    {
        // Looks one fade ahead, so that the crossfade is over by about the time the head meets its
        // limit. With a fade of 600 samples and an octave up, the splice starts once the offset is
        // down to 603.
        const float predicted = offset + d * fadeLength;
        if (predicted <= 3.0f || predicted >= maxOffset)
        {
            spliceOffset = findSplice (predicted <= 3.0f);
            fade = 0.0f;
        }
    }

    if (fade >= 0.0f)
    {
        const float w = 0.5f - 0.5f * std::cos (fade * 3.14159265f);
        wetL = readCubic (ringL, offset) * (1.0f - w) + readCubic (ringL, spliceOffset) * w;
        wetR = readCubic (ringR, offset) * (1.0f - w) + readCubic (ringR, spliceOffset) * w;

        spliceOffset = std::max (3.0f, std::min (spliceOffset + d, maxOffset));
        fade += 1.0f / fadeLength;
        if (fade >= 1.0f)
        {
            fade = -1.0f;
            offset = spliceOffset;
        }
    }
    else
    {
        wetL = readCubic (ringL, offset);
        wetR = readCubic (ringR, offset);
    }

    offset = std::max (3.0f, std::min (offset + d, maxOffset));
    write = (write + 1) & mask;

    // Near unison the dry input replaces the shifted sound; written so that unison is bit-exact.
    const float u = std::clamp (1.0f - 20.0f * std::abs (st), 0.0f, 1.0f);
    if (u >= 1.0f)
    {
        wetL = left;
        wetR = right;
    }
    else
    {
        wetL += u * (left - wetL);
        wetR += u * (right - wetR);
    }

    const float m = 0.1f * p.harmMix;
    return { std::clamp (left + (wetL - left) * m, -1.0f, 1.0f),
             std::clamp (right + (wetR - right) * m, -1.0f, 1.0f) };
}

//==============================================================================
void HarmonizerEffect::prepare (float sampleRate)
{
    harmonizer.prepare ((double) sampleRate);
}

void HarmonizerEffect::reset()
{
    harmonizer.reset();
}

// The sample rate passed in is ignored: the engine works with the one given to prepare, so a new
// rate needs a new prepare.
StereoSample HarmonizerEffect::process (float left, float right, float, const FxParams& p, double) noexcept
{
    return harmonizer.process (left, right, p.harm);
}
