/*
 * Delays or phase-shifts audio one sample at a time to make chorus, flanger and phaser sounds. The
 * chorus and flanger write into power-of-two rings and read them at a swept, fractional delay; the
 * phaser sweeps a chain of allpass stages instead. The rings have to be prepared before
 * processing, for the same sample rate that is later passed with each sample; until then the input
 * comes back unchanged. The flanger and phaser share the sweep helpers below, and each of their
 * channels keeps its own sweep and feedback state.
 */
#include "ModulationEffects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Random.h"
#include "RingSize.h"

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr double twoPiD = 2.0 * std::numbers::pi;
constexpr float piF = 3.1415927f;

// Keeps NaN and infinity out of the rings: one bad input must not echo on.
inline float finiteOrZero (float v) noexcept
{
    return std::isfinite (v) ? v : 0.0f;
}

inline float limit (float v) noexcept
{
    return std::clamp (v, -1.0f, 1.0f);
}

// Also catches NaN, which would make the index computation undefined.
inline float clampDelay (float d, float maxDelay) noexcept
{
    // The lower bound of 1 matters where the ring is read before it is written: a delay of 0 would
    // there return the oldest sample instead of the newest.
    if (! (d >= 1.0f))
        return 1.0f;
    return std::min (d, maxDelay);
}

inline float readRing (const std::vector<float>& ring, int write, int mask, float delay) noexcept
{
    // Linear interpolation: a delay of 2.25 takes 0.75 of the sample two back and 0.25 of the one
    // three back. The mask wraps negative indices too, which works only while the ring length is a
    // power of two.
    const auto i = (int) delay;
    const float f = delay - (float) i;
    return ring[(size_t) ((write - i) & mask)] * (1.0f - f)
         + ring[(size_t) ((write - i - 1) & mask)] * f;
}

double sweepFrequency (float rate, bool sync, double bpm) noexcept
{
    if (sync && bpm > 0.0)
    {
        // Each two steps of the rate halve the sweep's length: 1 gives 4 beats, 5 gives 1 beat and
        // 7 gives half a beat. At 120 bpm a rate of 5 is thus 2 Hz.
        const double beats = std::pow (2.0, (5.0 - (double) rate) * 0.5);
        return (bpm / 60.0) / std::max (beats, 0.001);
    }

    // Also used when sync is on but the tempo is not positive. A rate of 0 still moves at 0.02 Hz,
    // and 5 gives 50.02 Hz.
    return 2.0 * (double) rate * (double) rate + 0.02;
}

// The phase is kept in double: at the slowest rates a step is a few millionths of a radian,
// which single precision rounds away by several percent near the top of the cycle.
double advancePhase (double phase, double freq, float sampleRate) noexcept
{
    auto next = phase + freq * twoPiD / (double) sampleRate;

    if (next > twoPiD)
        next -= twoPiD;

    // An absurd host tempo can step more than a cycle per sample.
    if (! (next >= 0.0 && next <= twoPiD))
        next = std::isfinite (next) ? std::fmod (std::abs (next), twoPiD) : 0.0;

    return next;
}

// A new target once per sweep period, approached with a 20 ms time constant.
float randomSweep (float& target, float& smoothed, int& counter, double freq, float sampleRate, bool bipolar) noexcept
{
    // At 2 Hz and 48 kHz a target lasts 24000 samples. The floor of 0.01 Hz keeps the division
    // away from zero. The period is worked out anew on each call, so a raised rate can end the
    // current one early.
    const auto period = std::max ((int) ((double) sampleRate / std::max (freq, 0.01)), 1);

    if (++counter >= period)
    {
        counter = 0;
        const float r = (float) vantle::dsp::nextRandom() / 2147483648.0f;
        target = bipolar ? 2.0f * r - 1.0f : r;
    }

    smoothed += (target - smoothed) * (1.0f - std::exp (-1.0f / (0.02f * sampleRate)));
    return smoothed;
}

inline float triangle (float u) noexcept
{
    // Runs from -1 at u = 0 up to 1 at 0.5 and back to -1 at 1, so both ends of the cycle meet
    // without a jump.
    return u < 0.5f ? 4.0f * u - 1.0f : 3.0f - 4.0f * u;
}

inline float square (float u) noexcept
{
    // A steep tanh gives sloped edges instead of jumps, so the swept delay or filter does not
    // leap. Dividing by tanh (8) brings the peaks to 1 without passing it, which the flanger's
    // ring length relies on.
    return std::tanh (8.0f * triangle (u)) / std::tanh (8.0f);
}
} // namespace

// Deepest sweeps the knobs reach (chDetune = knob × 2.4, flngDepth a knob).
constexpr float deepestChorusDetune = 10.0f * 2.4f;
// The ring lengths are derived from these two limits. If a knob's range grows, its limit must grow
// too, or the deepest taps wrap round to newer samples.
constexpr float deepestFlangerDepth = 10.0f;

//==============================================================================
int ChorusEffect::ringSizeFor (float sampleRate) noexcept
{
    // The taps are read after the write: a delay d reads trunc (d) and one more back.
    // A spare slot absorbs a knob rounded a step above its top.
    const float depth = deepestChorusDetune * 2.0f * sampleRate / 1000.0f;
    // At 48 kHz the centre is 336 samples and the depth 2304, so the deepest delay is about 2640
    // samples, or 55 ms.
    const float centre = 7.0f * sampleRate / 1000.0f;
    const float deepest = std::min (centre + depth, (float) (ringSize - 2));
    return vantle::dsp::powerOfTwoRing (std::floor ((double) deepest) + 3.0, ringSize);
}

void ChorusEffect::prepare (float sampleRate, int)
{
    const int size = fullSizeRings ? ringSize : ringSizeFor (sampleRate);
    const bool changedL = vantle::dsp::resizeRing (ringL, size);
    const bool changedR = vantle::dsp::resizeRing (ringR, size);
    // An old write position could lie outside a shorter ring, so it starts over when a length
    // changes. With unchanged rings the position and the sound in them stay.
    if (changedL || changedR)
        write = 0;
    mask = size - 1;
    ready = true;
}

void ChorusEffect::release() noexcept
{
    // With ready cleared, process hands its input back instead of indexing an empty ring.
    ready = false;
    vantle::dsp::freeRing (ringL);
    vantle::dsp::freeRing (ringR);
}

void ChorusEffect::reset()
{
    if (ready)
    {
        std::fill (ringL.begin(), ringL.end(), 0.0f);
        std::fill (ringR.begin(), ringR.end(), 0.0f);
    }

    write = 0;
    phase[0] = 0.0f;
    phase[1] = 1.5707964f;
}

StereoSample ChorusEffect::process (float left, float right, float sampleRate, const FxParams& p, double) noexcept
{
    if (! ready || ! (sampleRate > 0.0f))
        return { left, right };

    ringL[(size_t) write] = finiteOrZero (left);
    ringR[(size_t) write] = finiteOrZero (right);

    // Half a turn per second, so a sweep takes two seconds whatever the tempo or knobs.
    const auto step = (float) (std::numbers::pi / (double) sampleRate);
    for (auto& ph : phase)
    {
        ph += step;
        if (ph > twoPi)
            ph -= twoPi;
    }

    const float depth = p.chDetune * 2.0f * sampleRate / 1000.0f;
    const float centre = 7.0f * sampleRate / 1000.0f;
    constexpr auto maxDelay = (float) (ringSize - 2);
    // The depth is chDetune * 2 ms around a 7 ms centre. Above a chDetune of 3.5 the low side of
    // the sweep would go below zero, and the clamp holds it at one sample.
    const float delayL = clampDelay (centre + depth * std::sin (phase[0]), maxDelay);
    const float delayR = clampDelay (centre - depth * std::sin (phase[1]), maxDelay);

    const float tapL = readRing (ringL, write, mask, delayL);
    const float tapR = readRing (ringR, write, mask, delayR);

    write = (write + 1) & mask;

    const float m = p.chMix;
    // chMix is used as a plain 0..1 share, whereas the flanger and phaser scale their mix knobs by
    // 0.1.
    return { limit (left * (1.0f - m) + tapL * m), limit (right * (1.0f - m) + tapR * m) };
}

//==============================================================================
int FlangerEngine::ringSizeFor (float sampleRate) noexcept
{
    // Read before the write: a delay d reads trunc (d) and one more back. The sweep shapes
    // stay within -1..1; two spare slots absorb rounding steps above the top.
    const float deepest = std::min (0.0005f * sampleRate + 0.003f * sampleRate * (0.1f * deepestFlangerDepth) * 2.0f,
                                    (float) (ringSize - 2));
    // At 48 kHz the deepest delay is 24 + 144 * 2 = 312 samples, so about 315 slots are asked for.
    return vantle::dsp::powerOfTwoRing (std::floor ((double) deepest) + 3.0, ringSize);
}

void FlangerEngine::prepare (float sampleRate)
{
    const int size = fullSizeRing ? ringSize : ringSizeFor (sampleRate);
    if (vantle::dsp::resizeRing (ring, size))
        write = 0;
    mask = size - 1;
    ready = true;
}

void FlangerEngine::prepare()
{
    if (vantle::dsp::resizeRing (ring, ringSize))
        write = 0;
    mask = ringSize - 1;
    ready = true;
}

void FlangerEngine::release() noexcept
{
    ready = false;
    vantle::dsp::freeRing (ring);
}

void FlangerEngine::reset()
{
    if (ready)
        std::fill (ring.begin(), ring.end(), 0.0f);

    // The sweep phase and the random state are left alone, so the sweep goes on from where it was.
    write = 0;
}

float FlangerEngine::process (float x, float sampleRate, const FlangerParams& params, double bpm) noexcept
{
    if (! ready || ! (sampleRate > 0.0f))
        return x;

    const double freq = sweepFrequency (params.flngRate, params.flngSync, bpm);
    phase = advancePhase (phase, freq, sampleRate);
    const auto u = (float) (phase / twoPiD);

    float w;
    switch (params.flngShape)
    {
        case 0:  w = triangle (u); break;
        case 1:  w = (float) std::sin (phase); break;
        case 2:  w = square (u); break;
        case 4:  w = 2.0f * u - 1.0f; break;
        case 5:  w = 1.0f - 2.0f * u; break;
        // Shape 3 and any unlisted number take the random sweep.
        default: w = randomSweep (randomTarget, randomSmoothed, randomCounter, freq, sampleRate, true); break;
    }

    // w + 1 runs from 0 to 2, so the delay only ever adds to the 0.5 ms base: at depth 10 it
    // sweeps from 0.5 to 6.5 ms.
    const float delay = clampDelay (0.0005f * sampleRate + 0.003f * sampleRate * (0.1f * params.flngDepth) * (w + 1.0f),
                                    (float) (ringSize - 2));
    // The knob is centred on 5, which means no feedback; 0 gives -0.9 and 10 gives 0.9. The size
    // stays below 1 so that echoes die away.
    const float k = (params.flngFeedback - 5.0f) * 0.18f;

    const float y = readRing (ring, write, mask, delay);

    // limit turns infinity into 1 or -1 but lets NaN through, which finiteOrZero then makes 0. The
    // order keeps the feedback loop bounded.
    ring[(size_t) write] = finiteOrZero (limit (x + y * k));
    write = (write + 1) & mask;

    const float m = 0.1f * params.flngMix;
    // The wet part is already half input, half delayed signal. A mix of 10 therefore gives equal
    // shares, the deepest comb, and 5 gives 0.75 input and 0.25 delayed.
    return limit (x * (1.0f - m) + (x + y) * 0.5f * m);
}

void FlangerEffect::prepare (float sampleRate, int)
{
    flangerL.prepare (sampleRate);
    flangerR.prepare (sampleRate);
}

void FlangerEffect::release() noexcept
{
    flangerL.release();
    flangerR.release();
}

void FlangerEffect::reset()
{
    flangerL.reset();
    flangerR.reset();
}

StereoSample FlangerEffect::process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept
{
    return { flangerL.process (left, sampleRate, p.flng, bpm), flangerR.process (right, sampleRate, p.flng, bpm) };
}

//==============================================================================
void PhaserEngine::reset()
{
    // Clears only the filter memory. process calls this in mid-stream after a non-finite value,
    // and the sweep phase must not jump then.
    std::fill (std::begin (x1), std::end (x1), 0.0f);
    std::fill (std::begin (y1), std::end (y1), 0.0f);
    feedback = 0.0f;
}

float PhaserEngine::process (float x, float sampleRate, const PhaserParams& params, double bpm) noexcept
{
    if (! (sampleRate > 0.0f))
        return x;

    float fc;
    if (params.phsManual)
    {
        // In manual mode the rate knob sets the frequency itself: 0 gives 20 Hz, 5 gives 400 Hz
        // and 10 gives 8 kHz. The sweep phase stands still meanwhile.
        fc = 20.0f * std::pow (400.0f, 0.1f * params.phsRate);
    }
    else
    {
        const double freq = sweepFrequency (params.phsRate, params.phsSync, bpm);
        phase = advancePhase (phase, freq, sampleRate);
        const auto u = (float) (phase / twoPiD);

        float s;
        switch (params.phsShape)
        {
            case 0:  s = u < 0.5f ? 2.0f * u : 2.0f - 2.0f * u; break;
            case 1:  s = ((float) std::sin (phase) + 1.0f) * 0.5f; break;
            case 2:  s = (square (u) + 1.0f) * 0.5f; break;
            case 4:  s = u; break;
            case 5:  s = 1.0f - u; break;
            default: s = randomSweep (randomTarget, randomSmoothed, randomCounter, freq, sampleRate, false); break;
        }

        // The sweep is even in octaves from 100 Hz: at depth 10 its top is 100 * 80 = 8000 Hz, at
        // depth 5 about 894 Hz.
        fc = 100.0f * std::pow (80.0f, s * 0.1f * params.phsDepth);
    }

    // tan() blows up at Nyquist; at low host rates the top of the sweep would reach it.
    fc = std::min (fc, 0.45f * sampleRate);

    const float g = std::tan (fc * piF / sampleRate);
    // The coefficient puts each stage's 90 degree shift at fc. At a quarter of the sample rate g
    // is 1 and a is 0. A positive fc below Nyquist keeps a between -1 and 1, which the recursion
    // needs to stay stable.
    const float a = (g - 1.0f) / (g + 1.0f);

    float v = x + feedback * (params.phsFeedback - 5.0f) * 0.18f;

    for (int k = 0; k < 8; ++k)
    {
        // Each stage needs its own previous input and output, so both are stored before v moves on
        // as the next stage's input.
        const float out = a * v + x1[k] - a * y1[k];
        x1[k] = v;
        y1[k] = out;
        v = out;
    }

    // Any non-finite value anywhere in the chain reaches the last stage's output.
    if (! std::isfinite (v))
    {
        reset();
        v = 0.0f;
    }

    // Stored after the check above, so the next sample's feedback is finite.
    feedback = v;

    const float m = 0.1f * params.phsMix;
    // The notches come from adding the input to the shifted signal: where the chain returns it
    // inverted, the two cancel.
    return limit (x * (1.0f - m) + (x + v) * 0.5f * m);
}

// There is nothing to size here; the sample rate reaches both engines with each process call.
void PhaserEffect::prepare (float, int) {}

void PhaserEffect::reset()
{
    phaserL.reset();
    phaserR.reset();
}

StereoSample PhaserEffect::process (float left, float right, float sampleRate, const FxParams& p, double bpm) noexcept
{
    return { phaserL.process (left, sampleRate, p.phs, bpm), phaserR.process (right, sampleRate, p.phs, bpm) };
}
