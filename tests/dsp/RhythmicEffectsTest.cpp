/*
 * Runs the stutter and panner effects sample by sample and compares their output and some internal
 * state with values worked out by hand. Two builders fill the parameter structs, while sample rate
 * and tempo go in with each process call. Where replay is tested the order matters: the engine is
 * prepared, one whole slice is recorded, and the pattern gate and edge fades are read from the
 * slice after it. The panner is used straight after construction and carries its phase from call
 * to call.
 */
#include <gtest/gtest.h>

#include <bitset>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/PannerEffect.h"
#include "dsp/StutterEffect.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

namespace
{
constexpr float sr = 48000.0f;

// Patterns count from zero: 0 to 14 select the fixed step tables and 15 the random mask. A mix of
// 10 yields only the replayed slice, 0 only the input. At rate 10 a synced slice is 1/8 beat, a
// free one 1/240 minute.
StuParams stutterParams (int pattern, float rate, float mix, bool sync)
{
    StuParams p;
    p.stuPattern = pattern;
    p.stuRate = rate;
    p.stuMix = mix;
    p.stuSync = sync;
    return p;
}

std::unique_ptr<StutterEngine> preparedStutter()
{
    auto e = std::make_unique<StutterEngine>();
    e->prepare();
    return e;
}

// Four floats stand in a row, so swapped arguments still compile: the order is rate, depth,
// spread, mix.
FxParams pannerParams (float rate, float depth, float spread, float mix, int shape, bool sync)
{
    FxParams p;
    p.type = fxPanner;
    p.panRate = rate;
    p.panDepth = depth;
    p.panSpread = spread;
    p.panMix = mix;
    p.panShape = shape;
    p.panSync = sync;
    return p;
}
} // namespace

TEST (StutterEffect, SliceLengthsFreeAndSynced)
{
    // The free rows fit 40 + 20 * rate slices per minute: rate 5 gives 140, so 48000 * 60 / 140 =
    // 20571.4 samples. A tempo of 0 expects this same length even with sync on.
    struct Case { bool sync; float rate; double bpm; float sampleRate; float slice; };
    const Case cases[] {
        { true, 0.0f, 120.0, 48000.0f, 65535.0f },          // 4 beats = 96000, limited
        { true, 10.0f, 120.0, 48000.0f, 3000.0f },          // 1/8 beat
        { true, 5.0f, 120.0, 48000.0f, 12000.0f },          // half a beat
        { true, 2.0f, 120.0, 44100.0f, 44100.0f },          // two beats
        { true, 5.0f, 0.0, 48000.0f, 48000.0f * 60.0f / 140.0f },   // no tempo: free
        { false, 0.0f, 120.0, 48000.0f, 65535.0f },         // 40 per minute = 72000, limited
        { false, 10.0f, 120.0, 48000.0f, 12000.0f },        // 240 per minute
        { false, 5.0f, 120.0, 48000.0f, 48000.0f * 60.0f / 140.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "sync " << c.sync << " rate " << c.rate << " bpm " << c.bpm);
        auto e = preparedStutter();
        const auto p = stutterParams (0, c.rate, 10.0f, c.sync);
        // This call is sample 0 of the timing below, which is why the loop counts from 1.
        e->process (0.0f, c.sampleRate, p, c.bpm);
        EXPECT_FLOAT_EQ (e->sliceLength, c.slice);

        // A new slice starts every ceil (T) samples.
        std::vector<int> starts;
        int last = e->sliceStart;
        // The longest slice is 65535 samples, so its third restart comes at 196605, just inside
        // the bound of 196608.
        for (int i = 1; i < 3 * 65536 && starts.size() < 3; ++i)
        {
            e->process (0.0f, c.sampleRate, p, c.bpm);
            if (e->sliceStart != last)
            {
                starts.push_back (i);
                last = e->sliceStart;
            }
        }
        ASSERT_EQ (starts.size(), 3u);
        // A length of 20571.4 gives a period of 20572. Comparing a later pair of starts as well
        // shows that the fraction is not carried over into a shorter slice.
        const int period = (int) std::ceil (c.slice);
        EXPECT_EQ (starts[0], period);
        EXPECT_EQ (starts[2] - starts[1], period);
    }
}

TEST (StutterEffect, EveryPatternGatesItsSteps)
{
    // One row per pattern index, one column per eighth of the slice; 1 means the step is heard.
    const int patterns[15][8] {
        { 1, 1, 0, 0, 1, 1, 0, 0 }, { 1, 0, 1, 0, 1, 0, 1, 0 }, { 0, 1, 0, 1, 0, 1, 0, 1 },
        { 1, 1, 1, 1, 0, 0, 0, 0 }, { 0, 0, 0, 0, 1, 1, 1, 1 }, { 1, 1, 0, 1, 1, 0, 1, 0 },
        { 1, 0, 0, 0, 0, 0, 0, 0 }, { 1, 0, 1, 0, 0, 1, 0, 1 }, { 1, 1, 1, 0, 1, 1, 1, 0 },
        { 1, 0, 0, 1, 0, 0, 1, 0 }, { 1, 0, 1, 1, 0, 1, 0, 1 }, { 1, 1, 0, 1, 0, 1, 1, 0 },
        { 1, 0, 1, 0, 1, 1, 0, 0 }, { 0, 1, 1, 0, 1, 0, 1, 1 }, { 1, 1, 0, 0, 1, 0, 0, 1 },
    };
    const int slice = 24000;   // one beat at 120 BPM
    const int step = slice / 8;

    for (int q = 0; q < 15; ++q)
    {
        SCOPED_TRACE (testing::Message() << "pattern " << q);
        auto e = preparedStutter();
        const auto p = stutterParams (q, 4.0f, 10.0f, true);
        // The input is a constant 1, so each output sample of the replay reads directly as the
        // gate's gain.
        std::vector<float> out (2 * slice);
        for (auto& o : out)
            o = e->process (1.0f, sr, p, 120.0);

        // Second slice replays the first; two thirds into each step the 4 ms gate has settled.
        for (int k = 0; k < 8; ++k)
        {
            // Position u of a slice comes out at index u - 1, hence the final - 1. For step 0 this
            // reads index 25999, 2000 samples after the step began, against a gate time of 192
            // samples.
            const float y = out[(size_t) (slice + k * step + 2 * step / 3 - 1)];
            if (patterns[q][k] != 0)
                EXPECT_NEAR (y, 1.0f, 1.0e-3f) << "step " << k;
            else
                EXPECT_EQ (y, 0.0f) << "step " << k;
        }
    }
}

TEST (StutterEffect, SliceEdgesFadeOverFourMilliseconds)
{
    // Pattern 11 (index 10) is on at both ends, so the gate stays open across the boundary.
    auto e = preparedStutter();
    const auto p = stutterParams (10, 4.0f, 10.0f, true);
    const int slice = 24000;
    // 0.004 * 48000 gives 192 samples.
    const float fade = 0.004f * sr;
    std::vector<float> out (2 * slice);
    for (auto& o : out)
        o = e->process (1.0f, sr, p, 120.0);

    // The ramp is linear and the same at both edges: u = 99 expects 99 / 192 = 0.516 at index
    // 24098, going up, and at 47900, going down to the boundary.
    for (int u = 1; u < (int) fade; u += 7)
    {
        EXPECT_NEAR (out[(size_t) (slice + u - 1)], u / fade, 1.0e-3f) << "start " << u;
        EXPECT_NEAR (out[(size_t) (2 * slice - u - 1)], u / fade, 1.0e-3f) << "end " << u;
    }
}

TEST (StutterEffect, RandomPatternPublishesItsMaskAndBothChannelsAgree)
{
    auto fx = std::make_unique<StutterEffect>();
    fx->prepare (sr);
    FxParams p;
    p.type = fxStutter;
    p.stu = stutterParams (15, 4.0f, 10.0f, true);
    const int slice = 24000;
    const int step = slice / 8;

    // 170 is binary 10101010 and bit k stands for step k, so after prepare the odd steps are on.
    EXPECT_EQ (fx->stutterL.randomMask.load(), 170);
    unsigned previous = fx->stutterL.randomMask.load();
    int onSteps = 0, offSteps = 0, maskChanges = 0;

    for (int i = 0; i < 8 * slice; ++i)
    {
        const auto out = fx->process (1.0f, 1.0f, sr, p, 120.0);
        ASSERT_EQ (out.left, out.right);

        const unsigned mask = fx->stutterL.randomMask.load (std::memory_order_relaxed);
        ASSERT_EQ (mask, (unsigned) fx->stutterR.randomMask.load());
        const int u = (i + 1) % slice;
        const int k = u / step;
        // XOR leaves the bits that differ from the previous sample, and the current step's own bit
        // is then masked out. A change to a step that is not playing would leave a non-zero
        // result.
        ASSERT_EQ ((mask ^ previous) & ~(1u << k), 0u) << "only the current step's bit may change, at " << i;
        maskChanges += mask != previous ? 1 : 0;
        previous = mask;

        // The first slice is still being recorded, so gains are checked from the second one on,
        // once per step: 7 slices of 8 steps make 56 checks.
        if (i >= slice && u % step == 2 * step / 3)
        {
            const bool on = ((mask >> k) & 1u) != 0;
            if (on)
                EXPECT_NEAR (out.left, 1.0f, 1.0e-3f) << "at " << i;
            else
                EXPECT_EQ (out.left, 0.0f) << "at " << i;
            (on ? onSteps : offSteps) += 1;
        }
    }
    // Without these counts the test would also pass with a mask that never changes or with steps
    // that are all on or all off.
    EXPECT_GT (onSteps, 0);
    EXPECT_GT (offSteps, 0);
    EXPECT_GT (maskChanges, 0);
}

TEST (StutterEffect, MixZeroIsDryWhileRecording)
{
    // The dry pass must equal the input bit for bit while the engine still records it; the second
    // pass shows that it did.
    auto e = preparedStutter();
    const int slice = 24000;
    const auto in = testing_support::sine (440.0f, sr, slice, 0.7f);

    // Pattern 4 (index 3): first half of the slice on.
    for (int i = 0; i < slice; ++i)
        ASSERT_EQ (e->process (in[(size_t) i], sr, stutterParams (3, 4.0f, 0.0f, true), 120.0), in[(size_t) i]);

    // Silence goes in at full mix, so whatever is heard here can only come from the recording.
    std::vector<float> out (slice);
    for (auto& o : out)
        o = e->process (0.0f, sr, stutterParams (3, 4.0f, 10.0f, true), 120.0);
    // The window stays clear of the fade at the slice start and ends 400 samples before the gate
    // closes at 12000. Output index u - 1 pairs with input index u, as replay position runs one
    // ahead of the index.
    for (int u = 2000; u < 12000 - 400; u += 101)
        EXPECT_NEAR (out[(size_t) (u - 1)], in[(size_t) u], 1.0e-3f) << "at " << u;
}

TEST (StutterEffect, ResetSilencesAndNonFiniteInputIsNotReplayed)
{
    auto fx = std::make_unique<StutterEffect>();
    fx->prepare (sr);
    FxParams p;
    p.type = fxStutter;
    p.stu = stutterParams (1, 10.0f, 10.0f, true);   // 3000-sample slices

    // 10000 samples span more than three slices, so there is recorded noise to replay when reset
    // is called.
    const auto noise = testing_support::noise (10000, 0.5f, 3);
    for (float x : noise)
        fx->process (x, x, sr, p, 120.0);
    fx->reset();
    for (int i = 0; i < 20000; ++i)
    {
        const auto out = fx->process (0.0f, 0.0f, sr, p, 120.0);
        ASSERT_EQ (out.left, 0.0f);
        ASSERT_EQ (out.right, 0.0f);
    }

    // Half mix lets both the input and the replay reach the output, so a stored NaN or infinity
    // would show up.
    p.stu.stuMix = 5.0f;
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    for (int i = 0; i < 10; ++i)
        fx->process (bad[i % 2], bad[i % 2], sr, p, 120.0);
    // The output during the bad samples is not checked. What counts is that the finite input after
    // them, over more than three slices, never brings one back from the recording.
    for (float x : noise)
    {
        const auto out = fx->process (x, x, sr, p, 120.0);
        ASSERT_TRUE (std::isfinite (out.left) && std::isfinite (out.right));
    }
}

TEST (StutterEffect, UnpreparedPassesThrough)
{
    // prepare is left out on purpose: even at full mix the input must come back exactly.
    StutterEffect fx;
    FxParams p;
    p.stu = stutterParams (0, 5.0f, 10.0f, false);
    const auto out = fx.process (0.3f, -0.6f, sr, p, 120.0);
    EXPECT_EQ (out.left, 0.3f);
    EXPECT_EQ (out.right, -0.6f);
}

// Counted over whole cycles, the slowest and fastest free and synced rates hold within 0.1 %.
TEST (PannerEffect, RatesFreeAndSynced)
{
    // The synced rows follow 2^((rate - 5) / 2) cycles per beat, so rate 7 at 120 BPM gives 2 * 2
    // = 4 Hz. The free rows fit 0.02 + 2 * rate^2, which is 50.02 Hz at rate 5.
    struct Case { bool sync; float rate; double bpm; float sampleRate; double hz; };
    const Case cases[] {
        { true, 5.0f, 120.0, sr, 2.0 },     // one cycle per beat
        { true, 7.0f, 120.0, sr, 4.0 },
        { true, 0.0f, 90.0, sr, 1.5 / std::pow (2.0, 2.5) },
        { true, 10.0f, 120.0, sr, 2.0 / std::pow (2.0, -2.5) },
        { true, 5.0f, 0.0, sr, 50.02 },     // no tempo: free
        { false, 10.0f, 120.0, 44100.0f, 200.02 },
        { false, 0.0f, 120.0, sr, 0.02 },   // the slowest
        { false, 0.0f, 120.0, 192000.0f, 0.02 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "sync " << c.sync << " rate " << c.rate << " bpm " << c.bpm << " at " << c.sampleRate);
        PannerEffect fx;
        const auto p = pannerParams (c.rate, 5.0f, 5.0f, 5.0f, 0, c.sync);
        // Runs for at least one second and at least 1.25 cycles, so the slowest rate also wraps
        // once: 0.02 Hz takes 62.5 s, or 3 million samples at 48 kHz.
        const auto n = (long) (c.sampleRate * std::max (1.0, 1.25 / c.hz));
        long wraps = 0;
        for (long i = 0; i < n; ++i)
        {
            const double before = fx.panPhase;
            fx.process (0.5f, 0.5f, c.sampleRate, p, c.bpm);
            // A phase lower than before the call means a wrap, which holds as long as one sample
            // advances by less than a full cycle.
            wraps += fx.panPhase < before ? 1 : 0;
        }
        // The remaining phase in radians adds the unfinished part of a cycle: one wrap and a phase
        // of pi / 2 make 1.25. The sum relies on the phase starting at 0.
        const double cycles = (double) wraps + fx.panPhase / 6.283185307179586;
        EXPECT_NEAR (cycles / ((double) n / c.sampleRate), c.hz, c.hz * 1.0e-3);
    }
}

TEST (PannerEffect, CentreGainIsConstantPower)
{
    // 0.7071 is cos (pi / 4), the equal-power gain at the centre. Half mix averages it with the
    // dry gain of 1, giving 0.8536.
    struct Case { float mix; float gain; };
    const Case cases[] { { 10.0f, 0.70710677f }, { 5.0f, 0.5f + 0.5f * 0.70710677f }, { 0.0f, 1.0f } };

    for (const auto& c : cases)
    {
        PannerEffect fx;
        // Zero depth holds the pan at the centre although the rate and shape keep running.
        const auto p = pannerParams (7.0f, 0.0f, 10.0f, c.mix, 2, false);
        for (int i = 0; i < 1000; ++i)
        {
            const auto out = fx.process (0.8f, -0.4f, sr, p, 0.0);
            ASSERT_NEAR (out.left, 0.8f * c.gain, 1.0e-5f);
            ASSERT_NEAR (out.right, -0.4f * c.gain, 1.0e-5f);
        }
    }
}

TEST (PannerEffect, SpreadOrMixZeroReturnTheInputExactly)
{
    const auto left = testing_support::noise (5000, 1.0f, 21);
    const auto right = testing_support::noise (5000, 1.0f, 22);

    for (int shape = 0; shape < 6; ++shape)
    {
        SCOPED_TRACE (testing::Message() << "shape " << shape);
        // Each setting has its own instance, because process advances the state it is called on.
        PannerEffect noSpread, noMix;
        const auto p0 = pannerParams (9.0f, 10.0f, 0.0f, 1.7f, shape, false);
        const auto p1 = pannerParams (9.0f, 10.0f, 8.0f, 0.0f, shape, false);
        for (size_t i = 0; i < left.size(); ++i)
        {
            const auto a = noSpread.process (left[i], right[i], sr, p0, 0.0);
            const auto b = noMix.process (left[i], right[i], sr, p1, 0.0);
            ASSERT_EQ (a.left, left[i]);
            ASSERT_EQ (a.right, right[i]);
            ASSERT_EQ (b.left, left[i]);
            ASSERT_EQ (b.right, right[i]);
        }
    }
}

TEST (PannerEffect, RandomShapeKeepsMovingAfterTheRateSpeedsUp)
{
    PannerEffect fx;
    // At 0.02 Hz the random period is 2.4 million samples; run well into it.
    const auto slow = pannerParams (0.0f, 10.0f, 10.0f, 10.0f, 3, false);
    for (int i = 0; i < 100000; ++i)
        fx.process (1.0f, 1.0f, sr, slow, 0.0);

    // At 200 Hz a new target is due every 239 samples, the counter already being beyond that.
    const auto fast = pannerParams (10.0f, 10.0f, 10.0f, 10.0f, 3, false);
    std::vector<float> out (48000);
    for (auto& o : out)
        o = fx.process (1.0f, 1.0f, sr, fast, 0.0).left;

    // The first half second is left out so that the jump from the slow to the fast rate cannot
    // count as movement. The rest covers about 100 random targets.
    const std::vector<float> late (out.begin() + 24000, out.end());
    float lo = 1.0f, hi = 0.0f;
    for (float v : late)
    {
        lo = std::min (lo, v);
        hi = std::max (hi, v);
    }
    EXPECT_GT (hi - lo, 0.05f);
}

TEST (RhythmicEffects, ProcessingDoesNotAllocate)
{
    auto stutter = std::make_unique<StutterEffect>();
    stutter->prepare (sr);
    PannerEffect panner;
    const auto noise = testing_support::noise (8192, 0.5f, 6);

    // Counting starts only after both effects and the noise buffer exist, so their own allocations
    // stay out of it.
    testing_support::AllocationScope scope;
    for (int q : { 0, 6, 15 })
    {
        FxParams p;
        p.stu = stutterParams (q, 9.0f, 7.0f, true);
        for (float x : noise)
            stutter->process (x, -x, sr, p, 120.0);
    }
    for (int shape = 0; shape < 6; ++shape)
    {
        const auto p = pannerParams (6.0f, 7.0f, 8.0f, 9.0f, shape, shape % 2 == 0);
        for (float x : noise)
            panner.process (x, -x, sr, p, 120.0);
    }
    // Reset runs inside the counted scope too, so it must not allocate either.
    stutter->reset();
    EXPECT_EQ (scope.count(), 0u);
}
