/*
 * Records each channel into a ring and replays the slice before the current one, switched on and
 * off in eight steps. The counter in process starts a new slice when it reaches the slice length
 * or the pattern changes, and playback then reads back from one slice length before that start.
 * Timing and random steps don't depend on the audio, so two engines with equal settings and seed
 * stay in step.
 */
#include "StutterEffect.h"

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

} // namespace

// One row per fixed pattern, one column per eighth of the slice; 1 lets it sound. randomPattern
// has no row, so process must test for it before indexing.
const std::uint8_t StutterEngine::PATTERNS[numPatterns][8] {
    { 1, 1, 0, 0, 1, 1, 0, 0 },
    { 1, 0, 1, 0, 1, 0, 1, 0 },
    { 0, 1, 0, 1, 0, 1, 0, 1 },
    { 1, 1, 1, 1, 0, 0, 0, 0 },
    { 0, 0, 0, 0, 1, 1, 1, 1 },
    { 1, 1, 0, 1, 1, 0, 1, 0 },
    { 1, 0, 0, 0, 0, 0, 0, 0 },
    { 1, 0, 1, 0, 0, 1, 0, 1 },
    { 1, 1, 1, 0, 1, 1, 1, 0 },
    { 1, 0, 0, 1, 0, 0, 1, 0 },
    { 1, 0, 1, 1, 0, 1, 0, 1 },
    { 1, 1, 0, 1, 0, 1, 1, 0 },
    { 1, 0, 1, 0, 1, 1, 0, 0 },
    { 0, 1, 1, 0, 1, 0, 1, 1 },
    { 1, 1, 0, 0, 1, 0, 0, 1 },
};

void StutterEngine::prepare()
{
    if (ready)
        return;

    ring.assign ((size_t) ringSize, 0.0f);
    ready = true;
}

void StutterEngine::release() noexcept
{
    ready = false;
    vantle::dsp::freeRing (ring);
}

void StutterEngine::reset() noexcept
{
    if (ready)
        std::fill (ring.begin(), ring.end(), 0.0f);
    write = 0;
}

float StutterEngine::process (float x, float sampleRate, const StuParams& p, double bpm) noexcept
{
    if (! ready)
        return x;

    static constexpr float divs[] { 4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f, 0.0625f };

    float t;
    if (bpm > 0.0 && p.stuSync)
    {
        // The added 0.5 rounds to the nearest entry: rate 5 gives index 3, half a beat, or 11025
        // samples at 120 bpm and 44100 Hz.
        const int index = (int) limit (p.stuRate / 10.0f * 5.0f + 0.5f, 0.0f, 5.0f);
        const float samplesPerBeat = (float) ((double) sampleRate * 60.0 / bpm);
        t = divs[index] * samplesPerBeat;
    }
    else
    {
        t = sampleRate * 60.0f / (40.0f + 20.0f * p.stuRate);
    }
    // A slice must fit the ring: four beats at 120 bpm and 44100 Hz, 88200 samples, become 65535.
    t = limit (t, 64.0f, 65535.0f);

    if (sliceLength < 64.0f)
        sliceLength = t;

    const int q = std::clamp (p.stuPattern, 0, randomPattern);

    int c = counter + 1;
    // A shorter t can end the running slice at once. A longer one lets it repeat at its old length
    // until the counter reaches the new t or eight lengths have passed.
    if (q != pattern || counter == 0 || (counter > 0 && t <= (float) counter))
    {
        pattern = q;
        sliceLength = t;
        sliceStart = write;
        c = 1;
    }

    // The ring is replayed a slice later, so a non-finite sample must not be kept.
    ring[(size_t) write] = std::isfinite (x) ? x : 0.0f;
    write = (write + 1) & ringMask;

    const float len = sliceLength;
    counter = c < (int) (8.0f * len) ? c : 0;

    const int u = counter % std::max ((int) len, 1);
    const int k = (int) ((float) u / len * 8.0f) % 8;

    bool on;
    if (q < randomPattern)
    {
        on = PATTERNS[q][k] != 0;
    }
    else if (k == lastStep)
    {
        on = lastOn;
    }
    else
    {
        // Drawn once on entering a step; lastOn holds the result for the rest of it.
        rngState ^= rngState << 13;
        rngState ^= rngState >> 17;
        rngState ^= rngState << 5;
        on = (rngState & 1u) != 0;
        lastStep = k;
        lastOn = on;

        const auto bit = (unsigned) (1u << k);
        const auto mask = (unsigned) randomMask.load (std::memory_order_relaxed);
        randomMask.store ((std::uint8_t) (on ? (mask | bit) : (mask & ~bit)), std::memory_order_relaxed);
    }

    // Opens and closes with a 4 ms time constant against clicks; the min stops an overshoot at
    // rates below 250 Hz.
    gate += ((on ? 1.0f : 0.0f) - gate) * std::min (1.0f / (0.004f * sampleRate), 1.0f);

    const float m = 0.1f * p.stuMix;
    if (gate < 0.0001f)
        return x * (1.0f - m);

    // Double keeps the fraction exact this far above the ring size.
    const double r = vantle::dsp::wrapToPowerOfTwo ((double) sliceStart - (double) len + (double) u + 262144.0, 65536.0);
    // A slice of 5512.5 samples puts r halfway between two samples, hence the interpolation. i + 1
    // can pass the ring's end, so it is masked too.
    const int i = (int) r;
    const float f = (float) (r - (double) i);
    const float y = ring[(size_t) (i & ringMask)] * (1.0f - f) + ring[(size_t) ((i + 1) & ringMask)] * f;

    const float fl = std::max (0.004f * sampleRate, 1.0f);
    const float uf = (float) u;
    // Fades both ends of the slice over 4 ms, so that a repeat joins without a jump.
    const float e = uf < fl ? uf / fl : (uf <= len - fl ? 1.0f : (len - uf) / fl);

    return x * (1.0f - m) + m * gate * y * limit (e, 0.0f, 1.0f);
}

void StutterEffect::prepare (float, int)
{
    stutterL.prepare();
    stutterR.prepare();
}

void StutterEffect::release() noexcept
{
    stutterL.release();
    stutterR.release();
}

void StutterEffect::reset()
{
    stutterL.reset();
    stutterR.reset();
}

StereoSample StutterEffect::process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept
{
    return { stutterL.process (left, sampleRate, p.stu, bpm), stutterR.process (right, sampleRate, p.stu, bpm) };
}
