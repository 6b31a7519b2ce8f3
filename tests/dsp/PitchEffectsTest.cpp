/*
 * Drives the doubler and the harmonizer with noise, sines, impulses and ramps, and checks both
 * what comes out and the internal state they expose: ring buffers, read heads, crossfades and
 * smoothing. Small helpers build the parameter sets, and a zero-crossing meter turns the output
 * into a frequency. The usual order is prepare, then process with the same sample rate on each
 * call, then sometimes reset or a second prepare. Exact equality is asked where the dry signal
 * must pass untouched; tolerances appear where interpolation or pitch is measured.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/DoublerEffect.h"
#include "dsp/HarmonizerEffect.h"
#include "support/AllocationCounter.h"
#include "support/RingComparison.h"
#include "support/Signals.h"

using namespace testing_support;

namespace
{
// Only voice 0 sounds: the other three have gain 0, with pan at the centre and detune at 5, which
// means no shift. Mix defaults to full scale, so a test can work out the expected level from gain
// and pan weight alone.
FxParams doublerVoice (float gain, float pan, float det, float mix = 10.0f)
{
    FxParams p;
    p.type = fxDoubler;
    p.dblGain = { gain, 0.0f, 0.0f, 0.0f };
    p.dblPan = { pan, 5.0f, 5.0f, 5.0f };
    p.dblDet = { det, 5.0f, 5.0f, 5.0f };
    p.dblMix = mix;
    return p;
}

// The defaults leave detune at its neutral 5 and mix at 10, where the output is the shifted voice
// alone. The aggregate is filled in the order interval, mode, detune, mix, so two swapped floats
// would still compile.
FxParams harmonizerParams (int mode, float interval, float detune = 5.0f, float mix = 10.0f)
{
    FxParams p;
    p.type = fxHarmonizer;
    p.harm = { interval, mode, detune, mix };
    return p;
}

// Knob position that selects a scale step.
float stepInterval (int column) { return (float) column * 24.0f / 14.0f; }

// Mean frequency over the stretches where `steady` holds, from interpolated upward zero crossings.
double measureFrequency (const std::vector<float>& x, const std::vector<bool>& steady, double sampleRate)
{
    // Periods and time are summed over all stretches before the division, so long stretches weigh
    // more than short ones and the phase jump between two stretches is not taken for part of a
    // period.
    double periods = 0.0, time = 0.0;
    for (size_t i = 0; i < x.size();)
    {
        if (! steady[i])
        {
            ++i;
            continue;
        }

        // -1 marks that this stretch has had no crossing yet. The first crossing only starts the
        // clock; each later one closes a period.
        double first = -1.0, last = -1.0;
        int count = 0;
        // Starting one sample in keeps x[i - 1] inside the steady stretch.
        for (++i; i < x.size() && steady[i]; ++i)
        {
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                // Linear interpolation between the two samples: from -0.1 to 0.3 the crossing lies
                // at -0.1 / -0.4 = 0.25 of a sample after i - 1. The signs differ here, so the
                // divisor cannot be 0.
                const double t = (double) (i - 1) + (double) x[i - 1] / ((double) x[i - 1] - (double) x[i]);
                if (first < 0.0)
                    first = t;
                else
                    last = t, ++count;
            }
        }

        // A stretch with fewer than two crossings holds no complete period and adds nothing.
        if (count > 0)
        {
            periods += count;
            time += last - first;
        }
    }
    // 0 stands for no complete period found. The callers then compute a shift of -1, which fails
    // their comparison.
    return time > 0.0 ? periods / time * sampleRate : 0.0;
}
} // namespace

//==============================================================================
TEST (PitchEffects, UnpreparedEffectsPassInputThrough)
{
    DoublerEffect doubler;
    HarmonizerEffect harmonizer;
    const auto in = noise (512, 0.8f);

    for (size_t i = 0; i + 1 < in.size(); ++i)
    {
        // Neighbouring noise samples serve as left and right, so swapped or summed channels would
        // show. The parameters ask for a strong effect, which leaves the absent prepare call as
        // the reason for the pass-through.
        const auto d = doubler.process (in[i], in[i + 1], 48000.0f, doublerVoice (10.0f, 0.0f, 8.0f), 120.0);
        const auto h = harmonizer.process (in[i], in[i + 1], 48000.0f, harmonizerParams (7, 19.0f), 120.0);
        ASSERT_EQ (d.left, in[i]);
        ASSERT_EQ (d.right, in[i + 1]);
        ASSERT_EQ (h.left, in[i]);
        ASSERT_EQ (h.right, in[i + 1]);
    }
}

TEST (PitchEffects, SilentVoicesOrZeroMixLeaveTheDrySignal)
{
    struct Case { const char* name; FxParams params; };
    // The first doubler case has mix up and every gain at 0; the second has four audible voices
    // and mix at 0. Either control must silence the wet path on its own, without even a rounding
    // error in the dry signal.
    FxParams allOff = doublerVoice (0.0f, 0.0f, 2.0f, 7.0f);
    FxParams noMix = doublerVoice (10.0f, 3.0f, 7.0f, 0.0f);
    noMix.dblGain = { 10.0f, 4.0f, 6.0f, 2.0f };
    const Case cases[] = {
        { "doubler, all voices off", allOff },
        { "doubler, mix 0", noMix },
        { "harmonizer, fifth, mix 0", harmonizerParams (0, stepInterval (11), 6.0f, 0.0f) },
        { "harmonizer, octave down, mix 0", harmonizerParams (7, 0.0f, 5.0f, 0.0f) },
    };

    const auto in = noise (20000, 0.9f, 7);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DoublerEffect doubler;
        HarmonizerEffect harmonizer;
        doubler.prepare (48000.0f);
        harmonizer.prepare (48000.0f);

        for (size_t i = 0; i + 1 < in.size(); ++i)
        {
            const auto out = c.params.type == fxDoubler
                               ? doubler.process (in[i], in[i + 1], 48000.0f, c.params, 0.0)
                               : harmonizer.process (in[i], in[i + 1], 48000.0f, c.params, 0.0);
            ASSERT_EQ (out.left, in[i]) << "sample " << i;
            ASSERT_EQ (out.right, in[i + 1]) << "sample " << i;
        }
    }
}

//==============================================================================
TEST (Doubler, CentreDetuneIsAFiveMillisecondDelay)
{
    struct Case { float sampleRate; int delay; float fraction; };
    // 5 ms is a whole number of samples except at 44.1 kHz, where the head sits halfway.
    const Case cases[] = { { 48000.0f, 240, 0.0f }, { 96000.0f, 480, 0.0f }, { 44100.0f, 220, 0.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        DoublerEffect doubler;
        doubler.prepare (c.sampleRate);
        const auto p = doublerVoice (10.0f, 0.0f, 5.0f);

        // Lead-in keeps the level gate open; the impulse goes out on the left only.
        const int at = 1000;
        const auto in = impulse (at + 600, at, 1.0f);
        std::vector<float> wetL, wetR;
        for (size_t i = 0; i < in.size(); ++i)
        {
            // The constant 0.01 is fed to both sides, and subtracting x from the output afterwards
            // leaves only what the voice adds.
            const float x = in[i] + 0.01f;
            const auto out = doubler.process (x, x, c.sampleRate, p, 0.0);
            wetL.push_back (out.left - x);
            wetR.push_back (out.right - x);
            // A fade would mean the voice is moving to a new position, which would blur the delay
            // being measured.
            ASSERT_EQ (doubler.dblFadeLeft[0], 0.0f);
        }

        const float weight = 1.4142f;
        // The sample just before the impulse holds the voice's copy of the constant lead-in, so
        // subtracting it isolates the impulse. At 44.1 kHz the delay is 220.5 samples and linear
        // interpolation splits the impulse into 0.7071 at 1220 and 0.7071 at 1221; at 48 kHz all
        // of 1.4142 lands at 1240.
        EXPECT_NEAR (wetL[(size_t) (at + c.delay)] - wetL[(size_t) (at - 1)], weight * (1.0f - c.fraction), 1.0e-5f);
        EXPECT_NEAR (wetL[(size_t) (at + c.delay + 1)] - wetL[(size_t) (at - 1)], weight * c.fraction, 1.0e-5f);
        // The samples on either side of that pair must show the lead-in alone, so the
        // interpolation may not spread further than two points.
        EXPECT_NEAR (wetL[(size_t) (at + c.delay - 1)], wetL[(size_t) (at - 1)], 1.0e-6f);
        EXPECT_NEAR (wetL[(size_t) (at + c.delay + 2)], wetL[(size_t) (at - 1)], 1.0e-6f);
        EXPECT_LT (peak (wetR), 1.0e-4f);
    }
}

TEST (Doubler, CentredVoiceNeverReCentres)
{
    DoublerEffect doubler;
    doubler.prepare (48000.0f);
    const auto p = doublerVoice (7.0f, 2.0f, 5.0f, 6.0f);
    const auto in = noise (96000, 0.5f, 3);

    for (size_t i = 0; i < in.size(); ++i)
    {
        doubler.process (in[i], in[i], 48000.0f, p, 0.0);
        ASSERT_EQ (doubler.dblFadeLeft[0], 0.0f) << "sample " << i;
        const double size = (double) doubler.dblRing.size();
        // Both positions wrap around the ring, so the size is added before the remainder to keep
        // the distance positive. With a ring of 1024, write 10 and head 794 give 10 - 794 + 1024 =
        // 240, which is 5 ms at 48 kHz.
        ASSERT_EQ (std::fmod (doubler.dblWrite - doubler.dblHead[0] + size, size), 240.0);
    }
}

TEST (Doubler, PanWeightsTheVoicePerSide)
{
    struct Case { float pan; float left; float right; };
    // Hard left and hard right carry 1.4142 on one side, the centre 1 on both, so the summed power
    // of the two sides stays at about 2.
    const Case cases[] = { { 0.0f, 1.4142f, 0.0f }, { 5.0f, 1.0f, 1.0f }, { 10.0f, 0.0f, 1.4142f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pan);
        DoublerEffect doubler;
        doubler.prepare (48000.0f);
        // gain 4, mix 10: 0.1 × 4 of the panned weight
        const auto p = doublerVoice (4.0f, c.pan, 5.0f);
        StereoSample delayed;
        // Only call 0 carries sound. The loop ends on call 240, when the dry input is 0 and the 5
        // ms old impulse arrives, so the last output is the voice alone.
        for (int i = 0; i <= 240; ++i)
            delayed = doubler.process (i == 0 ? 0.5f : 0.0f, i == 0 ? 0.5f : 0.0f, 48000.0f, p, 0.0);

        EXPECT_NEAR (delayed.left, 0.4f * 0.5f * c.left, 2.0e-5f);
        EXPECT_NEAR (delayed.right, 0.4f * 0.5f * c.right, 2.0e-5f);
    }
}

TEST (Doubler, ResetClearsHistoryAndReHomesTheVoices)
{
    DoublerEffect doubler;
    doubler.prepare (48000.0f);
    const auto in = sine (300.0f, 48000.0f, 20000, 0.7f);
    // Detune 9 makes the head drift, so it has left its home distance by the time reset is called.
    for (float x : in)
        doubler.process (x, x, 48000.0f, doublerVoice (10.0f, 0.0f, 9.0f), 0.0);

    doubler.reset();
    EXPECT_EQ (doubler.dblEnv, 0.0f);
    EXPECT_EQ (doubler.dblWrite, 0);

    // The heads re-home: an impulse comes back exactly 5 ms later, and nothing of the old sound.
    const auto p = doublerVoice (10.0f, 0.0f, 5.0f);
    for (int i = 0; i < 400; ++i)
    {
        const float x = i == 0 ? 1.0f : 0.0f;
        const auto out = doubler.process (x, x, 48000.0f, p, 0.0);
        // The voice is scaled by a level gate of 200 times the envelope, capped at 1, so it is
        // fully open from an envelope of 0.005. The envelope is read after the call that produced
        // the sample. Elsewhere the output must equal the dry input exactly, since any leftover of
        // the sine would add to it.
        if (i == 240)
            EXPECT_NEAR (out.left, 1.4142f * std::min (200.0f * doubler.dblEnv, 1.0f), 1.0e-6f);
        else
            EXPECT_EQ (out.left, x) << "sample " << i;
    }
}

TEST (Doubler, DetunedVoicePlaysTheFrequencyOfItsRate)
{
    // The thickening range near the centre matters most: small offsets must not round away.
    const float sr = 48000.0f, f0 = 500.0f;
    for (float det : { 0.0f, 2.0f, 4.4f, 4.8f, 4.95f, 5.1f, 5.6f, 7.0f, 10.0f })
    {
        SCOPED_TRACE (det);
        DoublerEffect doubler;
        doubler.prepare (sr);
        const auto p = doublerVoice (10.0f, 10.0f, det);
        const auto in = sine (f0, sr, 96000, 0.4f);

        std::vector<float> wet;
        std::vector<bool> steady;
        for (size_t i = 0; i < in.size(); ++i)
        {
            // The fade state is read before and after the call, so samples where a fade starts or
            // ends are dropped too. Two heads sound at once there, and their sum has no single
            // frequency. The first 2400 samples are dropped as start-up.
            const bool wasFading = doubler.dblFadeLeft[0] > 0.0f;
            // mono sum = in; the voice sits hard right, so the right output is the voice alone
            wet.push_back (doubler.process (2.0f * in[i], 0.0f, sr, p, 0.0).right);
            steady.push_back (i > 2400 && ! wasFading && doubler.dblFadeLeft[0] <= 0.0f);
        }

        // The knob moves the pitch by half a semitone per unit from 5. At 10 that is 2.5
        // semitones, a rate of about 1.1554; at 4.95 it is -0.025 semitones, about 0.99856.
        const double q = std::pow (2.0, (det - 5.0) * 0.5 / 12.0);
        const double shift = measureFrequency (wet, steady, sr) / f0 - 1.0;
        // The tolerance is a thousandth of the shift itself, not of the frequency. For 4.95 the
        // shift is about -0.00144, so an error of 1.5 millionths already fails.
        EXPECT_NEAR (shift, q - 1.0, 0.001 * std::abs (q - 1.0)) << "expected rate " << q;
    }
}

TEST (Doubler, VoicesOnlyPlayTheRecentPast)
{
    // A rising input tells each sample's age: a voice tuned up must be re-homed before it
    // passes the write point, where the ring holds its oldest contents.
    const float sr = 48000.0f;
    // 14 ms, or 672 samples, is the greatest age a voice may reach.
    const int oldest = (int) (0.014f * sr);
    for (float det : { 10.0f, 8.0f, 5.3f, 2.0f, 0.0f })
    {
        SCOPED_TRACE (det);
        DoublerEffect doubler;
        doubler.prepare (sr);
        const auto p = doublerVoice (10.0f, 0.0f, det);
        std::vector<float> in;
        for (int i = 0; i < 96000; ++i)
            in.push_back (0.5f + 1.0e-5f * (float) i);

        for (size_t i = 0; i < in.size(); ++i)
        {
            // Taking off the dry signal and dividing by the hard-left weight gives back the input
            // value the voice read. The input rises by 0.00001 per sample, so a value 0.005 below
            // the current one is 500 samples old.
            const float voice = (doubler.process (in[i], in[i], sr, p, 0.0).left - in[i]) / 1.4142f;
            if (i < 2400)
                continue;
            // A value above the current input would lie in the future. One from a whole ring of
            // 1024 samples ago would lie 0.01024 below it, outside the 0.00672 that the lower
            // bound allows; the extra 0.00001 is one sample of slack.
            ASSERT_LE (voice, in[i] + 1.0e-5f) << "sample " << i;
            ASSERT_GE (voice, in[i - (size_t) oldest] - 1.0e-5f) << "sample " << i;
        }
    }
}

TEST (Doubler, RingFitsThePreparedRate)
{
    struct Case { float sampleRate; size_t size; };
    // The sizes are powers of two that hold the 14 ms reach: 672 samples at 48 kHz fit in 1024,
    // while 1344 at 96 kHz need 2048.
    const Case cases[] = { { 22050.0f, 512 }, { 44100.0f, 1024 }, { 48000.0f, 1024 }, { 96000.0f, 2048 }, { 192000.0f, 4096 } };
    for (const auto& c : cases)
    {
        DoublerEffect doubler;
        doubler.prepare (c.sampleRate);
        EXPECT_EQ (doubler.dblRing.size(), c.size) << c.sampleRate;
    }

    // A rate that fits the ring keeps it and its contents; one that does not gets a ring of its own.
    DoublerEffect doubler;
    doubler.prepare (44100.0f);
    for (int i = 0; i < 300; ++i)
        doubler.process (0.25f, 0.25f, 44100.0f, doublerVoice (5.0f, 5.0f, 5.0f), 0.0);
    // 44.1 and 48 kHz share a ring size, so the address must stay the same. Index 100 was written
    // during the 300 calls and still holds the mono value 0.25.
    const float* data = doubler.dblRing.data();
    doubler.prepare (48000.0f);
    EXPECT_EQ (doubler.dblRing.data(), data);
    EXPECT_EQ (doubler.dblRing[100], 0.25f);

    doubler.prepare (96000.0f);
    EXPECT_EQ (doubler.dblRing.size(), 2048u);
    // Capacity is checked as well as size because shrinking a vector keeps its old storage. After
    // going back to 44.1 kHz, a capacity of 1024 shows that the larger block was really given up.
    EXPECT_EQ (doubler.dblRing.capacity(), 2048u);
    doubler.prepare (44100.0f);
    EXPECT_EQ (doubler.dblRing.capacity(), 1024u);
}

//==============================================================================
TEST (Harmonizer, SemitonesFollowTheScaleTables)
{
    // One row per mode, one column per scale step. Column 7 is interval 12, the middle of the
    // knob, and is unison in every row.
    const int expected[7][15] = {
        { -12, -11, -9, -7, -5, -4, -2, 0, 2, 4, 5, 7, 9, 11, 12 },
        { -12, -10, -9, -7, -5, -3, -2, 0, 2, 3, 5, 7, 9, 10, 12 },
        { -12, -10, -9, -7, -5, -3, -1, 0, 1, 3, 5, 7, 8, 10, 12 },
        { -12, -11, -9, -7, -6, -4, -2, 0, 2, 4, 6, 7, 9, 11, 12 },
        { -12, -11, -9, -7, -5, -4, -2, 0, 2, 4, 5, 7, 9, 10, 12 },
        { -12, -10, -9, -7, -5, -3, -2, 0, 2, 3, 5, 7, 8, 10, 12 },
        { -12, -10, -9, -7, -5, -3, -1, 0, 1, 3, 5, 6, 8, 10, 12 },
    };

    for (int mode = 0; mode < 7; ++mode)
        for (int column = 0; column < 15; ++column)
            EXPECT_EQ (HarmonizerEngine::semitones ({ stepInterval (column), mode, 5.0f, 5.0f }), expected[mode][column])
                << "mode " << mode << " step " << column;

    struct Case { int mode; float interval; int semitones; };
    // A scale step covers half a step spacing, about 0.857, on both sides of its knob position.
    // Step 12 sits at 20.571 and so reaches from about 19.714 to 21.429, which puts 19.70 on step
    // 11 and 21.44 on step 13. Mode 7 rounds to the nearest semitone with halves going up: 11.5
    // becomes 12 and gives 0, 11.49 becomes 11 and gives -1.
    const Case edges[] = {
        { 2, 19.72f, 8 }, { 2, 21.42f, 8 }, { 2, 19.70f, 7 }, { 2, 21.44f, 10 },   // phrygian b6 band
        { 7, 0.0f, -12 }, { 7, 24.0f, 12 }, { 7, 11.5f, 0 }, { 7, 12.5f, 1 }, { 7, 11.49f, -1 },
        { 9, 19.0f, 7 },                                                            // beyond 7 stays chromatic
        { -3, stepInterval (9), 4 },                                                // below 0 reads the first mode
        { 0, -4.0f, -12 }, { 0, 30.0f, 12 }, { 7, -4.0f, -12 }, { 7, 30.0f, 12 },   // limited to the range
    };
    for (const auto& e : edges)
        EXPECT_EQ (HarmonizerEngine::semitones ({ e.interval, e.mode, 5.0f, 5.0f }), e.semitones)
            << "mode " << e.mode << " interval " << e.interval;
}

TEST (Harmonizer, UnisonPassesInputThroughAtAnyMix)
{
    const auto in = noise (30000, 0.9f, 11);
    for (int mode = 0; mode <= 7; ++mode)
        for (float mix : { 3.0f, 7.0f, 10.0f })
        {
            SCOPED_TRACE (::testing::Message() << "mode " << mode << " mix " << mix);
            HarmonizerEffect harmonizer;
            harmonizer.prepare (48000.0f);
            // Interval 12 with neutral detune is a ratio of exactly 1 in every mode. Playing the
            // delayed ring at that ratio would still differ from the noise, so equality requires
            // the dry sample itself at all three mixes.
            const auto p = harmonizerParams (mode, 12.0f, 5.0f, mix);
            for (size_t i = 0; i + 1 < in.size(); ++i)
            {
                const auto out = harmonizer.process (in[i], in[i + 1], 48000.0f, p, 0.0);
                ASSERT_EQ (out.left, in[i]);
                ASSERT_EQ (out.right, in[i + 1]);
            }
        }
}

TEST (Harmonizer, OctavesSpliceWithinTheirSearchRanges)
{
    struct Case { float interval; float drift; float lo; float hi; };
    const float w = 2400.0f;   // 50 ms at 48 kHz
    // Drift is 1 minus the pitch ratio, in samples of offset per sample: 1 - 2 = -1 an octave up,
    // 1 - 0.5 = 0.5 an octave down. The allowed splice ranges come to 1443 to 2403 and 4 to 964
    // samples, each at the far end from where the head ran out, so the new head has room to drift.
    const Case cases[] = {
        { 24.0f, -1.0f, 0.6f * w + 3.0f, w + 3.0f },   // up: the head runs into the write point
        { 0.0f, 0.5f, 4.0f, 0.4f * w + 4.0f },         // down: the head runs out of the window
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.interval);
        HarmonizerEffect fx;
        fx.prepare (48000.0f);
        auto& h = fx.harmonizer;
        ASSERT_EQ (h.window, w);
        const auto p = harmonizerParams (7, c.interval);
        const auto in = noise (48000, 0.5f, 5);

        int splices = 0, fadeSamples = 0;
        for (size_t i = 0; i < in.size(); ++i)
        {
            const double before = h.offset;
            const bool wasFading = h.fade >= 0.0f;
            fx.process (in[i], in[i], 48000.0f, p, 0.0);

            if (! wasFading && h.fade >= 0.0f)
            {
                ++splices;
                fadeSamples = 1;
                // The new head has already moved one step when process returns, so the drift is
                // taken off to recover the chosen splice point.
                EXPECT_GE (h.spliceOffset - c.drift, c.lo);
                EXPECT_LT (h.spliceOffset - c.drift, c.hi);
            }
            else if (wasFading)
            {
                ++fadeSamples;
                if (h.fade < 0.0f)
                {
                    // a quarter window; the step sum may land just short of 1
                    EXPECT_GE (fadeSamples, 600);
                    EXPECT_LE (fadeSamples, 601);
                }
            }

            // With no fade before or after the call, the head moves by exactly the drift. This
            // includes the very first sample, so the ratio has to begin at its target instead of
            // gliding there from 1.
            if (! wasFading && h.fade < 0.0f)
                ASSERT_NEAR (h.offset - before, c.drift, 1.0e-3);
        }
        EXPECT_GT (splices, 10);
    }
}

TEST (Harmonizer, SplicesKeepTheShiftedSoundInPhase)
{
    // A correlated splice point keeps both heads in phase, so the crossfade never dips.
    for (float interval : { stepInterval (11), stepInterval (2), 24.0f })
    {
        SCOPED_TRACE (interval);
        HarmonizerEffect fx;
        fx.prepare (48000.0f);
        const auto p = harmonizerParams (0, interval);
        const auto in = sine (220.0f, 48000.0f, 96000, 0.5f);

        std::vector<float> out;
        for (float x : in)
            out.push_back (fx.process (x, x, 48000.0f, p, 0.0).left);

        // Local peak over 10 ms windows after the start-up.
        for (size_t from = 4800; from + 480 <= out.size(); from += 240)
        {
            // The lowest result here is 220 Hz moved down 9 semitones, about 131 Hz or 367 samples
            // per cycle, so 480 samples hold a full cycle. Without a dip the peak stays near 0.5;
            // heads in opposite phase would cancel halfway through the fade.
            float localPeak = 0.0f;
            for (size_t i = from; i < from + 480; ++i)
                localPeak = std::max (localPeak, std::abs (out[i]));
            ASSERT_GT (localPeak, 0.45f) << "at sample " << from;
        }
    }
}

TEST (Harmonizer, ShiftedSoundPlaysTheIntervalAndDetune)
{
    struct Case { int mode; float interval; float detune; float semitones; };
    // Detune adds a tenth of a semitone per unit from 5, so 3.0 gives -0.2. It is added to the
    // scale step: mode 2 at step 12 is 8 semitones, and detune 4.0 brings it to 7.9.
    const Case cases[] = {
        { 0, 12.0f, 6.0f, 0.1f },   { 0, 12.0f, 3.0f, -0.2f },        { 0, 12.0f, 9.5f, 0.45f },
        { 7, 24.0f, 5.0f, 12.0f },  { 7, 0.0f, 5.0f, -12.0f },        { 0, stepInterval (11), 5.0f, 7.0f },
        { 2, stepInterval (12), 4.0f, 7.9f }, { 5, stepInterval (9), 7.0f, 3.2f }, { 3, stepInterval (3), 5.5f, -6.95f },
    };

    const float sr = 48000.0f, f0 = 500.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "mode " << c.mode << " interval " << c.interval << " detune " << c.detune);
        HarmonizerEffect fx;
        fx.prepare (sr);
        const auto& h = fx.harmonizer;
        const auto p = harmonizerParams (c.mode, c.interval, c.detune);
        const auto in = sine (f0, sr, 96000, 0.5f);

        std::vector<float> wet;
        std::vector<bool> steady;
        for (size_t i = 0; i < in.size(); ++i)
        {
            const bool wasFading = h.fade >= 0.0;
            wet.push_back (fx.process (in[i], in[i], sr, p, 0.0).left);
            // Samples touching a crossfade are left out, because the jump to another place in the
            // ring shifts the phase and would distort the period count.
            steady.push_back (i > 100 && ! wasFading && h.fade < 0.0);
        }

        const double ratio = std::pow (2.0, c.semitones / 12.0);
        const double shift = measureFrequency (wet, steady, sr) / f0 - 1.0;
        // The error is judged against the shift: 0.1 semitones is a ratio of about 1.00579, which
        // leaves roughly 6 millionths.
        EXPECT_NEAR (shift, ratio - 1.0, 0.001 * std::abs (ratio - 1.0)) << "expected ratio " << ratio;
    }
}

TEST (Harmonizer, CrossfadeHandsOverWithoutASkip)
{
    // When a crossfade ends, the head faded in keeps drifting by one step per sample.
    for (float interval : { 24.0f, 0.0f, 17.0f })
    {
        SCOPED_TRACE (interval);
        HarmonizerEffect fx;
        fx.prepare (48000.0f);
        const auto& h = fx.harmonizer;
        const auto p = harmonizerParams (7, interval);
        const double drift = 1.0 - std::pow (2.0, (std::round (interval) - 12.0) / 12.0);
        const auto in = noise (48000, 0.5f, 9);

        int handovers = 0;
        for (float x : in)
        {
            const bool wasFading = h.fade >= 0.0;
            // The splice position is read before the call, since the call that ends the fade also
            // moves the head. The main offset must then be that position plus one drift step; a
            // difference of 0 would mean a repeated sample.
            const double splice = h.spliceOffset;
            fx.process (x, x, 48000.0f, p, 0.0);
            if (wasFading && h.fade < 0.0)
            {
                ++handovers;
                ASSERT_NEAR (h.offset - splice, drift, 1.0e-4);
            }
        }
        EXPECT_GT (handovers, 5);
    }
}

TEST (Harmonizer, PrepareDerivesRingAndWindowFromRateAndBand)
{
    // size: the position range; ring: what the window lets the heads and the search reach,
    // 1.4 windows back (maxOffset, then 0.4 windows of search points).
    struct Case { float sampleRate; float windowMs; int size; int ring; float window; int step; };
    // The window is the rate times the milliseconds, with 256 as the floor: 8 kHz and 30 ms would
    // give 240. The ring is the next power of two above 1.4 windows: 3840 needs about 5376 and
    // gets 8192, 2400 needs about 3360 and gets 4096.
    const Case cases[] = {
        { 48000.0f, 80.0f, 16384, 8192, 3840.0f, 4 },    { 48000.0f, 50.0f, 16384, 4096, 2400.0f, 4 },
        { 48000.0f, 30.0f, 16384, 2048, 1440.0f, 4 },    { 44100.0f, 80.0f, 16384, 8192, 3528.0f, 4 },
        { 96000.0f, 50.0f, 32768, 8192, 4800.0f, 8 },    { 192000.0f, 80.0f, 65536, 32768, 15360.0f, 16 },
        { 22050.0f, 30.0f, 8192, 1024, 661.5f, 2 },      { 8000.0f, 30.0f, 2048, 512, 256.0f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.sampleRate << " Hz, " << c.windowMs << " ms");
        HarmonizerEffect fx;
        // The window length is set first because prepare turns it into samples and sizes the rings
        // from it.
        fx.setWindowMs (c.windowMs);
        fx.prepare (c.sampleRate);
        const auto& h = fx.harmonizer;
        EXPECT_EQ (h.size, c.size);
        EXPECT_EQ ((int) h.ringL.size(), c.ring);
        EXPECT_EQ ((int) h.ringR.size(), c.ring);
        // Both sizes are powers of two, so size minus 1 works as a bit mask for wrapping
        // positions.
        EXPECT_EQ (h.mask, c.size - 1);
        EXPECT_EQ (h.ringMask, c.ring - 1);
        EXPECT_FLOAT_EQ (h.window, c.window);
        EXPECT_FLOAT_EQ (h.fadeLength, c.window * 0.25f);
        EXPECT_FLOAT_EQ (h.maxOffset, c.window + 3.0f);
        EXPECT_EQ (h.searchStep, c.step);
        // The head starts in the middle of its range, leaving half a window to drift either way
        // before the first splice. The ratio then follows its target with a time constant of 8 ms.
        EXPECT_NEAR (h.offset, 0.5 * c.window + 3.0, 1.0e-3);
        EXPECT_NEAR (h.ratioCoef, 1.0 - std::exp (-1.0 / (c.sampleRate * 0.008)), 1.0e-7);
    }
}

TEST (Harmonizer, SecondPrepareAtAnotherRateRederivesEverything)
{
    HarmonizerEffect fx;
    fx.setWindowMs (80.0f);
    fx.prepare (48000.0f);
    const auto in = noise (5000, 0.5f);
    for (float x : in)
        fx.process (x, x, 48000.0f, harmonizerParams (7, 19.0f), 0.0);

    // The 80 ms setting survives a second prepare, so the window doubles to 7680 samples and the
    // rings grow with it, while write position, ratio and fade go back to their start state.
    fx.prepare (96000.0f);
    const auto& h = fx.harmonizer;
    EXPECT_EQ (h.size, 32768);
    EXPECT_EQ ((int) h.ringL.size(), 16384);
    EXPECT_FLOAT_EQ (h.window, 7680.0f);
    EXPECT_EQ (h.write, 0);
    EXPECT_FALSE (h.ratioSet);
    EXPECT_LT (h.fade, 0.0f);
    EXPECT_EQ (peak (h.ringL), 0.0f);

    fx.prepare (44100.0f);
    EXPECT_EQ (h.size, 16384);
    // Going back down must also release the larger storage, which size alone would not show.
    EXPECT_EQ (h.ringL.capacity(), 8192u);
    EXPECT_FLOAT_EQ (h.window, 3528.0f);
}

TEST (Harmonizer, ResetClearsHistoryAndRecentresTheHeads)
{
    HarmonizerEffect fx;
    fx.prepare (48000.0f);
    const auto in = noise (10000, 0.5f);
    for (float x : in)
        fx.process (x, x, 48000.0f, harmonizerParams (7, 5.0f), 0.0);

    fx.reset();
    const auto& h = fx.harmonizer;
    EXPECT_EQ (h.write, 0);
    EXPECT_FALSE (h.ratioSet);
    EXPECT_EQ (h.ratio, 1.0f);
    EXPECT_LT (h.fade, 0.0f);
    // 1203 is half the default 50 ms window of 2400 samples plus 3. Both heads return there, so no
    // splice target from the old sound remains.
    EXPECT_NEAR (h.offset, 1203.0, 1.0e-6);
    EXPECT_NEAR (h.spliceOffset, 1203.0, 1.0e-6);
    EXPECT_EQ (peak (h.ringL), 0.0f);
    EXPECT_EQ (peak (h.ringR), 0.0f);
    EXPECT_EQ (h.size, 16384);
}

//==============================================================================
TEST (PitchEffects, NonFiniteValuesDoNotStayInTheState)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { const char* name; FxParams bad; float badInput; };
    FxParams dblNanDetune = doublerVoice (10.0f, 3.0f, nan);
    // 1e30 is finite as a parameter but overflows once it becomes an exponent of 2, so a check of
    // the knob value alone would not catch it.
    FxParams dblInfDetune = doublerVoice (10.0f, 3.0f, 1.0e30f);
    const Case cases[] = {
        { "doubler, NaN input", doublerVoice (10.0f, 3.0f, 9.0f), nan },
        { "doubler, infinite input", doublerVoice (10.0f, 3.0f, 1.0f), -inf },
        { "doubler, NaN detune", dblNanDetune, 0.3f },
        { "doubler, overflowing detune", dblInfDetune, 0.3f },
        { "harmonizer, NaN input", harmonizerParams (7, 19.0f), nan },
        { "harmonizer, infinite input", harmonizerParams (0, 5.0f, 7.0f), inf },
        { "harmonizer, NaN interval", harmonizerParams (7, nan), 0.3f },
        { "harmonizer, NaN detune", harmonizerParams (2, 19.0f, nan), 0.3f },
        { "harmonizer, overflowing detune", harmonizerParams (2, 19.0f, 1.0e30f), 0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DoublerEffect doubler;
        HarmonizerEffect harmonizer;
        doubler.prepare (48000.0f);
        harmonizer.prepare (48000.0f);
        const bool isDoubler = c.bad.type == fxDoubler;
        // The copy keeps gains, pan and mix but replaces the detune and harmonizer values, so only
        // the state left by the bad samples can spoil what follows.
        FxParams good = c.bad;
        good.dblDet = { 8.0f, 5.0f, 5.0f, 5.0f };
        good.harm = { 19.0f, 7, 5.0f, 10.0f };

        const auto run = [&] (float x, const FxParams& p)
        {
            return isDoubler ? doubler.process (x, x, 48000.0f, p, 0.0) : harmonizer.process (x, x, 48000.0f, p, 0.0);
        };

        const auto in = sine (330.0f, 48000.0f, 30000, 0.5f);
        for (size_t i = 0; i < 5000; ++i)
            run (in[i], good);
        for (int i = 0; i < 64; ++i)
            run (c.badInput, c.bad);
        // Output is checked from the first good sample on. The remaining 25000 samples pass
        // several times through either effect's ring, so a bad value still stored there would be
        // read back.
        for (size_t i = 5000; i < in.size(); ++i)
        {
            const auto out = run (in[i], good);
            ASSERT_TRUE (std::isfinite (out.left) && std::isfinite (out.right)) << "sample " << i;
        }
    }
}

TEST (PitchEffects, ProcessingDoesNotAllocate)
{
    DoublerEffect doubler;
    HarmonizerEffect harmonizer;
    doubler.prepare (48000.0f);
    harmonizer.prepare (48000.0f);
    const auto in = noise (48000, 0.6f);

    FxParams d = doublerVoice (8.0f, 2.0f, 9.5f);
    d.dblGain = { 8.0f, 6.0f, 5.0f, 4.0f };
    d.dblDet = { 9.5f, 0.5f, 4.7f, 5.2f };

    // Counting starts after prepare and the input buffer, which may allocate, and covers the
    // resets at the end.
    AllocationScope scope;
    for (size_t i = 0; i < in.size(); ++i)
    {
        // The mode changes every 8000 samples, from 0 to 5, while the interval sweeps from 0 to
        // just under 24 twice, so scale changes and splices happen while allocations are counted.
        const auto h = harmonizerParams ((int) (i / 8000) % 8, (float) (i % 24000) / 1000.0f, 3.0f);
        doubler.process (in[i], -in[i], 48000.0f, d, 120.0);
        harmonizer.process (in[i], -in[i], 48000.0f, h, 120.0);
    }
    doubler.reset();
    harmonizer.reset();
    EXPECT_EQ (scope.count(), 0u);
}

TEST (Harmonizer, RateSizedRingsSoundLikeRingsOverTheWholePositionRange)
{
    // Two octaves up drives the head into the write point and the splice search to its
    // farthest candidates; an octave down drifts the head out to the window's end.
    for (const float rate : ringTestRates)
    {
        for (const float windowMs : { 80.0f, 30.0f })
        {
            for (const float interval : { 24.0f, 0.0f })
            {
                SCOPED_TRACE (::testing::Message() << rate << " Hz, " << windowMs << " ms, interval " << interval);
                HarmonizerEffect shortened, longest;
                // The flag must be set before prepare, which allocates the rings.
                longest.harmonizer.fullSizeRings = true;
                for (auto* fx : { &shortened, &longest })
                {
                    fx->setWindowMs (windowMs);
                    fx->prepare (rate);
                }
                // If both instances had rings of the same size, the comparison below would prove
                // nothing.
                ASSERT_LT (shortened.harmonizer.ringL.size(), longest.harmonizer.ringL.size());
                // With detune 10 the two intervals come to +12.5 and -11.5 semitones.
                const auto params = [interval] (int) { return harmonizerParams (7, interval, 10.0f, 10.0f); };
                // -1 means no sample differs over 0.4 seconds. The shorter ring has to give the
                // same output as one spanning all positions, so no head or search may reach past
                // its end.
                EXPECT_EQ (firstDifference (shortened, longest, (int) (0.4f * rate), rate, params), -1);
            }
        }
    }
}
