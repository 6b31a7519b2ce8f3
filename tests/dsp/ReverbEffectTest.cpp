/*
 * Feeds known signals through the reverb one sample at a time and checks its onset, decay, mix,
 * gate, reverse playback, reset and ring sizes. The tests share a parameter builder and a factory
 * for an already prepared effect, and many compare two fresh instances that differ in a single
 * setting. The effect keeps state between calls, so a test takes a new instance where an old tail
 * would disturb the result. Several tests also read the inner delay rings and positions directly,
 * because the output alone would not show them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/ReverbEffect.h"
#include "support/AllocationCounter.h"
#include "support/RingComparison.h"
#include "support/Signals.h"

namespace
{
constexpr float sr = 48000.0f;

// Mode 0 is the plain reverb, 1 the gated one and 2 the reverse one; mix runs from 0 (dry) to 1
// (wet). Fields not set here keep the defaults of FxParams.
FxParams reverbParams (int mode, float mix, float len, float mod)
{
    FxParams p;
    p.type = fxReverb;
    p.rvMode = mode;
    p.rvMix = mix;
    p.rvLen = len;
    p.rvMod = mod;
    return p;
}

// The rings are sized for 48 kHz here, while process takes its own rate argument; a caller that
// wants rings for another rate has to call prepare again.
std::unique_ptr<ReverbEffect> preparedReverb()
{
    auto fx = std::make_unique<ReverbEffect>();
    fx->prepare (sr);
    return fx;
}

// Same signal on both channels; returns the left output.
std::vector<float> run (ReverbEffect& fx, const std::vector<float>& in, const FxParams& p, float rate = sr)
{
    // The effect is not reset first, so a second run on the same object continues from the state
    // the first one left. The reset test relies on this.
    std::vector<float> out (in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = fx.process (in[i], in[i], rate, p, 120.0).left;
    return out;
}

// Samples until the backward-integrated energy falls 60 dB below the total.
int decayTime (const std::vector<float>& v)
{
    // The extra last element stays 0, so the backward sum needs no special case at the end.
    // Doubles keep the small energies of a long tail from being lost in the total.
    std::vector<double> remaining (v.size() + 1, 0.0);
    for (size_t i = v.size(); i-- > 0;)
        remaining[i] = remaining[i + 1] + (double) v[i] * v[i];
    // A power ratio of 1.0e-6 is 60 dB. The comparison is strict, so an all-zero signal gives -1
    // and not 0.
    for (size_t i = 0; i < v.size(); ++i)
        if (remaining[i] < remaining[0] * 1.0e-6)
            return (int) i;
    // Also reached for an empty signal, so a caller comparing with a positive length fails instead
    // of accepting it.
    return -1;
}
} // namespace

TEST (ReverbEffect, ImpulseArrivesAfterTheShortestCombDelay)
{
    // At 48 kHz and length 0.1 the formula below gives 57, so the floor of 64 applies; at length 1
    // it gives 570.4, truncated to 570.
    struct Case { float rate, len; int onset; };
    // Shortest comb: trunc (0.4 × len × 0.2971 × rate × 0.1), never below 64 samples.
    const Case cases[] {
        { 48000.0f, 0.1f, 64 },
        { 48000.0f, 1.0f, 570 },
        { 48000.0f, 8.0f, 4563 },
        { 96000.0f, 1.0f, 1140 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "rate " << c.rate << " len " << c.len);
        // Rings prepared at 48 kHz serve the 96 kHz row too: the delay follows the rate given to
        // process, and at length 1 it still fits.
        auto fx = preparedReverb();
        const auto p = reverbParams (0, 1.0f, c.len, 0.0f);
        const auto in = testing_support::impulse (c.onset + 10);
        std::vector<StereoSample> out;
        for (float x : in)
            out.push_back (fx->process (x, x, c.rate, p, 0.0));

        // Exact zeros are required before the onset, so a delay that is one sample short fails
        // here. The value at the onset is 0.5 × 0.25 × 0.25, the last factor being both allpasses
        // together.
        for (int i = 0; i < c.onset; ++i)
            ASSERT_EQ (out[(size_t) i].left, 0.0f) << "at " << i;
        // 0.5 into the comb, a quarter of it out of the comb sum, through both allpasses.
        EXPECT_FLOAT_EQ (out[(size_t) c.onset].left, 0.03125f);
        for (const auto& s : out)
            ASSERT_EQ (s.left, s.right);
    }
}

TEST (ReverbEffect, DecayTimeGrowsWithLength)
{
    // Constant feedback 0.93, so the tail lasts a fixed number of passes of the longest comb
    // (913 samples at length 1, 3655 at length 4). That comb holds a quarter of the energy:
    // the total is 60 dB down when it alone has fallen about 54 dB.
    const auto impulse = testing_support::impulse (450000);
    // Each length gets a fresh instance, so the first tail cannot leak into the second. The
    // impulse buffer is longer than the slower decay, about 313000 samples; a shorter one would
    // cut energy off and distort the measurement.
    const int shortTail = decayTime (run (*preparedReverb(), impulse, reverbParams (0, 1.0f, 1.0f, 0.0f)));
    const int longTail = decayTime (run (*preparedReverb(), impulse, reverbParams (0, 1.0f, 4.0f, 0.0f)));

    // The logarithms give the passes needed for 60 dB, about 95; the factor 0.9 reduces that to 54
    // dB, about 85.7 passes. At length 1 this predicts roughly 78200 samples.
    const double passes = 0.9 * std::log (0.001) / std::log (0.93);
    EXPECT_NEAR (shortTail, 913 * passes, 913 * passes * 0.05);
    EXPECT_NEAR (longTail, 3655 * passes, 3655 * passes * 0.05);
    EXPECT_NEAR ((double) longTail / shortTail, 4.0, 0.2);
}

TEST (ReverbEffect, MixZeroIsDryAndSideSignalNeverReachesTheReverb)
{
    const auto left = testing_support::noise (20000, 0.8f, 3);
    const auto right = testing_support::noise (20000, 0.8f, 4);

    // Mode 7 lies outside the three modes used elsewhere; an unknown mode must keep both
    // properties as well.
    for (int mode : { 0, 1, 2, 7 })
    {
        SCOPED_TRACE (testing::Message() << "mode " << mode);
        auto dry = preparedReverb();
        auto side = preparedReverb();
        const auto dryParams = reverbParams (mode, 0.0f, 1.5f, 0.5f);
        const auto wetParams = reverbParams (mode, 1.0f, 1.5f, 0.5f);
        for (size_t i = 0; i < left.size(); ++i)
        {
            // Compared bit for bit: at mix 0 the input has to come back without any rounding from
            // the blend, although the reverb has a non-zero length and modulation.
            const auto d = dry->process (left[i], right[i], sr, dryParams, 0.0);
            ASSERT_EQ (d.left, left[i]);
            ASSERT_EQ (d.right, right[i]);
            // Opposite channels cancel exactly in the mono sum that feeds the reverb, so a fully
            // wet output is exactly 0 and not merely small.
            const auto s = side->process (left[i], -left[i], sr, wetParams, 0.0);
            ASSERT_EQ (s.left, 0.0f);
            ASSERT_EQ (s.right, 0.0f);
        }
    }
}

TEST (ReverbEffect, UnpreparedBlendsTheMonoSumByMix)
{
    // prepare is left out on purpose. The mono average, (0.8 + 0.2) / 2 = 0.5, then stands in for
    // the wet signal, which gives 0.725 on the left and 0.275 on the right.
    ReverbEffect fx;
    const auto p = reverbParams (0, 0.25f, 1.5f, 0.2f);
    const auto out = fx.process (0.8f, 0.2f, sr, p, 0.0);
    EXPECT_FLOAT_EQ (out.left, 0.8f * 0.75f + 0.5f * 0.25f);
    EXPECT_FLOAT_EQ (out.right, 0.2f * 0.75f + 0.5f * 0.25f);
}

TEST (ReverbEffect, GateHoldsTheTailThenFades)
{
    const float mod = 0.5f;   // threshold 10^(-40 × 0.5 / 20) = 0.1
    auto in = testing_support::noise (8000, 1.0f, 7);
    in.resize (40000, 0.0f);
    // The gate is retriggered by each input sample that reaches the threshold, so the hold time
    // counts from the last such sample and not from the end of the noise.
    size_t lastLoud = 0;
    for (size_t i = 0; i < in.size(); ++i)
        if (std::abs (in[i]) >= 0.1f)
            lastLoud = i;

    // Both runs share input, length and modulation, so any difference between the outputs comes
    // from the gate.
    const auto normal = run (*preparedReverb(), in, reverbParams (0, 1.0f, 2.0f, mod));
    const auto gated = run (*preparedReverb(), in, reverbParams (1, 1.0f, 2.0f, mod));

    // Full level while the follower stays above 0.05: 9984 samples after the last loud one.
    for (size_t i = lastLoud; i <= lastLoud + 9984; ++i)
        ASSERT_EQ (gated[i], normal[i]) << "at " << i;
    for (size_t i = lastLoud + 9985; i < in.size(); i += 97)
    {
        // The follower falls by 0.9997 per sample from 1, and below 0.05 the gain is 20 times its
        // value. The gain therefore starts near 1 at sample 9985 and joins the held part without a
        // step.
        const double k = 20.0 * std::pow (0.9997, (double) (i - lastLoud));
        ASSERT_NEAR (gated[i], normal[i] * k, 1.0e-3 * std::abs (normal[i]) + 1.0e-9) << "at " << i;
    }
    // Close to the end, some 30000 samples after the last loud one, that gain is about 0.0025,
    // well under the limit of 0.01.
    EXPECT_LT (testing_support::rms (gated, in.size() - 2000), 0.01 * testing_support::rms (normal, in.size() - 2000));

    // Below 0.001 the threshold is 0, always reached: exactly the normal mode.
    const auto open = run (*preparedReverb(), in, reverbParams (1, 1.0f, 2.0f, 0.0005f));
    const auto plain = run (*preparedReverb(), in, reverbParams (0, 1.0f, 2.0f, 0.0005f));
    EXPECT_EQ (open, plain);
}

TEST (ReverbEffect, ReverseSegmentLengths)
{
    // At 48 kHz a segment is 2 × len seconds: 0.1 gives 9600. Length 0.7 would give 67200 and is
    // limited to 65536, while 0.01 would give 960 and is raised to 4800.
    struct Case { float len; int segment; };
    const Case cases[] { { 0.1f, 9600 }, { 0.3f, 28800 }, { 0.7f, 65536 }, { 8.0f, 65536 }, { 0.01f, 4800 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "len " << c.len);
        auto fx = preparedReverb();
        const auto p = reverbParams (2, 1.0f, c.len, 0.0f);
        int n = 0;
        // reverseStart leaves 0 when the first segment is complete, so the number of calls is the
        // segment length. The cap lies above the longest segment and ends the loop if the start
        // never moves.
        while (fx->schroeder.reverseStart == 0 && n < 70000)
        {
            fx->process (0.1f, 0.1f, sr, p, 0.0);
            ++n;
        }
        EXPECT_EQ (n, c.segment);
    }
}

TEST (ReverbEffect, ReversePlaysThePreviousSegmentBackwardsWithFades)
{
    const int n = 9600;   // rvLen 0.1 at 48 kHz
    const float fade = n * 0.1f;
    const auto in = testing_support::noise (3 * n, 0.5f, 11);

    // The reverse mode records the unmodulated reverb of its length.
    const auto forward = run (*preparedReverb(), in, reverbParams (0, 1.0f, 0.1f, 0.0f));
    // The modulation of 0.9 is deliberate: the result must still match the unmodulated forward
    // run.
    const auto reversed = run (*preparedReverb(), in, reverbParams (2, 1.0f, 0.1f, 0.9f));

    // Nothing has been recorded yet during the first segment, so the output is exactly silent
    // until its last sample.
    for (int i = 0; i < n - 1; ++i)
        ASSERT_EQ (reversed[(size_t) i], 0.0f);
    for (int j = 0; j < n; ++j)
    {
        // The fades take 960 samples at each end. At j = 480 the gain is 0.5 and output 10079 is
        // compared with forward sample 9119; at j = 9120 the gain is 0.5 again.
        const float e = j < fade ? j / fade : (j <= n - fade ? 1.0f : (n - j) / fade);
        ASSERT_NEAR (reversed[(size_t) (n - 1 + j)], forward[(size_t) (n - 1 - j)] * e, 1.0e-6f) << "at " << j;
    }
}

TEST (ReverbEffect, ResetSilencesEveryMode)
{
    const int n = 9600;
    // One and a half segments, so the reset falls in the middle of a recording with one finished
    // segment already waiting to be played.
    const auto noise = testing_support::noise (n * 3 / 2, 0.5f, 5);
    const std::vector<float> silence (30000, 0.0f);

    for (int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << "mode " << mode);
        auto fx = preparedReverb();
        const auto p = reverbParams (mode, 1.0f, 0.1f, 0.3f);
        run (*fx, noise, p);
        fx->reset();
        // The silence spans more than three segments, long enough for anything left in the reverse
        // ring or the combs to come out.
        EXPECT_EQ (testing_support::peak (run (*fx, silence, p)), 0.0f);
    }

    // Reverse, reset half-way into a segment: nothing plays until a new segment has been recorded.
    auto fx = preparedReverb();
    const auto p = reverbParams (2, 1.0f, 0.1f, 0.0f);
    run (*fx, noise, p);
    fx->reset();
    const auto after = run (*fx, noise, p);
    for (int i = 0; i < n - 1; ++i)
        ASSERT_EQ (after[(size_t) i], 0.0f) << "at " << i;
    EXPECT_GT (testing_support::peak (after), 0.0f);
}

TEST (ReverbEffect, NonFiniteInputDoesNotPoisonTheTail)
{
    // The last value is finite, but the sum of two such channels overflows a float to infinity, so
    // checking the inputs one by one would not be enough.
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3.0e38f };
    const auto noise = testing_support::noise (20000, 0.5f, 9);

    for (int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << "mode " << mode);
        auto fx = preparedReverb();
        const auto p = reverbParams (mode, 0.5f, 0.5f, 0.4f);
        for (float b : bad)
            fx->process (b, b, sr, p, 0.0);
        for (float x : noise)
        {
            const auto out = fx->process (x, x, sr, p, 0.0);
            ASSERT_TRUE (std::isfinite (out.left) && std::isfinite (out.right));
        }
    }
}

TEST (ReverbEffect, ProcessingDoesNotAllocate)
{
    auto fx = preparedReverb();
    const auto noise = testing_support::noise (4096, 0.5f, 2);
    // Opened after the effect and the noise have been built, since creating those allocates.
    // Parameter building, processing and the final reset are counted.
    testing_support::AllocationScope scope;
    for (int mode : { 0, 1, 2 })
    {
        const auto p = reverbParams (mode, 0.5f, 3.0f, 0.5f);
        for (float x : noise)
            fx->process (x, -x * 0.5f, sr, p, 120.0);
    }
    fx->reset();
    EXPECT_EQ (scope.count(), 0u);
}

TEST (ReverbEffect, RateSizedRingsSoundLikeTheLongestRings)
{
    // Length 8 with the full wobble reaches deepest into the combs; then the length steps
    // through its range, so that every comb delay is read across the rings' wrap.
    for (const float rate : testing_support::ringTestRates)
    {
        for (int mode : { 0, 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, mode " << mode);
            auto shortened = std::make_unique<ReverbEffect>();
            auto longest = std::make_unique<ReverbEffect>();
            // Has to be set before prepare, which chooses the ring sizes.
            longest->schroeder.fullSizeRings = true;
            shortened->prepare (rate);
            longest->prepare (rate);
            // Guards the comparison: with equal ring sizes the two instances would agree without
            // proving anything.
            ASSERT_LT (shortened->schroeder.comb[3].size(), longest->schroeder.comb[3].size());
            ASSERT_LT (shortened->schroeder.allpass[1].size(), longest->schroeder.allpass[1].size());

            const int settle = (int) rate;
            // After one second the length changes every 1000 samples in seven steps from 0.1 to 8.
            // At 48 kHz sample 48000 has step 6, length 8, and sample 49000 drops to step 0,
            // length 0.1.
            const auto at = [&] (int i)
            {
                const float len = i < settle ? 8.0f : 0.1f + 7.9f * (float) ((i / 1000) % 7) / 6.0f;
                return reverbParams (mode, 1.0f, len, 1.0f);
            };
            EXPECT_EQ (testing_support::firstDifference (*shortened, *longest, (int) (1.5f * rate), rate, at), -1);
        }
    }
}

TEST (ReverbEffect, RingsFollowThePreparedRate)
{
    // Longest comb at length 8: trunc (3.2 × 0.476 × rate × 0.1) + 20 samples of wobble.
    struct Case { float rate; int comb; };
    // Sizes are rounded up to a power of two: 44.1 kHz needs 6737 samples and 48 kHz 7331, both
    // giving 8192, while 96 kHz needs 14642 and gets 16384.
    const Case cases[] { { 44100.0f, 8192 }, { 48000.0f, 8192 }, { 96000.0f, 16384 }, { 192000.0f, 32768 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz");
        ReverbEffect fx;
        fx.prepare (c.rate);
        for (const auto& ring : fx.schroeder.comb)
            EXPECT_EQ (ring.size(), (size_t) c.comb);
        EXPECT_EQ (fx.schroeder.allpass[0].size(), 128u);
        EXPECT_EQ (fx.schroeder.allpass[1].size(), 512u);
        // Two segments of 65536 at every rate above 4096 Hz.
        EXPECT_EQ (fx.schroeder.reverseRing.size(), 131072u);
    }

    // A rate needing the same lengths keeps the rings and what they hold.
    auto fx = preparedReverb();
    run (*fx, testing_support::noise (4000, 0.5f, 3), reverbParams (0, 1.0f, 1.0f, 0.0f));
    // The address shows whether the ring was reallocated, and the peak whether it was cleared;
    // prepare must do neither when going from 48 to 44.1 kHz.
    const auto* before = fx->schroeder.comb[0].data();
    const auto held = testing_support::peak (fx->schroeder.comb[0]);
    fx->prepare (44100.0f);
    EXPECT_EQ (fx->schroeder.comb[0].data(), before);
    EXPECT_EQ (testing_support::peak (fx->schroeder.comb[0]), held);

    // One needing other lengths reallocates them, cleared, and gives back the old memory.
    fx->prepare (96000.0f);
    EXPECT_EQ (fx->schroeder.comb[0].capacity(), 16384u);
    EXPECT_EQ (testing_support::peak (fx->schroeder.comb[0]), 0.0f);
    // The position must restart together with the cleared ring.
    EXPECT_EQ (fx->schroeder.combPos[0], 0);
    // The rate is passed explicitly, as run would otherwise process at 48 kHz.
    const auto out = run (*fx, testing_support::noise (2000, 0.5f, 3), reverbParams (0, 1.0f, 1.0f, 0.0f), 96000.0f);
    EXPECT_GT (testing_support::peak (out), 0.0f);
}
