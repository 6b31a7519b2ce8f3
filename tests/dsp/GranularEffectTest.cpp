/*
 * Feeds impulses, tones, noise and silence sample by sample through the granular engine and its
 * stereo wrapper, and checks both the output and the internal grain state. The engine records into
 * a ring while overlapping grains read behind the write point, so many tests compare grain
 * positions before and after a process call. State persists between runs on the same engine, which
 * lets a test fill the ring first and then change the input or the freeze flag. The later tests
 * cover the wrapper: dry mix, matching channels, preparation and reset, non-finite values and
 * allocation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/GranularEffect.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

namespace
{
constexpr float sr = 48000.0f;

// Arguments are knob values, not units: pitch 24 is unison and each step is a semitone, so 36 is
// an octave up, and size 10 gives 500 ms grains. The default mix of 10 is fully wet, so tests that
// leave it alone hear only the grains.
GranularParams granParams (float size, float scatter, float pitch, float mix = 10.0f, int chord = 0, bool freeze = false)
{
    GranularParams p;
    p.granSize = size;
    p.granScatter = scatter;
    p.granPitch = pitch;
    p.granMix = mix;
    p.granChordMode = chord;
    p.granFreeze = freeze;
    return p;
}

FxParams fxParams (const GranularParams& g)
{
    FxParams p;
    p.type = fxGranular;
    p.gran = g;
    return p;
}

// The engine is taken by reference and is not reset, so consecutive runs continue one stream with
// the ring and grains left by the run before.
std::vector<float> run (GranularEngine& e, const std::vector<float>& in, const GranularParams& p, float rate = sr)
{
    std::vector<float> out (in.size());
    for (size_t n = 0; n < in.size(); ++n)
        out[n] = e.process (in[n], rate, p);
    return out;
}

GranularEngine prepared()
{
    GranularEngine e;
    e.prepare();
    return e;
}

// How far behind the write point a read at pos lies.
double distanceBehind (int write, double pos)
{
    double d = (double) write - pos;
    // A negative difference means the write point has wrapped round the ring and the read head has
    // not. With the write point at 10 and a head 5 short of the ring's end, the distance is 15.
    return d < 0.0 ? d + GranularEngine::ringSize : d;
}
} // namespace

//==============================================================================
TEST (Granular, ImpulseReappearsAfterOneGrain)
{
    // Without scatter every grain reads one grain length behind the input at rate 1;
    // four grains a quarter apart overlap to unity gain.
    const struct { float size; float grainLength; } cases[] = {
        { 0.0f, 3840.0f },    // the 80 ms floor
        { 1.0f, 3840.0f },
        { 10.0f, 24000.0f },  // 500 ms
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        auto e = prepared();
        const auto out = run (e, testing_support::impulse ((int) c.grainLength * 3), granParams (c.size, 0.0f, 24.0f));

        // The phase runs from 0 to 1 over a grain, so the reciprocal of its step is the grain
        // length in samples.
        EXPECT_NEAR (1.0f / e.grains[0].phaseStep, c.grainLength, 0.01f);
        EXPECT_DOUBLE_EQ (e.grains[0].rate, 1.0);

        // The impulse enters at sample 0 and is expected at grain length minus one, for example
        // 3839 for a 3840-sample grain. The three samples around that point are summed, so a
        // slight spread between neighbours still counts as unity gain, and everything outside them
        // must be silent.
        const size_t at = (size_t) c.grainLength - 1;
        EXPECT_NEAR (out[at - 1] + out[at] + out[at + 1], 1.0f, 0.01f);
        double elsewhere = 0.0;
        for (size_t n = 0; n < out.size(); ++n)
            if (n + 1 < at || n > at + 1)
                elsewhere += std::abs (out[n]);
        EXPECT_LT (elsewhere, 1.0e-6);
    }
}

TEST (Granular, FreezeHoldsTheSound)
{
    const auto tone = testing_support::sine (440.0f, sr, 48000, 0.5f);
    const std::vector<float> silence (96000, 0.0f);

    auto held = prepared();
    run (held, tone, granParams (5.0f, 3.0f, 24.0f));
    // The input is now silent, so whatever is heard can only come from audio recorded before the
    // freeze.
    const auto frozen = run (held, silence, granParams (5.0f, 3.0f, 24.0f, 10.0f, 0, true));
    EXPECT_GT (testing_support::rms (frozen, 48000), 0.1);

    // The same run without freeze is the control: it shows that the tone dies away by itself, so
    // the level measured above is due to the freeze.
    auto plain = prepared();
    run (plain, tone, granParams (5.0f, 3.0f, 24.0f));
    EXPECT_LT (testing_support::rms (run (plain, silence, granParams (5.0f, 3.0f, 24.0f)), 48000), 1.0e-6);

    // Unfrozen, recording resumes where it stopped and the held sound drains away.
    const auto after = run (held, silence, granParams (5.0f, 3.0f, 24.0f));
    EXPECT_GT (testing_support::rms (after, 0, 4000), 0.05);
    EXPECT_LT (testing_support::rms (after, 48000), 1.0e-6);
}

TEST (Granular, ChordTonesAreInTune)
{
    const struct { int chord; float scatter, pitch; std::vector<double> tones; } cases[] = {
        { 0, 0.0f, 24.0f, { 0 } },
        { 0, 0.0f, 36.0f, { 12 } },
        { 0, 0.0f, 0.0f, { -24 } },
        { 1, 10.0f, 24.0f, { 0, 12, -12 } },
        { 2, 10.0f, 24.0f, { 0, 7 } },
        { 3, 10.0f, 24.0f, { 0, 4, 7 } },
        { 4, 10.0f, 24.0f, { 0, 3, 7 } },
        { 5, 10.0f, 24.0f, { 0, 2, 7 } },
        { 6, 10.0f, 24.0f, { 0, 5, 7 } },
        { 7, 10.0f, 24.0f, { 0, 4, 7, 11 } },
        { 8, 10.0f, 24.0f, { 0, 3, 7, 10 } },
        { 9, 10.0f, 24.0f, { 0, 4, 7, 10 } },
        { 10, 10.0f, 24.0f, { 0, 4, 7, 14 } },
        { 11, 10.0f, 24.0f, { 0, 3, 6 } },
        { 12, 10.0f, 24.0f, { 0, 4, 8 } },
        { 3, 10.0f, 0.0f, { -24, -20, -17 } },   // slow heads, where coarse positions hurt most
        { 7, 10.0f, 41.0f, { 17, 21, 24, 28 } },
        { 2, 5.0f, 24.0f, { 0, 3.5 } },          // partial scatter scales the chord
    };

    // Four seconds at the 80 ms grain floor, with a new grain every 960 samples, gives about 200
    // grain starts, enough for each chord tone to turn up.
    const auto input = testing_support::noise (48000 * 4, 0.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "chord " << c.chord << ", scatter " << c.scatter << ", pitch " << c.pitch);
        auto e = prepared();
        const auto p = granParams (0.0f, c.scatter, c.pitch, 10.0f, c.chord);
        std::vector<int> heard (c.tones.size(), 0);
        double worstCents = 0.0;

        for (float x : input)
        {
            double before[GranularEngine::numGrains];
            bool wasActive[GranularEngine::numGrains];
            for (int g = 0; g < GranularEngine::numGrains; ++g)
            {
                // The position is saved before the call because the distance a head moves during
                // it is its playback rate, measured on the real position rather than on the stored
                // rate.
                before[g] = e.grains[g].pos;
                wasActive[g] = e.grains[g].active;
            }

            e.process (x, sr, p);

            for (int g = 0; g < GranularEngine::numGrains; ++g)
            {
                // A grain that was idle may have been placed during this call, and that move says
                // nothing about its pitch.
                if (! wasActive[g])
                    continue;
                double step = e.grains[g].pos - before[g];
                // Heads move forwards, so a negative step means the head passed the end of the
                // ring.
                if (step < 0.0)
                    step += GranularEngine::ringSize;
                // A step of 2 samples per input sample is 12 semitones, and a step of about 1.498
                // is 7.
                const double semitones = 12.0 * std::log2 (step);

                size_t nearest = 0;
                for (size_t k = 1; k < c.tones.size(); ++k)
                    if (std::abs (semitones - c.tones[k]) < std::abs (semitones - c.tones[nearest]))
                        nearest = k;
                ++heard[nearest];
                worstCents = std::max (worstCents, std::abs (semitones - c.tones[nearest]) * 100.0);
            }
        }

        EXPECT_LT (worstCents, 1.0);
        // The error limit catches a wrong tone, and this count catches a missing one, such as a
        // chord that plays only its root.
        for (size_t k = 0; k < c.tones.size(); ++k)
            EXPECT_GT (heard[k], 0) << "tone " << c.tones[k] << " never played";
    }
}

TEST (Granular, UpwardPitchNeverReplaysAudioFromSecondsAgo)
{
    // Noise, then silence. A head two octaves up that crossed the write point
    // would play the noise again from one ring length back.
    auto e = prepared();
    const auto p = granParams (0.0f, 0.0f, 48.0f);
    run (e, testing_support::noise (48000), p);
    const auto out = run (e, std::vector<float> (90000, 0.0f), p);
    // At this pitch a grain starts 11518 samples back, so after 16000 samples of silence no head
    // should have noise left to read. The comparison is exact because even a faint trace would be
    // old audio.
    EXPECT_EQ (testing_support::peak (std::vector<float> (out.begin() + 16000, out.end())), 0.0f);
}

TEST (Granular, FrozenUpwardPitchStaysInsideTheNewestAudio)
{
    // The newest half second before the freeze is silent; a frozen head an octave
    // up that crossed the write point would reach the older noise.
    auto e = prepared();
    const auto p = granParams (0.0f, 0.0f, 36.0f);
    run (e, testing_support::noise (48000), p);
    run (e, std::vector<float> (24000, 0.0f), p);
    const auto out = run (e, std::vector<float> (96000, 0.0f), granParams (0.0f, 0.0f, 36.0f, 10.0f, 0, true));
    // No lead-in is skipped here: grains already sounding at the moment of the freeze must stay
    // inside the silent half second too.
    EXPECT_EQ (testing_support::peak (out), 0.0f);
}

TEST (Granular, ReadHeadsStayBehindTheWritePoint)
{
    const double anywhere = GranularEngine::maxDistance;
    // Freeze is on from freezeOn up to but not including freezeOff, so -1 for both means never.
    // The last column is the largest distance allowed, which is the engine's general limit except
    // where a case can be bounded more tightly.
    const struct { const char* name; float rate, size, scatter, pitch; int chord, freezeOn, freezeOff; double farthest; } cases[] = {
        { "two octaves up", 48000.0f, 10.0f, 0.0f, 48.0f, 0, -1, -1, anywhere },
        { "two octaves up, 96 kHz", 96000.0f, 10.0f, 0.0f, 48.0f, 0, -1, -1, anywhere },
        { "add9 above an octave", 48000.0f, 5.0f, 10.0f, 36.0f, 10, -1, -1, anywhere },
        { "free spread up", 48000.0f, 3.0f, 10.0f, 48.0f, 0, -1, -1, anywhere },
        { "frozen, a fifth up, scattered", 48000.0f, 5.0f, 5.0f, 36.0f, 0, 60000, 150000, anywhere },
        { "frozen, two octaves up", 48000.0f, 10.0f, 0.0f, 48.0f, 0, 50000, 180000, anywhere },
        { "frozen and released, down", 48000.0f, 8.0f, 10.0f, 0.0f, 0, 40000, 100000, anywhere },
        // 3840-sample grains, 19200 samples of scatter; a head two octaves up starts 3 x 3839 + 1 back.
        { "scatter wider than the grain", 48000.0f, 0.0f, 10.0f, 24.0f, 0, -1, -1, 11518.0 + 19200.0 },
        { "grain longer than the ring", 192000.0f, 10.0f, 0.0f, 24.0f, 0, -1, -1, anywhere },
    };

    const auto input = testing_support::noise (200000, 0.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto e = prepared();
        double lastDistance[GranularEngine::numGrains] {};
        bool continuing[GranularEngine::numGrains] {};
        double nearest = 1.0e9, farthest = 0.0;
        int jumps = 0;

        for (int n = 0; n < (int) input.size(); ++n)
        {
            const bool freeze = n >= c.freezeOn && n < c.freezeOff;
            double before[GranularEngine::numGrains];
            bool wasActive[GranularEngine::numGrains];
            for (int g = 0; g < GranularEngine::numGrains; ++g)
            {
                before[g] = e.grains[g].pos;
                wasActive[g] = e.grains[g].active;
            }

            e.process (input[(size_t) n], c.rate, granParams (c.size, c.scatter, c.pitch, 10.0f, c.chord, freeze));

            for (int g = 0; g < GranularEngine::numGrains; ++g)
            {
                // Pairs the position from before the call with the write point from after it, so
                // the distance counts the sample this call has just recorded.
                const double d = distanceBehind (e.write, before[g]);
                if (wasActive[g])
                {
                    nearest = std::min (nearest, d);
                    farthest = std::max (farthest, d);
                    // Recording moves the write point on by 1 and the head moves by its rate, so
                    // the gap changes by 1 minus the rate, or by minus the rate when frozen. Two
                    // octaves up that is -3 per sample, and -4 in a freeze. Any other change means
                    // a sounding head was moved, which would keep the distance limits satisfied
                    // but be audible as a click.
                    const double drift = (freeze ? 0.0 : 1.0) - e.grains[g].rate;
                    if (continuing[g] && std::abs (d - lastDistance[g] - drift) > 1.0e-6)
                        ++jumps;
                }
                lastDistance[g] = d;
                // A grain that started or ended in this call is left out of the next comparison,
                // so its new start position does not count as a jump.
                continuing[g] = wasActive[g] && e.grains[g].active;
            }
        }

        EXPECT_GE (nearest, GranularEngine::minDistance);
        EXPECT_LE (farthest, c.farthest);
        EXPECT_EQ (jumps, 0);
    }
}

//==============================================================================
TEST (GranularEffect, MixZeroPassesTheDrySignalAndKeepsRunning)
{
    GranularEffect fx;
    fx.prepare (sr);
    const auto p = fxParams (granParams (5.0f, 3.0f, 24.0f, 0.0f));
    const auto in = testing_support::noise (30000, 0.9f);

    for (size_t n = 0; n < in.size(); ++n)
    {
        const auto y = fx.process (in[n], -in[n], sr, p, 120.0);
        ASSERT_EQ (y.left, in[n]);
        ASSERT_EQ (y.right, -in[n]);
    }
    // The write point has advanced once per sample although nothing wet was heard, so turning the
    // mix up later finds a filled ring and running grains.
    EXPECT_EQ (fx.granularL.write, 30000);
    EXPECT_TRUE (fx.granularL.grains[0].active || fx.granularL.grains[1].active);
}

TEST (GranularEffect, BothChannelsMakeTheSameDecisions)
{
    GranularEffect fx;
    fx.prepare (sr);
    const auto p = fxParams (granParams (4.0f, 10.0f, 30.0f, 10.0f, 7));
    // The channels get unrelated signals on purpose: grain timing, position and pitch must depend
    // on the parameters and the random sequence alone. One extra random draw on either side would
    // separate the channels from then on.
    const auto left = testing_support::noise (40000, 0.5f, 7);
    const auto right = testing_support::sine (300.0f, sr, 40000, 0.5f);

    for (size_t n = 0; n < left.size(); ++n)
    {
        fx.process (left[n], right[n], sr, p, 120.0);
        for (int g = 0; g < GranularEngine::numGrains; ++g)
        {
            ASSERT_EQ (fx.granularL.grains[g].active, fx.granularR.grains[g].active);
            ASSERT_EQ (fx.granularL.grains[g].pos, fx.granularR.grains[g].pos);
            ASSERT_EQ (fx.granularL.grains[g].rate, fx.granularR.grains[g].rate);
        }
    }
}

TEST (GranularEffect, PassesThroughUntilPreparedAndResetSilencesIt)
{
    GranularEffect fx;
    const auto p = fxParams (granParams (5.0f, 3.0f, 24.0f, 10.0f));
    const auto in = testing_support::noise (2000, 0.9f);
    for (float x : in)
    {
        const auto y = fx.process (x, x, sr, p, 120.0);
        ASSERT_EQ (y.left, x);
        ASSERT_EQ (y.right, x);
    }

    fx.prepare (sr);
    for (float x : testing_support::noise (30000, 0.9f))
        fx.process (x, x, sr, fxParams (granParams (5.0f, 3.0f, 24.0f, 10.0f, 0, true)), 120.0);
    const auto rngBefore = fx.granularL.rngState;
    fx.reset();

    EXPECT_FALSE (fx.granularL.frozen);
    EXPECT_EQ (fx.granularR.write, 0);
    // Reset leaves the random generator where it was, so the grains that follow continue its
    // sequence instead of repeating it.
    EXPECT_EQ (fx.granularL.rngState, rngBefore);
    // With silent input, any sample other than exact zero would be audio left in the ring or in a
    // grain.
    for (int n = 0; n < 30000; ++n)
        ASSERT_EQ (fx.process (0.0f, 0.0f, sr, p, 120.0).left, 0.0f);
}

TEST (GranularEffect, NonFiniteValuesDoNotStay)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    GranularEffect fx;
    fx.prepare (sr);
    const auto good = fxParams (granParams (2.0f, 6.0f, 30.0f, 7.0f, 3));
    auto in = testing_support::noise (60000, 0.5f);
    in[100] = nan;
    in[200] = inf;

    for (size_t n = 0; n < in.size(); ++n)
    {
        const auto y = fx.process (in[n], in[n], sr, good, 120.0);
        // From here on the input is finite again, so a bad output could only come from a value
        // kept in the ring or in a grain.
        if (n > 200)
            ASSERT_TRUE (std::isfinite (y.left)) << "n = " << n;
    }

    auto bad = good;
    bad.gran.granSize = nan;
    bad.gran.granPitch = inf;
    bad.gran.granScatter = nan;
    bad.gran.granMix = nan;
    // The output is not checked while the parameters are bad. What counts is that grains started
    // under them leave nothing behind once good values return.
    for (float x : testing_support::noise (5000, 0.5f))
        fx.process (x, x, sr, bad, 120.0);
    for (float x : testing_support::noise (30000, 0.5f))
        ASSERT_TRUE (std::isfinite (fx.process (x, x, sr, good, 120.0).left));
}

TEST (GranularEffect, ProcessingDoesNotAllocate)
{
    GranularEffect fx;
    fx.prepare (sr);
    const auto in = testing_support::noise (40000, 0.5f);

    // Opened after the effect and the input have their buffers, so only processing and reset are
    // counted.
    testing_support::AllocationScope scope;
    for (size_t n = 0; n < in.size(); ++n)
    {
        // The chord changes every 3000 samples, so 40000 samples reach all 13 modes, while freeze
        // toggles every 7000 and the size changes with each sample.
        const int chord = (int) (n / 3000) % 13;
        const bool freeze = (n / 7000) % 2 == 1;
        fx.process (in[n], -in[n], sr, fxParams (granParams ((float) (n % 11), 7.0f, 40.0f, 7.0f, chord, freeze)), 120.0);
    }
    fx.reset();
    EXPECT_EQ (scope.count(), 0u);
}
