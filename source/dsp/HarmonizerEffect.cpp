/*
 * Shifts pitch by reading a ring at a speed other than the write speed, and crossfades to a second
 * read head before the first runs out of range. semitones and the detune give a target ratio,
 * process glides towards it, and the ratio sets how fast the read offset drifts. When the offset
 * nears a bound, findSplice picks a new one where the waveform matches, and both heads sound until
 * the fade ends. prepare derives the window, bounds and ring length together, so they must change
 * together; process passes audio through until it has run.
 */
#include "HarmonizerEffect.h"

#include <algorithm>
#include <cmath>

#include "RingSize.h"

namespace
{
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

float DelayPitchShifter::readCubic (const std::vector<float>& ring, double readOffset) const noexcept
{
    // With write at 10 and an offset of 3.25, x is 6.75 and slots 5 to 8 are read with t = 0.75.
    // Offsets of at least 3 keep the fourth point behind the sample just written. Negative
    // positions wrap correctly through the mask because floor, not truncation, made n.
    const double x = (double) write - readOffset;
    const double fl = std::floor (x);
    const int n = (int) fl;
    const float t = (float) (x - fl);

    const float p0 = ring[(size_t) ((n - 1) & ringMask)];
    const float p1 = ring[(size_t) (n & ringMask)];
    const float p2 = ring[(size_t) ((n + 1) & ringMask)];
    const float p3 = ring[(size_t) ((n + 2) & ringMask)];

    const float c1 = 0.5f * (p2 - p0);
    const float c2 = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
    const float c3 = 0.5f * (p3 - p0) + 1.5f * (p1 - p2);
    return ((c3 * t + c2) * t + c1) * t + p1;
}

double DelayPitchShifter::findSplice (bool tooClose) const
{
    const int w = write;
    const int s = searchStep;
    const float bigW = window;
    const double l = offset;

    const int n = std::max ((int) (0.4f * bigW) / s, 8);
    const int r = w - (int) l;

    int lo, hi, best;
    // A head closing in on the write point jumps far back, otherwise it jumps near. With a
    // 2400-sample window the ranges are 1443..2402 and 4..963.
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

    // Scoring the sum of both channels gives them one common splice, which keeps their timing
    // relative to each other.
    const auto mono = [this] (int i) { return ringL[(size_t) (i & ringMask)] + ringR[(size_t) (i & ringMask)]; };

    // The tiny start value keeps the division in score defined on silence, where the scores are
    // all 0 and the first candidate wins.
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

    // Below the lowest possible correlation of -1, so the first candidate is taken. This pass
    // tries every s-th offset; the next refines around its winner one sample at a time.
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

    // The search compared whole-sample offsets, so the fraction of the old offset is carried over
    // to keep the match exact.
    return std::max (3.0, std::min (l - std::floor (l) + (double) best, (double) maxOffset));
}

int HarmonizerEngine::semitones (const HarmParams& p) noexcept
{
    // A non-finite knob value must not reach the integer conversion: it plays the unison.
    const float interval = std::isfinite (p.harmInterval) ? p.harmInterval : 12.0f;

    if (p.harmMode >= 7)
        return (int) std::clamp (std::round (interval), 0.0f, 24.0f) - 12;

    const int row = std::max (p.harmMode, 0);
    // Spreads 0..24 over the 15 columns: 12 gives column 7, the unison, and 15 gives 8.75, rounded
    // to column 9, which is +4 in row 0.
    const int column = (int) std::clamp (std::round (interval / 24.0f * 14.0f), 0.0f, 14.0f);
    return scaleSteps[row][column];
}

int HarmonizerEngine::ringSizeFor (float window, double sampleRate, int positionRange) noexcept
{
    const int step = std::max (1, (int) std::round (sampleRate / 12000.0));
    const float farthest = window + 3.0f;   // maxOffset

    // A cubic read at offset o reaches ceil (o) + 1 back. The splice search compares
    // n points, step apart, from up to trunc (maxOffset) back.
    const int points = std::max ((int) (0.4f * window) / step, 8);
    const double heads = std::ceil ((double) farthest) + 1.0;
    const double search = (double) (int) farthest + (double) (points - 1) * step;
    // At 48 kHz with a 2400-sample window, step is 4 and points 240: the heads need 2404, the
    // search 2403 + 956 = 3359, so 3360 slots are asked for.
    return vantle::dsp::powerOfTwoRing (std::max (heads, search) + 1.0, positionRange);
}

void HarmonizerEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    // At 48 kHz this is 12016, so size becomes 16384. A power of two lets positions wrap with a
    // mask.
    const int needed = (int) (sampleRate * 0.25) + 16;
    size = 1;
    while (size < needed)
        size <<= 1;
    mask = size - 1;

    ratioCoef = 1.0 - std::exp (-1.0 / (sampleRate * 0.008));
    searchStep = std::max (1, (int) std::round (sampleRate / 12000.0));

    window = std::max (256.0f, std::min ((float) (size / 2 - 16), (float) (windowMs * 0.001 * sampleRate)));
    fadeLength = window * 0.25f;
    maxOffset = window + 3.0f;

    const int slots = fullSizeRings ? size : ringSizeFor (window, sampleRate, size);
    for (auto* ring : { &ringL, &ringR })
        if (! vantle::dsp::resizeRing (*ring, slots))
            std::fill (ring->begin(), ring->end(), 0.0f);
    ringMask = slots - 1;

    write = 0;
    ratioSet = false;
    // Starting mid-window leaves room to drift either way. A negative fade means that no crossfade
    // is running.
    offset = spliceOffset = 0.5 * window + 3.0;
    fade = -1.0;
    ratio = 1.0;
    ready = true;
}

void HarmonizerEngine::release() noexcept
{
    ready = false;
    vantle::dsp::freeRing (ringL);
    vantle::dsp::freeRing (ringR);
}

void HarmonizerEngine::reset()
{
    // After release the rings are empty and only the positions are reset. The cached ratioFor and
    // ratioOfPitch stay, since they depend on the pitch alone.
    if (ready)
    {
        std::fill (ringL.begin(), ringL.end(), 0.0f);
        std::fill (ringR.begin(), ringR.end(), 0.0f);
    }

    write = 0;
    ratioSet = false;
    ratio = 1.0;
    offset = spliceOffset = 0.5 * window + 3.0;
    fade = -1.0;
}

StereoSample HarmonizerEngine::process (float left, float right, const HarmParams& p) noexcept
{
    if (! ready)
        return { left, right };

    float st = (float) semitones (p) + (p.harmDetune - 5.0f) * 0.1f;
    // Recomputes the power only when the pitch changes. A NaN pitch compares unequal to
    // everything, so it always gets here and is caught below.
    if (st != ratioFor)
    {
        ratioFor = st;
        ratioOfPitch = std::exp2 ((double) st / 12.0);
    }
    double target = ratioOfPitch;
    if (! std::isfinite (target))
    {
        // keep the pitch the shifter already plays rather than poison the ratio
        st = (float) semitones (p);
        // Falls back to the interval without detune; st is replaced as well because the unison
        // blend further down uses it.
        target = std::exp2 ((double) st / 12.0);
    }

    ringL[(size_t) (write & ringMask)] = std::isfinite (left) ? left : 0.0f;
    ringR[(size_t) (write & ringMask)] = std::isfinite (right) ? right : 0.0f;

    // The first sample after prepare or reset starts on the target ratio instead of gliding from
    // unison.
    if (! ratioSet)
    {
        ratioSet = true;
        ratio = target;
    }
    ratio += ratioCoef * (target - ratio);
    // Change of the offset per sample: an octave up has ratio 2 and d = -1, an octave down has d =
    // 0.5.
    const double d = 1.0 - ratio;
    const double lowest = 3.0, highest = (double) maxOffset;

    float wetL, wetR;

    if (fade < 0.0)
    {
        // Looks one fade ahead, so the old head can keep moving until the crossfade is done. An
        // octave up with a fade of 600 splices once the offset is down to 603.
        const double predicted = offset + d * (double) fadeLength;
        if (predicted <= lowest || predicted >= highest)
        {
            spliceOffset = findSplice (predicted <= lowest);
            fade = 0.0;
        }
    }

    bool handedOver = false;
    if (fade >= 0.0)
    {
        const float w = (float) (0.5 - 0.5 * std::cos (fade * 3.141592653589793));
        wetL = readCubic (ringL, offset) * (1.0f - w) + readCubic (ringL, spliceOffset) * w;
        wetR = readCubic (ringR, offset) * (1.0f - w) + readCubic (ringR, spliceOffset) * w;

        spliceOffset = std::max (lowest, std::min (spliceOffset + d, highest));
        fade += 1.0 / (double) fadeLength;
        if (fade >= 1.0)
        {
            // The faded-in head has taken this sample's step already.
            fade = -1.0;
            offset = spliceOffset;
            handedOver = true;
        }
    }
    else
    {
        wetL = readCubic (ringL, offset);
        wetR = readCubic (ringR, offset);
    }

    if (! handedOver)
        offset = std::max (lowest, std::min (offset + d, highest));
    // Wraps at size while the ring accesses use ringMask. Both lengths are powers of two, so the
    // shorter ring still lines up when write returns to 0.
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
void HarmonizerEffect::prepare (float sampleRate, int)
{
    harmonizer.prepare ((double) sampleRate);
}

void HarmonizerEffect::reset()
{
    harmonizer.reset();
}

StereoSample HarmonizerEffect::process (float left, float right, float, const FxParams& p, double) noexcept
{
    // The rate argument is ignored: the engine keeps the rate given to prepare.
    return harmonizer.process (left, right, p.harm);
}
