/*
 * Checks three waveshaping effects one stereo frame at a time: small builders fill an FxParams,
 * run hands it to process, and the returned channels are compared with worked values. The effects
 * keep state between frames, namely a follower for the fold or the drive, or a held sample with
 * its count. Tests therefore start from a fresh object or write the follower straight to its
 * target. The last two tests put the three effects side by side, for non-finite input and for heap
 * use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/DigitalEffect.h"
#include "dsp/SaturationEffect.h"
#include "dsp/WavefolderEffect.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

namespace
{
constexpr float sr = 48000.0f;

// Fields not set here keep the FxParams defaults.
FxParams wavefolderParams (float gain, float fold, float mix)
{
    FxParams p;
    p.type = fxWavefolder;
    p.wfGain = gain;
    p.wfFold = fold;
    p.wfMix = mix;
    return p;
}

FxParams saturationParams (float drive, float mix)
{
    FxParams p;
    p.type = fxSaturation;
    p.satDrive = drive;
    p.satMix = mix;
    return p;
}

FxParams digitalParams (float rate, float bits, float mix)
{
    FxParams p;
    p.type = fxDigital;
    p.digRate = rate;
    p.digBits = bits;
    p.digMix = mix;
    return p;
}

// The sample rate travels with the call, and apart from the allocation test nothing here calls
// prepare. State stays in fx, so the number and order of calls matter.
template <typename Effect>
StereoSample run (Effect& fx, float left, float right, const FxParams& p)
{
    return fx.process (left, right, sr, p, 120.0);
}
} // namespace

//==============================================================================
TEST (Wavefolder, WithoutFoldOrGainItIsAHardClipper)
{
    WavefolderEffect fx;
    const auto p = wavefolderParams (0.0f, 0.0f, 1.0f);

    const struct { float in, out; } cases[] = {
        { 0.0f, 0.0f }, { 0.3f, 0.3f }, { -0.99f, -0.99f }, { 1.0f, 1.0f },
        { 1.5f, 1.0f }, { -3.0f, -1.0f }, { 40.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        // The opposite sign on the right checks that the curve is odd and the channels are not
        // swapped: 1.5 gives 1 on the left and -1 on the right.
        const auto out = run (fx, c.in, -c.in, p);
        EXPECT_EQ (out.left, c.out) << c.in;
        EXPECT_EQ (out.right, -c.out) << c.in;
    }
}

TEST (Wavefolder, FullGainAndFoldReflectsTheAmplifiedWaveIntoRange)
{
    // Gain 1 and fold 1 amplify by 9 × 7 = 63 before folding.
    WavefolderEngine engine;
    // Writing the follower directly skips its glide, so the first call already folds at full
    // strength.
    engine.fold = 1.0f;

    // The values are those of a reflection at ±0.7, which repeats every 2.8: 12 - 4 × 2.8 = 0.8,
    // which reflects to 1.4 - 0.8 = 0.6. Past the reach of the passes the rest is clipped to 1,
    // and the sign can turn on the way, as -25 shows.
    const struct { float amplified, out; } cases[] = {
        { 0.35f, 0.35f }, { 12.0f, 0.6f }, { 20.0f, 0.4f }, { -20.0f, -0.4f },
        { 23.0f, 0.6f }, { 25.0f, 1.0f }, { -25.0f, 1.0f }, { 63.0f, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (engine.process (c.amplified / 63.0f, 1.0f, 1.0f), c.out, 1.0e-4f) << c.amplified;

    // A full-scale sine: everything inside the reach of the eight passes lands in ±0.7.
    for (float x : testing_support::sine (50.0f, sr, 960))
    {
        const float y = engine.process (x, 1.0f, 1.0f);
        const float amplified = x * 63.0f;
        EXPECT_LE (std::abs (y), 1.0f);

        // The reach is not symmetric, so neither are these limits; outside them just the ±1 bound
        // is checked.
        if (amplified > -21.6f && amplified < 23.0f)
            EXPECT_LE (std::abs (y), 0.7f + 1.0e-5f) << amplified;
    }
}

TEST (Wavefolder, FollowerStepsOncePerChannelAndSurvivesReset)
{
    WavefolderEffect fx;
    run (fx, 0.1f, 0.1f, wavefolderParams (0.0f, 1.0f, 1.0f));
    EXPECT_FLOAT_EQ (fx.wavefolder.fold, 0.0199f);   // 0.01, then 0.01 + 0.99 × 0.01

    // The follower keeps its place over a reset, so the fold does not glide in from zero again.
    fx.reset();
    EXPECT_FLOAT_EQ (fx.wavefolder.fold, 0.0199f);
}

TEST (Wavefolder, MixBlendsDryAndWet)
{
    WavefolderEffect fx;
    // Starting at the target keeps the wet signal steady from call to call, so the separate engine
    // below can reproduce it.
    fx.wavefolder.fold = 1.0f;

    for (float x : testing_support::noise (256, 0.9f))
    {
        const auto dry = run (fx, x, 0.5f * x, wavefolderParams (1.0f, 1.0f, 0.0f));
        EXPECT_EQ (dry.left, x);
        EXPECT_EQ (dry.right, 0.5f * x);
    }

    // A bare engine supplies the wet value: 0.25 × 63 = 15.75 folds to about -0.35, so half mix
    // gives 0.25 - 0.6 × 0.5 = -0.05.
    WavefolderEngine reference;
    reference.fold = 1.0f;
    const float x = 0.25f;
    const float wet = reference.process (x, 1.0f, 1.0f);
    const auto half = run (fx, x, x, wavefolderParams (1.0f, 1.0f, 0.5f));
    EXPECT_FLOAT_EQ (half.left, x + (wet - x) * 0.5f);
}

//==============================================================================
TEST (Saturation, TransferCurveFollowsTheTanhCascade)
{
    // One tanh stage with its level compensation. For x = 0.5, k = 1 and norm = 0.12 it gives
    // tanh(1) / 1.12, about 0.68.
    const auto stage = [] (double x, double k, double norm) { return std::tanh ((k + 1.0) * x) / (1.0 + norm * k); };

    // More stages join as the drive grows. In these rows the first has k = 5 × drive and the
    // second (drive - 0.35) / 0.35 × 10, so a drive of 0.5 gives 2.5 and about 4.29.
    const struct { float drive, in; double out; } cases[] = {
        { 0.0005f, 0.5f, 0.5 },   // follower below 0.001: dry
        { 0.2f, 0.5f, stage (0.5, 1.0, 0.12) },
        { 0.2f, -0.1f, stage (-0.1, 1.0, 0.12) },
        { 0.5f, 0.3f, stage (stage (0.3, 2.5, 0.12), 0.15 / 0.35 * 10.0, 0.18) },
        { 0.7f, 0.8f, stage (stage (stage (0.8, 3.5, 0.12), 10.0, 0.18), 14.0, 0.22) },
        { 0.7f, -0.01f, stage (stage (stage (-0.01, 3.5, 0.12), 10.0, 0.18), 14.0, 0.22) },
    };

    for (const auto& c : cases)
    {
        SaturationEffect fx;
        // With the follower already at the target, one call shows the curve at this drive and not
        // a point of the glide.
        fx.satDriveSmoothed = c.drive;
        const auto out = run (fx, c.in, -c.in, saturationParams (c.drive, 1.0f));
        EXPECT_NEAR (out.left, c.out, 2.0e-6) << c.drive << " " << c.in;
        EXPECT_NEAR (out.right, -c.out, 2.0e-6) << c.drive << " " << c.in;
    }
}

TEST (Saturation, MixZeroIsDryAndFreezesTheFollower)
{
    SaturationEffect fx;

    for (float x : testing_support::noise (1000, 1.0f))
    {
        const auto out = run (fx, x, -x, saturationParams (1.0f, 0.0f));
        EXPECT_EQ (out.left, x);
        EXPECT_EQ (out.right, -x);
    }

    // A drive of 1 was requested for a thousand frames, yet the follower has not left 0.
    EXPECT_EQ (fx.satDriveSmoothed, 0.0f);
}

TEST (Saturation, DrivesAbove07SoundLike07OnceTheFollowerPassesIt)
{
    SaturationEffect at08, at10;
    const auto input = testing_support::sine (220.0f, sr, 2000, 0.8f);
    int compared = 0;

    for (float x : input)
    {
        const auto b = run (at08, x, -x, saturationParams (0.8f, 1.0f));
        const auto c = run (at10, x, -x, saturationParams (1.0f, 1.0f));

        // The follower is read after both channels have run. Had it crossed 0.7 within the frame,
        // the left sample could have used a lower drive, so the right one is compared.
        if (at08.satDriveSmoothed > 0.7f)
        {
            EXPECT_EQ (b.right, SaturationEffect::shape (-x, 0.7f));
            EXPECT_EQ (c.right, b.right);
            ++compared;
        }
    }

    // Guards against a loop that compares nothing: at most 499 of the 2000 frames may go by before
    // the follower is above 0.7.
    EXPECT_GT (compared, 1500);
}

//==============================================================================
TEST (Digital, NoReductionPassesTheInput)
{
    for (float mix : { 0.0f, 1.0f, 0.3f, 0.77f })
    {
        DigitalEffect fx;

        for (float x : testing_support::noise (500, 1.0f))
        {
            const auto out = run (fx, x, -x, digitalParams (0.0f, 0.0f, mix));
            // Blending two equal values can still round, so the tolerance is relative to x. At mix
            // 0 and 1 the left channel must match exactly.
            const float ulp = std::abs (x) * std::numeric_limits<float>::epsilon();
            EXPECT_NEAR (out.left, x, ulp) << mix;
            EXPECT_NEAR (out.right, -x, ulp) << mix;

            if (mix == 0.0f || mix == 1.0f)
                EXPECT_EQ (out.left, x);
        }
    }
}

TEST (Digital, RateOneHoldsBothChannelsFor44Samples)
{
    DigitalEffect fx;
    const auto p = digitalParams (1.0f, 0.0f, 1.0f);

    for (int n = 0; n < 440; ++n)
    {
        const float left = 0.001f * (float) (n + 1);
        const auto out = run (fx, left, -2.0f * left, p);

        // Captures happen when the count reaches 44, both channels at once.
        const int captured = (n + 1) / 44 * 44 - 1;
        // At n = 42 the integer division gives 0 and captured is -1, so the initial silence is
        // still out. n = 43 captures itself, and n = 86 still shows 43.
        const float expected = captured < 0 ? 0.0f : 0.001f * (float) (captured + 1);
        ASSERT_EQ (out.left, expected) << n;
        ASSERT_EQ (out.right, -2.0f * expected) << n;
    }
}

TEST (Digital, FractionalHoldAlternatesPeriodsAndAveragesExactly)
{
    DigitalEffect fx;
    const auto p = digitalParams (0.5f, 0.0f, 1.0f);   // 22.5 samples

    std::vector<int> captures;
    float previous = 0.0f;

    for (int n = 0; n < 4500; ++n)
    {
        // A ramp from 1 has no repeats and no zero, so a capture always shows as a change, the
        // first one included.
        const float x = (float) (n + 1);
        const float y = run (fx, x, x, p).left;

        if (y != previous)
            captures.push_back (n);

        previous = y;
    }

    // 4500 / 22.5 = 200. Captures fall on n = 22, 44, 67, 89 and so on up to 4499, and 4499 - 22 =
    // 4477 is 199 × 22.5 rounded down. A period fixed at 22 would give 204 captures.
    ASSERT_EQ (captures.size(), 200u);
    EXPECT_EQ (captures.back() - captures.front(), 199 * 45 / 2);

    for (size_t i = 1; i < captures.size(); ++i)
    {
        const int period = captures[i] - captures[i - 1];
        EXPECT_TRUE (period == 22 || period == 23) << i;

        if (i > 1)
            EXPECT_NE (period, captures[i - 1] - captures[i - 2]) << i;
    }
}

TEST (Digital, BitReductionRoundsToTheNearestLevel)
{
    const struct { float bits, in, out; } cases[] = {
        { 1.0f, 0.03f, 0.0f },          // 16 levels: 0.48 rounds to 0
        { 1.0f, 0.04f, 0.0625f },       // 0.64 rounds to 1
        { 1.0f, 0.03125f, 0.0625f },    // halves away from zero
        { 1.0f, -0.03125f, -0.0625f },
        { 1.0f, -0.04f, -0.0625f },
        { 0.5f, 0.3f, 77.0f / 256.0f }, // 256 levels
        { 0.001f, 0.3f, 0.3f },         // at the threshold: no rounding
    };

    for (const auto& c : cases)
    {
        DigitalEffect fx;
        // Rate 0 takes a new sample on each call, so a single call shows the rounding alone: 0.3 ×
        // 256 = 76.8 becomes 77.
        const auto out = run (fx, c.in, c.in, digitalParams (0.0f, c.bits, 1.0f));
        EXPECT_FLOAT_EQ (out.left, c.out) << c.bits << " " << c.in;
        EXPECT_FLOAT_EQ (out.right, c.out) << c.bits << " " << c.in;
    }
}

TEST (Digital, ResetSilencesTheHeldSample)
{
    DigitalEffect fx;
    const auto p = digitalParams (1.0f, 0.0f, 1.0f);

    // The 0.9 is captured at n = 43 and n = 87, so it is being held when reset is called.
    for (int n = 0; n < 100; ++n)
        run (fx, 0.9f, 0.9f, p);

    fx.reset();

    // 43 calls stop one short of the next capture, so the output is the held sample and not the
    // zeros fed in. A hold that survived the reset would show as 0.9.
    for (int n = 0; n < 43; ++n)
        EXPECT_EQ (run (fx, 0.0f, 0.0f, p).left, 0.0f) << n;
}

//==============================================================================
TEST (Waveshaping, NonFiniteInputDoesNotStayInTheState)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    WavefolderEffect folder;
    SaturationEffect saturation;
    DigitalEffect digital;
    const auto pf = wavefolderParams (0.5f, 0.5f, 1.0f);
    const auto ps = saturationParams (0.6f, 1.0f);
    const auto pd = digitalParams (1.0f, 0.5f, 1.0f);

    for (int n = 0; n < 100; ++n)
    {
        const float x = bad[n % 3];
        run (folder, x, x, pf);
        run (saturation, x, x, ps);
        run (digital, x, x, pd);
    }

    // A follower feeds its old value into the next one, so a NaN taken in once would never leave
    // it.
    EXPECT_TRUE (std::isfinite (folder.wavefolder.fold));
    EXPECT_TRUE (std::isfinite (saturation.satDriveSmoothed));

    // Without a reset: the folder and the saturation at once, the digital within one hold.
    for (int n = 0; n < 44; ++n)
    {
        const auto f = run (folder, 0.3f, -0.3f, pf);
        const auto s = run (saturation, 0.3f, -0.3f, ps);
        const auto d = run (digital, 0.3f, -0.3f, pd);
        EXPECT_TRUE (std::isfinite (f.left) && std::isfinite (f.right));
        EXPECT_TRUE (std::isfinite (s.left) && std::isfinite (s.right));
        EXPECT_TRUE (std::isfinite (d.left) && std::isfinite (d.right)) << n;
    }

    run (digital, bad[0], bad[1], pd);
    digital.reset();
    // The first call after a reset is too early for a capture at a hold of 44, so an exact 0 shows
    // that the hold was emptied.
    const auto d = run (digital, 0.3f, -0.3f, pd);
    EXPECT_EQ (d.left, 0.0f);
    EXPECT_EQ (d.right, 0.0f);
}

TEST (Waveshaping, ProcessingDoesNotAllocate)
{
    WavefolderEffect folder;
    SaturationEffect saturation;
    DigitalEffect digital;
    folder.prepare (sr);
    saturation.prepare (sr);
    digital.prepare (sr);
    const auto input = testing_support::noise (4096, 1.0f);
    const auto pf = wavefolderParams (0.7f, 0.8f, 0.6f);
    const auto ps = saturationParams (0.9f, 0.6f);
    const auto pd = digitalParams (0.3f, 0.7f, 0.6f);

    // A NaN or an infinity in any summed output carries through to the final check.
    float sum = 0.0f;
    // Opened after the effects, noise and parameters are set up, so just the processing is
    // counted.
    testing_support::AllocationScope scope;

    for (float x : input)
    {
        sum += run (folder, x, -x, pf).left;
        sum += run (saturation, x, -x, ps).left;
        sum += run (digital, x, -x, pd).left;
    }

    EXPECT_EQ (scope.count(), 0u);
    EXPECT_TRUE (std::isfinite (sum));
}
