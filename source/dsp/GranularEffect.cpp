/*
 * Records a channel into a fixed ring and replays it as up to eight overlapping grains mixed with
 * the dry input. For a sample, process first stores the input and moves the write point, then may
 * start a grain, then sums the active ones; distances are measured from the moved write point, so
 * this order matters. fitStart and readsWithin plan a grain so that its head stays inside recorded
 * audio, and refitGrains redoes that plan when freezing stops or restarts the write point.
 * GranularEffect runs one engine per side.
 */
#include "GranularEffect.h"

#include <algorithm>
#include <cmath>

#include "RingSize.h"

namespace
{
inline float finiteOr (float v, float fallback) noexcept
{
    return std::isfinite (v) ? v : fallback;
}

// How many more reads a head at distance d, changing by drift per sample,
// stays within the recorded audio; negative when it already is outside.
double readsWithin (double d, double drift) noexcept
{
    // The negated test also turns away a NaN distance, which fails both comparisons.
    if (! (d >= GranularEngine::minDistance && d <= GranularEngine::maxDistance))
        return -1.0;
    if (drift < 0.0)
        return (d - GranularEngine::minDistance) / -drift;
    if (drift > 0.0)
        return (GranularEngine::maxDistance - d) / drift;
    return 1.0e30;
}

// Where a grain starts, as a distance behind the write point, so that its whole
// life stays behind it: upward transpositions start far enough back, and scatter
// that would land outside is mirrored back inside (keeping its spread instead of
// piling grains on the edge).
double fitStart (double grainLength, double offset, double drift) noexcept
{
    const double travel = drift * std::max (grainLength - 1.0, 0.0);
    // At rate 2 while recording, drift is -1: a 12480-sample grain closes in by 12479 samples and
    // must start at least 12480 back. An offset of -5000 would land at 7480 and is mirrored to
    // 17480.
    const double lowest = GranularEngine::minDistance - std::min (0.0, travel);
    const double highest = GranularEngine::maxDistance - std::max (0.0, travel);

    // Too fast to fit: start where it plays longest; it fades out before the edge.
    if (lowest > highest)
        return travel < 0.0 ? GranularEngine::maxDistance : GranularEngine::minDistance;

    double d = std::max (grainLength, lowest) + offset;
    if (d < lowest)
        d = lowest + (lowest - d);
    else if (d > highest)
        d = highest - (d - highest);
    return std::clamp (d, lowest, highest);
}
} // namespace

void GranularEngine::prepare()
{
    // A ring already built keeps its audio; its length does not depend on the sample rate.
    if (ready)
        return;

    ring.assign ((size_t) ringSize, 0.0f);
    ready = true;
}

void GranularEngine::release() noexcept
{
    ready = false;
    vantle::dsp::freeRing (ring);
}

void GranularEngine::reset() noexcept
{
    if (ready)
        std::fill (ring.begin(), ring.end(), 0.0f);

    write = 0;
    frozen = false;
    for (auto& g : grains)
        g.active = false;
    // Zero makes the next process call start a grain at once. The random state is not rewound.
    spawnCountdown = 0.0f;
}

void GranularEngine::nextRandom() noexcept
{
    rngState ^= rngState << 13;
    rngState ^= rngState >> 17;
    rngState ^= rngState << 5;
}

float GranularEngine::uniform() const noexcept
{
    // Maps the low 16 bits to -1..1. It only reads the state, so callers advance it first.
    return ((float) (rngState & 65535u) / 65535.0f - 0.5f) * 2.0f;
}

// Freezing changes how fast every head approaches the write point.
void GranularEngine::refitGrains() noexcept
{
    // A grain at rate 1 and 5000 samples back has no limit while recording, but only 4999 reads
    // once the write point stands still.
    const double advance = frozen ? 0.0 : 1.0;
    for (auto& g : grains)
    {
        if (! g.active)
            continue;

        double d = (double) write - g.pos;
        if (d < 0.0)
            d += ringSize;
        g.clearance = readsWithin (d, advance - g.rate);
    }
}

float GranularEngine::process (float x, float sr, const GranularParams& p) noexcept
{
    if (! ready || ! std::isfinite (sr) || ! (sr > 0.0f))
        return x;

    static constexpr int CHORDS[13][8] {
        { 0, 0, 0, 0, 0, 0, 0, 0 },
        { 0, 12, -12, 0, 12, -12, 0, 12 },
        { 0, 7, 0, 7, 0, 7, 0, 7 },
        { 0, 4, 7, 0, 4, 7, 0, 4 },
        { 0, 3, 7, 0, 3, 7, 0, 3 },
        { 0, 2, 7, 0, 2, 7, 0, 2 },
        { 0, 5, 7, 0, 5, 7, 0, 5 },
        { 0, 4, 7, 11, 0, 4, 7, 11 },
        { 0, 3, 7, 10, 0, 3, 7, 10 },
        { 0, 4, 7, 10, 0, 4, 7, 10 },
        { 0, 4, 7, 14, 0, 4, 7, 14 },
        { 0, 3, 6, 0, 3, 6, 0, 3 },
        { 0, 4, 8, 0, 4, 8, 0, 4 },
    };

    const float size = std::clamp (finiteOr (p.granSize, 5.0f), 0.0f, 10.0f);
    const float scatter = std::clamp (finiteOr (p.granScatter, 0.0f), 0.0f, 10.0f);
    const float pitch = std::clamp (finiteOr (p.granPitch, 24.0f), 0.0f, 48.0f);
    const float mix = finiteOr (p.granMix, 0.0f);

    const bool wasFrozen = frozen;
    frozen = p.granFreeze;
    if (! frozen)
    {
        ring[(size_t) write] = finiteOr (x, 0.0f);
        if (++write >= ringSize)
            write = 0;
    }
    if (frozen != wasFrozen)
        refitGrains();

    // Size 5 gives 260 ms, or 12480 samples at 48 kHz; below size 1.25 the 80 ms floor holds.
    const float grainLength = std::max (0.08f * sr, (0.02f + 0.048f * size) * sr);

    spawnCountdown -= 1.0f;
    if (spawnCountdown <= 0.0f)
    {
        // Four starts per grain length. The countdown restarts even if all slots turn out busy, so
        // such a start is skipped, not postponed.
        spawnCountdown = 0.25f * grainLength;

        Grain* g = nullptr;
        for (auto& candidate : grains)
        {
            if (! candidate.active)
            {
                g = &candidate;
                break;
            }
        }

        if (g != nullptr)
        {
            // Grains longer than 44100 samples leave no room and get no position scatter.
            const float scatterRange = std::max (0.0f, std::min (44100.0f - grainLength, scatter * sr * 0.1f * 0.4f));

            nextRandom();
            const float r1 = uniform();

            float t = pitch - 24.0f;
            const float c = 0.1f * scatter;
            if (c >= 0.001f)
            {
                nextRandom();
                // The low three random bits pick a column, and scatter scales its interval: 7
                // semitones become 3.5 at scatter 5. Without a chord, detune reaches up to 24
                // semitones either way at scatter 10.
                if (p.granChordMode > 0)
                    t += (float) CHORDS[std::min (p.granChordMode, 12)][rngState & 7u] * c;
                else
                    t += c * uniform() * 24.0f;
            }

            g->rate = std::exp2 ((double) t / 12.0);

            const double drift = (frozen ? 0.0 : 1.0) - g->rate;
            const double d = fitStart ((double) grainLength, -(double) scatterRange * (double) r1, drift);

            g->pos = (double) write - d;
            if (g->pos < 0.0)
                g->pos += ringSize;
            g->clearance = readsWithin (d, drift);
            g->phase = 0.0f;
            g->phaseStep = 1.0f / grainLength;
            g->gain = 1.0f;
            g->active = true;
        }
    }

    const float fadeLength = 0.004f * sr;
    float sum = 0.0f;

    for (auto& g : grains)
    {
        if (! g.active)
            continue;

        const float w = 0.5f - 0.5f * std::cos (g.phase * 6.28318f);

        const float played = g.phase / g.phaseStep;
        // Samples until the grain ends by its length or by its clearance, whichever comes first.
        // The 4 ms fade-out follows this value, so a grain cut short is silent by its last read.
        // The 1.0e30 cap keeps the conversion within float range.
        const float left = std::min ((1.0f - g.phase) / g.phaseStep, (float) std::min (g.clearance, 1.0e30));
        float e = played < fadeLength ? played / fadeLength : 1.0f;
        if (left < fadeLength)
            e = std::min (e, left / fadeLength);
        e = std::clamp (e, 0.0f, 1.0f);

        const int i = (int) g.pos;
        const int j = i + 1 < ringSize ? i + 1 : 0;
        const float f = (float) (g.pos - i);
        const float y = ring[(size_t) i] * (1.0f - f) + ring[(size_t) j] * f;

        sum += w * e * y * g.gain;

        g.pos += g.rate;
        if (g.pos >= ringSize)
            g.pos -= ringSize;
        g.phase += g.phaseStep;
        g.clearance -= 1.0;
        if (g.phase >= 1.0f || g.clearance < 0.0)
            g.active = false;
    }

    const float m = 0.1f * mix;
    // Four evenly spaced Hann windows add up to 2, which the 0.5 brings back to unity.
    return std::clamp (x * (1.0f - m) + sum * 0.5f * m, -1.0f, 1.0f);
}

//==============================================================================
void GranularEffect::prepare (float, int)
{
    granularL.prepare();
    granularR.prepare();
}

void GranularEffect::release() noexcept
{
    granularL.release();
    granularR.release();
}

void GranularEffect::reset()
{
    granularL.reset();
    granularR.reset();
}

StereoSample GranularEffect::process (float left, float right, float sampleRate, const FxParams& p, double) noexcept
{
    // Both engines start from the same seed and see the same parameters, so while run and reset
    // together they place and tune their grains alike.
    return { granularL.process (left, sampleRate, p.gran), granularR.process (right, sampleRate, p.gran) };
}
