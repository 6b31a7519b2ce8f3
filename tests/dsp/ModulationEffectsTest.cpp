/*
 * Checks the chorus, flanger and phaser, first for behaviour all three share through typed tests,
 * then each against formulas for its delay, notches or corner frequency. The usual path is a
 * parameter builder, then prepare and reset, then run, which feeds whole vectors through process
 * and collects both channels. Impulses reveal a delay by their position, and sines reveal gain
 * through the level of the settled half. Sweep tests read or set the phase and random fields of
 * the engines directly. The last tests compare rings sized to the sample rate with full-length
 * ones and check when prepare keeps or replaces them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "dsp/ChorusEffect.h"
#include "dsp/FlangerEffect.h"
#include "dsp/PhaserEffect.h"
#include "support/AllocationCounter.h"
#include "support/RingComparison.h"
#include "support/Signals.h"

using namespace testing_support;

namespace
{
constexpr double pi = std::numbers::pi;

using Stereo = std::pair<std::vector<float>, std::vector<float>>;

// State stays in fx, so a second call continues where the first ended. right must be at least as
// long as left, whose length sets the count, and the default tempo of 0 leaves synced sweeps at
// their free rate.
template <typename Effect>
Stereo run (Effect& fx, const std::vector<float>& left, const std::vector<float>& right,
            float sampleRate, const FxParams& p, double bpm = 0.0)
{
    Stereo out { std::vector<float> (left.size()), std::vector<float> (left.size()) };
    for (size_t i = 0; i < left.size(); ++i)
    {
        const auto s = fx.process (left[i], right[i], sampleRate, p, bpm);
        out.first[i] = s.left;
        out.second[i] = s.right;
    }
    return out;
}

// Parameters as the snapshot delivers them: the chorus fields converted, the others knob values.
FxParams chorusParams (float detuneKnob, float mixKnob)
{
    FxParams p;
    p.type = fxChorus;
    // The chorus fields are not knob positions: knob 10 becomes 24 here, and the mix becomes 0 to
    // 1. The sweep depth is twice this value in ms, so knob 1 gives 2 × 2.4 = 4.8 ms.
    p.chDetune = detuneKnob * 2.4f;
    p.chMix = mixKnob * 0.1f;
    return p;
}

FxParams flangerParams (float rate, float depth, float feedback, float mix, int shape = 0, bool sync = false)
{
    FxParams p;
    p.type = fxFlanger;
    p.flng = { rate, depth, feedback, mix, shape, sync };
    return p;
}

FxParams phaserParams (float rate, float depth, float feedback, float mix, int shape = 0, bool sync = false, bool manual = false)
{
    FxParams p;
    p.type = fxPhaser;
    p.phs = { rate, depth, feedback, mix, shape, sync, manual };
    return p;
}

// Sum of index × |value| over sum of |value|: the position of a spread-out impulse.
double centroid (const std::vector<float>& v, size_t from, size_t to)
{
    // A fractional delay spreads an impulse over neighbouring samples: 0.8 at 341 and 0.2 at 342
    // give 341.2. Absolute values keep parts of opposite sign from cancelling.
    double weighted = 0.0, total = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        weighted += (double) i * std::abs (v[i]);
        total += std::abs (v[i]);
    }
    // -1 marks a range of pure zeros; no real position can be negative.
    return total > 0.0 ? weighted / total : -1.0;
}

double steadyGainDb (const std::vector<float>& in, const std::vector<float>& out)
{
    // The first half is skipped so that the start-up of delays and filters does not count.
    const size_t from = in.size() / 2;
    return toDb (rms (out, from) / rms (in, from));
}
} // namespace

//==============================================================================
// Behaviour every modulation effect shares, run over the three of them.
template <typename Effect>
FxParams busyParams (float mixKnob);

// The general template has no body, so each effect type in the typed list needs its own
// specialisation like this one.
template <>
FxParams busyParams<ChorusEffect> (float mixKnob) { return chorusParams (6.0f, mixKnob); }

// High feedback and the random shape 3 keep the effect busy, which makes the shared tests harder
// to pass by accident.
template <>
FxParams busyParams<FlangerEffect> (float mixKnob) { return flangerParams (4.0f, 8.0f, 10.0f, mixKnob, 3); }

template <>
FxParams busyParams<PhaserEffect> (float mixKnob) { return phaserParams (4.0f, 10.0f, 10.0f, mixKnob, 3); }

// An empty fixture: it only carries the effect type, which the tests see as TypeParam.
template <typename Effect>
class ModulationEffectCommon : public ::testing::Test
{
};

using ModulationEffectTypes = ::testing::Types<ChorusEffect, FlangerEffect, PhaserEffect>;
TYPED_TEST_SUITE (ModulationEffectCommon, ModulationEffectTypes);

TYPED_TEST (ModulationEffectCommon, MixZeroPassesTheDrySignal)
{
    TypeParam fx;
    fx.prepare (48000.0f);
    fx.reset();
    // The channels carry different signals, so swapped or mixed channels would fail the exact
    // comparison.
    const auto left = noise (20000, 0.9f, 3);
    const auto right = sine (440.0f, 48000.0f, 20000, 0.9f);
    const auto out = run (fx, left, right, 48000.0f, busyParams<TypeParam> (0.0f));

    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ (out.first[i], left[i]) << "sample " << i;
        ASSERT_EQ (out.second[i], right[i]) << "sample " << i;
    }
}

TYPED_TEST (ModulationEffectCommon, ResetSilencesTheTailAtOnce)
{
    TypeParam fx;
    fx.prepare (48000.0f);
    fx.reset();
    const auto p = busyParams<TypeParam> (10.0f);
    const auto loud = noise (10000, 0.9f, 5);
    run (fx, loud, loud, 48000.0f, p);

    // Reset has to clear delay lines and feedback at once. With full mix and silent input,
    // whatever was left would reach the output, so the peak must be exactly zero.
    fx.reset();
    const std::vector<float> silence (10000, 0.0f);
    const auto out = run (fx, silence, silence, 48000.0f, p);
    EXPECT_EQ (peak (out.first), 0.0f);
    EXPECT_EQ (peak (out.second), 0.0f);
}

TYPED_TEST (ModulationEffectCommon, RecoversFromNonFiniteInputWithoutReset)
{
    TypeParam fx;
    fx.prepare (48000.0f);
    fx.reset();
    const auto p = busyParams<TypeParam> (7.0f);

    auto in = noise (4000, 0.5f, 7);
    // Three bad samples in a row. The outputs at these indices are not checked, but from 1003 on
    // everything must be finite, so no bad value may keep circulating in a ring or filter.
    in[1000] = std::numeric_limits<float>::quiet_NaN();
    in[1001] = std::numeric_limits<float>::infinity();
    in[1002] = -std::numeric_limits<float>::infinity();
    const auto out = run (fx, in, in, 48000.0f, p);

    for (size_t i = 1003; i < out.first.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (out.first[i])) << "sample " << i;
        ASSERT_TRUE (std::isfinite (out.second[i])) << "sample " << i;
    }
}

TYPED_TEST (ModulationEffectCommon, StaysBoundedAtEveryHostRate)
{
    for (const float sampleRate : { 22050.0f, 44100.0f, 96000.0f, 192000.0f })
    {
        TypeParam fx;
        fx.prepare (sampleRate);
        fx.reset();
        // One second of full-scale noise at each rate, with full feedback where the effect has it,
        // must stay within ±1.
        const auto in = noise ((int) sampleRate, 1.0f, 11);
        const auto out = run (fx, in, in, sampleRate, busyParams<TypeParam> (10.0f), 140.0);
        for (float s : out.first)
            ASSERT_TRUE (std::isfinite (s) && std::abs (s) <= 1.0f) << sampleRate;
    }
}

TYPED_TEST (ModulationEffectCommon, ProcessingDoesNotAllocate)
{
    TypeParam fx;
    fx.prepare (48000.0f);
    fx.reset();
    const auto in = noise (8192, 0.8f, 13);
    const auto p = busyParams<TypeParam> (6.0f);
    float sink = 0.0f;

    AllocationScope scope;
    for (float s : in)
        sink += fx.process (s, -s, 48000.0f, p, 128.0).left;
    // Reset is inside the counted scope as well, so it too must work without allocating.
    fx.reset();
    EXPECT_EQ (scope.count(), 0u);
    EXPECT_TRUE (std::isfinite (sink));
}

TEST (ModulationEffects, UnpreparedDelayEnginesPassInputThrough)
{
    ChorusEffect chorus;
    FlangerEffect flanger;
    const auto in = noise (500, 2.0f, 17);   // beyond -1..1: not even the output limit applies
    const auto c = run (chorus, in, in, 48000.0f, chorusParams (5.0f, 10.0f));
    const auto f = run (flanger, in, in, 48000.0f, flangerParams (5.0f, 5.0f, 9.0f, 10.0f));
    // Equality holds for whole vectors, even with full mix: without prepare there is no ring to
    // read, and the input comes back unchanged.
    EXPECT_EQ (c.first, in);
    EXPECT_EQ (f.second, in);
}

//==============================================================================
TEST (Chorus, DepthZeroIsASevenMillisecondDelay)
{
    struct Case { float sampleRate; size_t delay; };
    // 7 ms is a whole number of samples at each of these rates (0.007 × 48000 = 336), so no
    // interpolation takes part and the output can be compared exactly.
    for (const auto [sampleRate, delay] : { Case { 48000.0f, 336 }, Case { 96000.0f, 672 }, Case { 192000.0f, 1344 } })
    {
        ChorusEffect chorus;
        chorus.prepare (sampleRate);
        chorus.reset();
        const auto left = noise (4000, 0.9f, 19);
        const auto right = noise (4000, 0.9f, 23);
        const auto out = run (chorus, left, right, sampleRate, chorusParams (0.0f, 10.0f));

        for (size_t i = 0; i < left.size(); ++i)
        {
            // Until the first written sample has come round, the tap reads the cleared ring and
            // the output is zero.
            ASSERT_EQ (out.first[i], i >= delay ? left[i - delay] : 0.0f) << sampleRate << " sample " << i;
            ASSERT_EQ (out.second[i], i >= delay ? right[i - delay] : 0.0f) << sampleRate << " sample " << i;
        }
    }
}

TEST (Chorus, AfterResetLeftTapStartsAtCentreAndRightAtItsLowestPoint)
{
    ChorusEffect chorus;
    chorus.prepare (48000.0f);
    const auto p = chorusParams (1.0f, 10.0f);   // depth 4.8 ms = 230.4 samples around 336
    const auto warmUp = noise (30000, 0.5f, 29);
    // The warm-up moves the sweep away from its start. The positions below hold only if reset also
    // restarts the chorus sweep.
    run (chorus, warmUp, warmUp, 48000.0f, p);

    chorus.reset();
    // The impulse enters at sample 0, so it comes out at the sample n where the swept delay equals
    // n. That is the root the next comments solve for.
    const auto in = impulse (600, 0, 1.0f);
    const auto out = run (chorus, in, in, 48000.0f, p);

    // Left: n = 336 + 230.4 sin (pi n / 48000) has its root near 341.2 (just above the centre).
    EXPECT_NEAR (centroid (out.first, 1, 600), 341.2, 0.3);
    // Right: 336 - 230.4 cos (pi n / 48000), essentially 105.6.
    EXPECT_NEAR (centroid (out.second, 1, 600), 105.6, 0.3);
}

TEST (Chorus, OutputIsLimited)
{
    ChorusEffect chorus;
    chorus.prepare (48000.0f);
    chorus.reset();
    // The constant 3.0 lies well above full scale, so the limiter must hold the output at exactly
    // 1.
    const std::vector<float> loud (2000, 3.0f);
    const auto out = run (chorus, loud, loud, 48000.0f, chorusParams (2.0f, 5.0f));
    EXPECT_EQ (peak (out.first), 1.0f);
    EXPECT_EQ (out.second.back(), 1.0f);
}

//==============================================================================
TEST (Flanger, DepthZeroIsAHalfMillisecondComb)
{
    // (x + x delayed 0.5 ms) / 2: notches at odd multiples of 1 kHz, full level at even ones.
    for (const float sampleRate : { 48000.0f, 96000.0f, 192000.0f })
    {
        // With depth 0 the sweep has no influence, so each shape must give the same fixed comb.
        for (const int shape : { 0, 1, 3 })
        {
            for (const float freq : { 1000.0f, 2000.0f, 3000.0f, 4000.0f })
            {
                FlangerEffect flanger;
                flanger.prepare (sampleRate);
                flanger.reset();
                const auto in = sine (freq, sampleRate, (int) sampleRate / 10, 0.8f);
                // Feedback knob 5 is the neutral middle and mix 10 the equal sum of dry and
                // delayed signal, which is what makes the notches deep.
                const auto out = run (flanger, in, in, sampleRate, flangerParams (7.0f, 0.0f, 5.0f, 10.0f, shape));
                const double gain = steadyGainDb (in, out.first);

                // Half a millisecond is half a cycle at 1 kHz, so the two parts cancel; at 2 kHz
                // it is a whole cycle, and they add up.
                if (((int) freq / 1000) % 2 == 1)
                    EXPECT_LT (gain, -60.0) << sampleRate << " " << freq;
                else
                    EXPECT_NEAR (gain, 0.0, 0.01) << sampleRate << " " << freq;
            }
        }
    }
}

TEST (Flanger, FeedbackKnobSetsTheEchoGain)
{
    struct Case { float knob; float k; };
    // The gain is 0.9 × (knob - 5) / 5, so 7.5 gives 0.45 and settings below 5 feed back inverted.
    for (const auto [knob, k] : { Case { 10.0f, 0.9f }, Case { 0.0f, -0.9f }, Case { 5.0f, 0.0f }, Case { 7.5f, 0.45f } })
    {
        FlangerEffect flanger;
        flanger.prepare (48000.0f);
        flanger.reset();
        const auto in = impulse (200, 0, 0.5f);
        const auto out = run (flanger, in, in, 48000.0f, flangerParams (3.0f, 0.0f, knob, 10.0f)).first;

        // 24 samples of delay at 48 kHz; each recirculation scales by k.
        EXPECT_FLOAT_EQ (out[0], 0.25f);
        // The first echo has passed the ring once without feedback, so it is as loud as the dry
        // half, 0.5 / 2. At knob 10 the series runs 0.25, 0.225, 0.2025.
        float echo = 0.25f;
        for (size_t n = 24; n < 200; n += 24)
        {
            EXPECT_NEAR (out[n], echo, 1.0e-5f) << knob << " at " << n;
            // Midway between two echoes there must be nothing, which shows that the delay stays at
            // exactly 24 samples.
            EXPECT_NEAR (out[n - 12], 0.0f, 1.0e-6f) << knob;
            echo *= k;
        }
    }
}

TEST (Flanger, ShapesPlaceTheDelayBetweenHalfAndSixAndAHalfMs)
{
    // Depth 10 at 48 kHz: D = 24 + 144 (w + 1) samples. Rate 0 keeps the sweep nearly still.
    struct Case { int shape; float u; double delay; };
    const float tri = 0.2f;   // triangle value at u = 0.3
    // The square is a triangle pushed through tanh, which rounds its edges. At u = 0.3 this is
    // tanh (1.6), about 0.922, so the delay is 24 + 144 × 1.922, about 301 samples.
    const double squareAtPointThree = std::tanh (8.0 * tri) / std::tanh (8.0);
    const Case cases[] = {
        { 0, 0.0f, 24.0 }, { 0, 0.25f, 168.0 }, { 0, 0.5f, 312.0 }, { 0, 0.75f, 168.0 },
        { 1, 0.25f, 312.0 }, { 1, 0.75f, 24.0 },
        { 2, 0.25f, 168.0 }, { 2, 0.5f, 312.0 }, { 2, 0.3f, 24.0 + 144.0 * (squareAtPointThree + 1.0) },
        { 4, 0.25f, 96.0 }, { 5, 0.25f, 240.0 },
    };

    for (const auto& c : cases)
    {
        FlangerEffect flanger;
        flanger.prepare (48000.0f);
        flanger.reset();
        // Start early by the sweep's slow drift, so that it reaches u when the impulse is read.
        const double drift = (c.delay + 1.0) * 0.02 / 48000.0;
        // The drift is in cycles: for 168 samples it is 169 × 0.02 / 48000, about 0.00007. Adding
        // 1 before fmod keeps the phase from going negative at u = 0. Only the left engine is set,
        // so only the left output is used.
        flanger.flangerL.phase = (float) (std::fmod (c.u - drift + 1.0, 1.0) * 2.0 * pi);
        const auto in = impulse (400, 0, 1.0f);
        const auto out = run (flanger, in, in, 48000.0f, flangerParams (0.0f, 10.0f, 5.0f, 10.0f, c.shape)).first;
        // The range starts at 1 to leave out the dry impulse at index 0.
        EXPECT_NEAR (centroid (out, 1, 400), c.delay, 0.05) << "shape " << c.shape << " u " << c.u;
    }
}

//==============================================================================
TEST (Phaser, ManualSettingPutsTheNotchesWhereEightAllpassesCancel)
{
    // Eight stages with their quarter-cycle point at fc: the sum with the dry signal cancels where
    // every stage turns (2n + 1) pi / 8, i.e. tan (pi f / sr) = tan (pi fc / sr) tan ((2n + 1) pi / 16).
    struct Case { float sampleRate; float rate; double fc; };
    // In manual mode the rate knob sets the corner itself: 20 × 400^(knob / 10) Hz, so 5 gives 400
    // Hz and 10 gives 8 kHz.
    const Case cases[] = {
        { 48000.0f, 5.0f, 400.0 },
        { 44100.0f, 10.0f, 8000.0 },
        { 96000.0f, 7.5f, 20.0 * std::pow (400.0, 0.75) },
        { 22050.0f, 10.0f, 8000.0 },
        { 192000.0f, 10.0f, 8000.0 },
    };

    for (const auto& c : cases)
    {
        // The bilinear mapping bends frequencies near Nyquist. Working with the tangent puts the
        // expected notches where the digital filter really has them.
        const double g = std::tan (pi * c.fc / c.sampleRate);
        const auto p = phaserParams (c.rate, 3.0f, 5.0f, 10.0f, 0, false, true);

        // Each call uses a new phaser, so one frequency leaves no filter state for the next. The
        // right channel is measured here.
        auto gainAt = [&] (double freq)
        {
            PhaserEffect phaser;
            phaser.reset();
            const auto in = sine ((float) freq, c.sampleRate, (int) c.sampleRate, 0.5f);
            return steadyGainDb (in, run (phaser, in, in, c.sampleRate, p).second);
        };

        // Eight stages turn far enough for four notches. For 400 Hz at 48 kHz they lie near 80,
        // 267, 598 and 2000 Hz.
        for (int n = 0; n < 4; ++n)
        {
            const double notch = c.sampleRate / pi * std::atan (g * std::tan ((2 * n + 1) * pi / 16.0));
            EXPECT_LT (gainAt (notch), -40.0) << c.sampleRate << " notch " << n << " at " << notch;
        }

        // Halfway round (every stage at a quarter cycle) the wet signal is back in phase.
        EXPECT_NEAR (gainAt (c.fc), 0.0, 0.05) << c.sampleRate;
    }
}

TEST (Phaser, CornerFollowsTheShapesAndManualRange)
{
    // With cleared stages and no feedback, an impulse's first output is (1 + a^8) / 2,
    // from which the corner frequency follows.
    struct Case { bool manual; float rate; int shape; float u; double fc; };
    // The sweep is even in pitch, not in Hz: s = 0 gives 100 Hz, 0.5 about 894 Hz and 1 gives 8
    // kHz.
    auto sweep = [] (double s) { return 100.0 * std::pow (80.0, s); };
    const Case cases[] = {
        { true, 0.0f, 0, 0.0f, 20.0 },
        { true, 10.0f, 0, 0.0f, 8000.0 },
        { true, 5.0f, 0, 0.5f, 400.0 },
        { false, 0.0f, 0, 0.25f, sweep (0.5) },
        { false, 0.0f, 0, 0.5f, 8000.0 },
        { false, 0.0f, 1, 0.75f, 100.0 },
        { false, 0.0f, 1, 0.25f, 8000.0 },
        { false, 0.0f, 2, 0.5f, 8000.0 },                   // square: top for the middle half
        { false, 0.0f, 2, 0.3f, sweep ((std::tanh (1.6) / std::tanh (8.0) + 1.0) / 2.0) },
        { false, 0.0f, 2, 0.05f, sweep ((std::tanh (-6.4) / std::tanh (8.0) + 1.0) / 2.0) },   // bottom just after the start
        { false, 0.0f, 2, 0.95f, sweep ((std::tanh (-6.4) / std::tanh (8.0) + 1.0) / 2.0) },   // and just before
        { false, 0.0f, 4, 0.25f, sweep (0.25) },
        { false, 0.0f, 5, 0.25f, sweep (0.75) },
    };

    for (const auto& c : cases)
    {
        PhaserEngine phaser;
        // The phase is set on a new engine and only one sample is processed, so the corner is
        // measured right at u.
        phaser.phase = (double) c.u * 2.0 * pi;
        const PhaserParams p { c.rate, 10.0f, 5.0f, 10.0f, c.shape, false, c.manual };
        const float first = phaser.process (1.0f, 48000.0f, p, 0.0);

        // Solves first = (1 + a^8) / 2 for a. The eighth power hides the sign, which is negative
        // here because 8 kHz, the highest corner in the table, is below 12 kHz. A 400 Hz corner
        // has a = -0.949 and a first output of about 0.829.
        const double a = -std::pow (2.0 * first - 1.0, 1.0 / 8.0);   // negative below a quarter of the rate
        // Undoes a = (g - 1) / (g + 1) to get g = tan (pi fc / sr), then the frequency.
        const double fc = std::atan ((1.0 + a) / (1.0 - a)) * 48000.0 / pi;
        // The ratio is checked, so 0.5 % is allowed alike at 20 Hz and at 8 kHz.
        EXPECT_NEAR (fc / c.fc, 1.0, 0.005) << "manual " << c.manual << " shape " << c.shape << " u " << c.u;
    }
}

TEST (Phaser, DepthZeroStaysAtOneHundredHertzForEveryShape)
{
    // The highest notch for fc = 100 Hz at 48 kHz.
    const double g = std::tan (pi * 100.0 / 48000.0);
    // The largest tangent, tan (7 pi / 16) = 5.03, puts this notch near 503 Hz.
    const double notch = 48000.0 / pi * std::atan (g * std::tan (7.0 * pi / 16.0));

    // Shape numbers beyond the named ones are included; none of them may move the corner while the
    // depth is 0.
    for (int shape = 0; shape <= 7; ++shape)
    {
        PhaserEffect phaser;
        const auto in = sine ((float) notch, 48000.0f, 48000, 0.5f);
        const auto out = run (phaser, in, in, 48000.0f, phaserParams (6.0f, 0.0f, 5.0f, 10.0f, shape));
        EXPECT_LT (steadyGainDb (in, out.first), -40.0) << "shape " << shape;
    }
}

TEST (Phaser, CornerStaysBelowNyquistAtLowRates)
{
    // 8 kHz at 16 kHz would sit on Nyquist; the corner is held at 0.45 of the rate instead.
    PhaserEngine phaser;
    const PhaserParams p { 10.0f, 7.0f, 5.0f, 10.0f, 0, false, true };
    const float first = phaser.process (1.0f, 16000.0f, p, 0.0);
    const double g = std::tan (pi * 0.45);
    // Here a is positive, since 0.45 of the rate lies above a quarter of it: g = 6.31 gives a =
    // 0.727 and a first output of about 0.539.
    const double a = (g - 1.0) / (g + 1.0);
    EXPECT_NEAR (first, (1.0 + std::pow (a, 8.0)) / 2.0, 1.0e-5);
}

//==============================================================================
// Counted over whole cycles, the slowest and fastest free and synced rates hold within 0.1 %.
TEST (ModulationSweep, RatesHoldOverWholeCycles)
{
    // Free rates follow 0.02 + 200 × (knob / 10)^2 Hz, so 5 gives 50.02. Synced, a cycle lasts
    // 2^((5 - knob) / 2) beats: 5.66 at knob 0, one at 5 and 0.177 at 10.
    struct Case { bool sync; double bpm; float rate; float sampleRate; double hz; };
    const Case cases[] = {
        { false, 0.0, 0.0f, 48000.0f, 0.02 },                      // the slowest free rate
        { false, 0.0, 0.0f, 192000.0f, 0.02 },
        { false, 0.0, 10.0f, 44100.0f, 200.02 },                   // the fastest
        { true, 120.0, 0.0f, 48000.0f, 2.0 / std::pow (2.0, 2.5) },  // about 5.66 beats
        { true, 30.0, 0.0f, 96000.0f, 0.5 / std::pow (2.0, 2.5) },
        { true, 120.0, 10.0f, 48000.0f, 2.0 / std::pow (2.0, -2.5) }, // about 0.177 beat
        { true, 120.0, 5.0f, 48000.0f, 2.0 },                      // one cycle per beat
        { true, 0.0, 5.0f, 48000.0f, 50.02 },                      // no tempo: free rate
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "sync " << c.sync << " bpm " << c.bpm << " rate " << c.rate << " at " << c.sampleRate);
        FlangerEngine flanger;
        // The flanger engine needs its ring, as an unprepared one only passes its input through.
        flanger.prepare();
        PhaserEngine phaser;
        const FlangerParams fp { c.rate, 5.0f, 5.0f, 5.0f, 0, c.sync };
        const PhaserParams pp { c.rate, 5.0f, 5.0f, 5.0f, 0, c.sync, false };

        // At least one second and at least 1.25 cycles, so that every case wraps. At 0.02 Hz that
        // means 62.5 s, or 3 million samples at 48 kHz.
        const auto samples = (long) (c.sampleRate * std::max (1.0, 1.25 / c.hz));
        long flangerWraps = 0, phaserWraps = 0;
        for (long i = 0; i < samples; ++i)
        {
            const double f = flanger.phase, ph = phaser.phase;
            flanger.process (0.0f, c.sampleRate, fp, c.bpm);
            phaser.process (0.0f, c.sampleRate, pp, c.bpm);
            // The phase only grows within a cycle, so a smaller value than before means one wrap.
            flangerWraps += flanger.phase < f ? 1 : 0;
            phaserWraps += phaser.phase < ph ? 1 : 0;
        }

        const double seconds = (double) samples / c.sampleRate;
        // Whole wraps plus the fraction of the current cycle, divided by the time, give the rate.
        // Small phase errors that add up over millions of steps would show here.
        EXPECT_NEAR ((flangerWraps + flanger.phase / (2.0 * pi)) / seconds, c.hz, c.hz * 1.0e-3);
        EXPECT_NEAR ((phaserWraps + phaser.phase / (2.0 * pi)) / seconds, c.hz, c.hz * 1.0e-3);
    }
}

TEST (ModulationSweep, SyncedAtOneHundredTwentyBpmCompletesACycleEveryHalfSecond)
{
    FlangerEffect flanger;
    flanger.prepare (48000.0f);
    PhaserEffect phaser;
    const auto fp = flangerParams (5.0f, 5.0f, 5.0f, 5.0f, 0, true);
    const auto pp = phaserParams (5.0f, 5.0f, 5.0f, 5.0f, 0, true);

    auto distance = [] (double phase, double target)
    {
        // Distance on a circle: a phase of 6.28 is about 0.003 away from 0, not 6.28, so ending
        // just short of the wrap also counts.
        const double d = std::fmod (std::abs ((double) phase - target), 2.0 * pi);
        return std::min (d, 2.0 * pi - d);
    };

    // One beat at 120 BPM is 24000 samples, so 12000 bring the sweep to half a cycle, pi.
    for (int i = 0; i < 12000; ++i)
    {
        flanger.process (0.0f, 0.0f, 48000.0f, fp, 120.0);
        phaser.process (0.0f, 0.0f, 48000.0f, pp, 120.0);
    }
    // The tests look at one channel per effect here and at the other one after the second half,
    // which covers both.
    EXPECT_LT (distance (flanger.flangerL.phase, pi), 1.0e-3);
    EXPECT_LT (distance (phaser.phaserR.phase, pi), 1.0e-3);

    for (int i = 0; i < 12000; ++i)
    {
        flanger.process (0.0f, 0.0f, 48000.0f, fp, 120.0);
        phaser.process (0.0f, 0.0f, 48000.0f, pp, 120.0);
    }
    // After another 12000 samples the cycle is complete and the phase is back at its start.
    EXPECT_LT (distance (flanger.flangerR.phase, 0.0), 1.0e-3);
    EXPECT_LT (distance (phaser.phaserL.phase, 0.0), 1.0e-3);

    // Both channels share one sweep, and reset leaves it where it was.
    EXPECT_EQ (flanger.flangerL.phase, flanger.flangerR.phase);
    // Unlike the chorus, the phaser must keep its sweep position over a reset, which clears only
    // the sound.
    const double before = phaser.phaserL.phase;
    flanger.reset();
    phaser.reset();
    EXPECT_EQ (phaser.phaserL.phase, before);
}

TEST (ModulationSweep, RandomShapeDrawsOncePerPeriodAndGlidesInTwentyMs)
{
    // Rate 5 free: 50.02 Hz, so a new target every trunc (48000 / 50.02) = 959 samples.
    for (const int shape : { 3, 6, -1 })
    {
        FlangerEngine flanger;
        flanger.prepare();
        PhaserEngine phaser;
        const FlangerParams fp { 5.0f, 5.0f, 5.0f, 5.0f, shape, false };
        // Shape 3 and the numbers outside the named shapes must all give random motion; the phaser
        // gets a different set of them than the flanger.
        const PhaserParams pp { 5.0f, 5.0f, 5.0f, 5.0f, shape + 4, false, false };   // 7, 10 and 3

        std::vector<int> flangerDraws, phaserDraws;
        float lastF = flanger.randomTarget, lastP = phaser.randomTarget;
        // Counting from 1 makes n the number of samples processed, so a draw at the end of the
        // first period is recorded as 959. The loop covers 40 periods.
        for (int n = 1; n <= 959 * 40; ++n)
        {
            flanger.process (0.0f, 48000.0f, fp, 0.0);
            phaser.process (0.0f, 48000.0f, pp, 0.0);
            // A draw is seen only through a changed target. One that repeats the old value goes
            // unnoticed, which is why the checks below ask for 39 of 40.
            if (flanger.randomTarget != lastF)
                flangerDraws.push_back (n);
            if (phaser.randomTarget != lastP)
                phaserDraws.push_back (n);
            lastF = flanger.randomTarget;
            lastP = phaser.randomTarget;
            // The flanger's random target runs from -1 to 1 and the phaser's from 0 to 1, in line
            // with how each maps its sweep.
            ASSERT_TRUE (lastF >= -1.0f && lastF <= 1.0f);
            ASSERT_TRUE (lastP >= 0.0f && lastP <= 1.0f);
        }

        ASSERT_GE (flangerDraws.size(), 39u) << shape;
        ASSERT_GE (phaserDraws.size(), 39u) << shape;
        // Each draw must fall on a multiple of the period; a counter that gained or lost a sample
        // would drift away from it.
        for (int d : flangerDraws)
            EXPECT_EQ (d % 959, 0) << shape;
        for (int d : phaserDraws)
            EXPECT_EQ (d % 959, 0) << shape;
    }

    // One draw, then 20 ms of a near-still sweep: 1 - 1/e of the way to the target.
    FlangerEngine flanger;
    flanger.prepare();
    const FlangerParams still { 0.0f, 5.0f, 5.0f, 5.0f, 3, false };
    flanger.randomCounter = 2400000 - 1;   // trunc (48000 / 0.02) - 1
    // The preset counter reaches its limit on this sample, so the new target is drawn now, 50 s
    // earlier than it would come by itself.
    flanger.process (0.0f, 48000.0f, still, 0.0);
    const float target = flanger.randomTarget;
    // 959 more samples, together with the one that drew, make 960 or 20 ms. No other draw can fall
    // in this time at the slowest rate.
    for (int n = 1; n < 960; ++n)
        flanger.process (0.0f, 48000.0f, still, 0.0);
    // The smoothed value starts from 0, so it should have covered 63 % of the way: a target of 0.8
    // would give about 0.506.
    EXPECT_NEAR (flanger.randomSmoothed, target * (1.0 - std::exp (-1.0)), 1.0e-3);
}

//==============================================================================
TEST (RateSizedRings, ChorusAndFlangerSoundLikeTheirLongestRings)
{
    for (const float rate : ringTestRates)
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");

        // The deepest sweep: both taps pass their farthest point within 1.5 s.
        ChorusEffect chorus, chorusLongest;
        // The flag has to be set before prepare, which is where the rings get their length.
        chorusLongest.fullSizeRings = true;
        chorus.prepare (rate);
        chorusLongest.prepare (rate);
        chorus.reset();
        chorusLongest.reset();
        // If both rings had the same length the comparison below would prove nothing, so the test
        // stops here.
        ASSERT_LT (chorus.ringL.size(), chorusLongest.ringL.size());
        const auto deepChorus = [] (int) { return chorusParams (10.0f, 10.0f); };
        EXPECT_EQ (firstDifference (chorus, chorusLongest, (int) (1.5f * rate), rate, deepChorus), -1);

        // Full depth and feedback at the fastest sweep, every shape but the random one
        // (its draws are process-wide, so the two flangers would not share them).
        for (int shape : { 0, 1, 2, 4, 5 })
        {
            SCOPED_TRACE (testing::Message() << "shape " << shape);
            FlangerEffect flanger, flangerLongest;
            flangerLongest.flangerL.fullSizeRing = flangerLongest.flangerR.fullSizeRing = true;
            flanger.prepare (rate);
            flangerLongest.prepare (rate);
            ASSERT_LT (flanger.flangerL.ring.size(), flangerLongest.flangerL.ring.size());
            // At 200.02 Hz the 0.3 s hold about 60 full sweeps, so the farthest tap position is
            // passed many times.
            const auto deepFlanger = [shape] (int) { return flangerParams (10.0f, 10.0f, 10.0f, 10.0f, shape); };
            EXPECT_EQ (firstDifference (flanger, flangerLongest, (int) (0.3f * rate), rate, deepFlanger), -1);
        }
    }
}

TEST (RateSizedRings, ChorusAndFlangerFollowThePreparedRate)
{
    // Chorus: 7 + 2 × 24 ms, two taps; flanger: 0.5 + 6 ms, two taps.
    struct Case { float rate; size_t chorus, flanger; };
    // The sizes are the next power of two above the longest delay: 55 ms at 48 kHz is 2640
    // samples, giving 4096, and 6.5 ms is 312, giving 512.
    const Case cases[] { { 44100.0f, 4096, 512 }, { 48000.0f, 4096, 512 }, { 96000.0f, 8192, 1024 }, { 192000.0f, 16384, 2048 } };
    for (const auto& c : cases)
    {
        ChorusEffect chorus;
        FlangerEffect flanger;
        chorus.prepare (c.rate);
        flanger.prepare (c.rate);
        EXPECT_EQ (chorus.ringL.size(), c.chorus) << c.rate;
        EXPECT_EQ (chorus.ringR.size(), c.chorus) << c.rate;
        EXPECT_EQ (flanger.flangerL.ring.size(), c.flanger) << c.rate;
        EXPECT_EQ (flanger.flangerR.ring.size(), c.flanger) << c.rate;
    }

    // The same lengths keep the rings and their contents; others reallocate, cleared.
    ChorusEffect chorus;
    FlangerEffect flanger;
    chorus.prepare (48000.0f);
    flanger.prepare (48000.0f);
    const auto in = noise (3000, 0.5f, 8);
    // Fills the rings with sound, so that kept contents can be told from cleared ones.
    run (chorus, in, in, 48000.0f, chorusParams (5.0f, 5.0f));
    run (flanger, in, in, 48000.0f, flangerParams (3.0f, 5.0f, 5.0f, 5.0f));
    // The addresses are only compared later, never read through, to tell whether prepare kept the
    // same memory.
    const auto* chorusData = chorus.ringL.data();
    const auto* flangerData = flanger.flangerL.ring.data();
    // Both rates call for 4096 and 512 samples, so this prepare must leave the buffers and the
    // sound in them alone.
    chorus.prepare (44100.0f);
    flanger.prepare (44100.0f);
    EXPECT_EQ (chorus.ringL.data(), chorusData);
    EXPECT_EQ (flanger.flangerL.ring.data(), flangerData);
    EXPECT_GT (peak (chorus.ringL), 0.0f);
    EXPECT_GT (peak (flanger.flangerL.ring), 0.0f);

    chorus.prepare (192000.0f);
    flanger.prepare (192000.0f);
    // Capacity is checked rather than size, so memory held in reserve would also be found.
    EXPECT_EQ (chorus.ringR.capacity(), 16384u);
    EXPECT_EQ (flanger.flangerR.ring.capacity(), 2048u);
    EXPECT_EQ (peak (chorus.ringL), 0.0f);
    EXPECT_EQ (peak (flanger.flangerL.ring), 0.0f);
    // The write position must restart together with the new, empty ring, or it would still refer
    // to the old contents.
    EXPECT_EQ (chorus.write, 0);
    EXPECT_EQ (flanger.flangerL.write, 0);
}
