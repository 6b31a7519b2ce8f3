/*
 * Checks two delay effects sample by sample against expected delays, levels, loop speeds and ring
 * sizes. Two builders fill an FxParams, and run and feedSilence push samples through process with
 * it. The tests then compare the output, or the state reachable through engine, such as time,
 * loopPos and the rings. An effect keeps its state from call to call, so the order matters:
 * prepare, let the effect settle, then measure. A loop is captured on the first sample whose
 * parameters set dlyLoop, and the knob at that moment fixes its length. The last tests treat both
 * effects together: unprepared use, non-finite values, allocation and ring length.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/DelayEffect.h"
#include "dsp/SampleDelayEffect.h"
#include "support/AllocationCounter.h"
#include "support/RingComparison.h"
#include "support/Signals.h"

namespace
{
// At this rate 1 ms is exactly 48 samples, so the delays below fall on whole samples and can be
// compared without interpolation error.
constexpr float sr = 48000.0f;

// Here mix runs from 0 to 1, where 1 gives the delayed signal alone. The time knob runs from 0 to
// 10.
FxParams delayParams (float time, float feedback, float mix, bool loop = false)
{
    FxParams p;
    p.type = fxDelay;
    p.dlyTime = time;
    p.dlyFb = feedback;
    // Without modulation the read distance stays fixed and echoes land on exact samples. Tests
    // that need modulation set dlyMod on the returned copy.
    p.dlyMod = 0.0f;
    p.dlyMix = mix;
    p.dlyLoop = loop;
    return p;
}

// Unlike dlyMix, sdelayMix runs from 0 to 10, and 10 gives the delayed signal alone. A knob at 0
// means no delay at all, not the 1 ms minimum of the other effect.
FxParams sampleDelayParams (float left, float right, float mix)
{
    FxParams p;
    p.type = fxSampleDelay;
    p.sdelayL = left;
    p.sdelayR = right;
    p.sdelayMix = mix;
    return p;
}

// Runs a mono signal through both channels and returns the left output.
template <typename Effect>
std::vector<float> run (Effect& fx, const std::vector<float>& in, const FxParams& p, float rate = sr)
{
    std::vector<float> out (in.size());
    // The effect is neither prepared nor reset here, so successive runs on one object form one
    // continuous stream. The tests rely on that to record with one set of parameters and listen
    // with another.
    for (size_t n = 0; n < in.size(); ++n)
        out[n] = fx.process (in[n], in[n], rate, p, 120.0).left;
    return out;
}

// Advances the effect without keeping its output, to let a delay time settle, to move the write
// position, or to switch the loop on with a single sample.
template <typename Effect>
void feedSilence (Effect& fx, int samples, const FxParams& p, float rate = sr)
{
    for (int n = 0; n < samples; ++n)
        fx.process (0.0f, 0.0f, rate, p, 120.0);
}

// Distance the loop read position moved, across its wrap.
double loopStep (const DelayEngine& e, double before)
{
    double step = e.loopPos - before;
    // A large backward jump can only be the wrap. With a loop of 24600, going from 24599.5 to 0.5
    // gives -24599, and adding the length restores the true step of 1. This holds while a real
    // step is shorter than half the loop.
    if (step < -0.5 * e.loopLen)
        step += e.loopLen;
    return step;
}

// Centres of the separate bursts in a signal, weighted by magnitude.
std::vector<double> burstCentres (const std::vector<float>& v, float threshold)
{
    std::vector<double> centres;
    double weight = 0.0, moment = 0.0;
    int quiet = 0;
    for (size_t n = 0; n < v.size(); ++n)
    {
        const double a = std::abs (v[n]);
        if (a > threshold)
        {
            weight += a;
            moment += a * (double) n;
            // Any loud sample restarts the count, so short dips inside a burst do not split it.
            quiet = 0;
        }
        else if (weight > 0.0 && ++quiet > 64)
        {
            // A burst closes after 65 quiet samples in a row. The weight test keeps leading
            // silence from producing a centre. Dividing the moment by the weight gives a
            // fractional index, which is needed when a loop plays between samples.
            centres.push_back (moment / weight);
            weight = moment = 0.0;
        }
    }
    // A burst still open at the end of the signal is counted too, even if it is cut short there.
    if (weight > 0.0)
        centres.push_back (moment / weight);
    return centres;
}
} // namespace

//==============================================================================
TEST (DelayEffect, EchoTimeFollowsTheKnob)
{
    // The counts follow 1 + 102.3 * knob milliseconds: knob 5 is 512.5 ms, times 48 gives 24600.
    // At 192 kHz knob 10 would ask for 196608 samples, so the delay stops at 131071, one less than
    // the 131072 slots of the ring.
    const struct { float rate, knob; int samples; } cases[] = {
        { 48000.0f, 0.0f, 48 },         // 1 ms
        { 48000.0f, 5.0f, 24600 },
        { 48000.0f, 10.0f, 49152 },     // 1024 ms
        { 192000.0f, 10.0f, 131071 },   // cut to the ring
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, knob " << c.knob);
        DelayEffect fx;
        fx.prepare (c.rate);
        const auto p = delayParams (c.knob, 0.0f, 1.0f);
        feedSilence (fx, 20000, p, c.rate);

        const auto out = run (fx, testing_support::impulse (c.samples + 20), p, c.rate);
        EXPECT_EQ (out[(size_t) c.samples], 1.0f);
        EXPECT_EQ (out[(size_t) c.samples - 1], 0.0f);
        EXPECT_EQ (out[(size_t) c.samples + 1], 0.0f);
        // One sample of 1 among N zeros has an RMS of sqrt (1 / N), so this also rules out stray
        // output away from the three samples checked above.
        EXPECT_FLOAT_EQ ((float) testing_support::rms (out), (float) std::sqrt (1.0 / out.size()));
    }
}

TEST (DelayEffect, FeedbackIsLimitedAndLowPassed)
{
    // dlyTime 0: 48-sample rounds. The low-pass has unity gain at DC, so each
    // round holds the feedback gain times the previous round's sum.
    const struct { float feedback; double total; float secondRoundPeak; } cases[] = {
        { 1.0f, 1.0 / (1.0 - 0.98), 0.98f * 0.15f },         // never 1
        { 0.5f, 2.0, 0.5f * 0.15f },
        { 0.0005f, 1.0 / (1.0 - 0.0005), 0.0005f },          // too little to filter
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.feedback);
        DelayEffect fx;
        fx.prepare (sr);
        const auto p = delayParams (0.0f, c.feedback, 1.0f);
        feedSilence (fx, 20000, p);

        // 60000 samples hold 1250 rounds of 48. Even at a gain of 0.98 the level has then fallen
        // to about 1e-11, so the sum is complete and the last sample is practically zero.
        const auto out = run (fx, testing_support::impulse (60000), p);
        double total = 0.0;
        for (float s : out)
            total += s;
        EXPECT_NEAR (total, c.total, 1.0e-3 * c.total);
        // The first echo is at 48 and has not been through the feedback path yet; index 96 is the
        // first sample that has passed it once.
        EXPECT_NEAR (out[96], c.secondRoundPeak, 1.0e-6f);
        EXPECT_LT (std::abs (out.back()), 1.0e-6f);
    }
}

TEST (DelayEffect, MixZeroPassesTheDrySignalAndKeepsRecording)
{
    DelayEffect fx;
    fx.prepare (sr);
    const auto dry = delayParams (0.0f, 0.6f, 0.0f);
    feedSilence (fx, 20000, dry);

    const auto in = testing_support::noise (4000, 0.8f);
    // Exact equality: at mix 0 the input must come through bit for bit, not merely scaled by a
    // gain close to 1.
    EXPECT_EQ (run (fx, in, dry), in);

    // What was recorded while dry comes back as soon as the mix opens.
    const auto wet = run (fx, std::vector<float> (2000, 0.0f), delayParams (0.0f, 0.6f, 1.0f));
    EXPECT_GT (testing_support::rms (wet), 0.05);
}

// Each speed is the knob at capture divided by the current knob, held between 0.05 and 8. It is
// not the ratio of the times: from 5 to 2.5 that would be 512.5 / 256.75, about 1.996, and would
// miss the 1e-9 tolerance.
TEST (DelayEffect, LoopSpeedFollowsTheTimeKnob)
{
    const struct { float startKnob, knob; double speed; } cases[] = {
        { 5.0f, 5.0f, 1.0 },
        { 5.0f, 2.5f, 2.0 },    // halving the time: an octave up
        { 5.0f, 10.0f, 0.5 },
        { 5.0f, 0.0f, 8.0 },    // limited
        { 0.0f, 10.0f, 0.05 },  // limited
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.startKnob << " -> " << c.knob);
        DelayEffect fx;
        fx.prepare (sr);
        feedSilence (fx, 1000, delayParams (c.startKnob, 0.0f, 1.0f));
        // This single sample captures the loop while the knob is still at its starting value.
        // Moving the knob in the same call would change the reference that the speed is measured
        // against.
        feedSilence (fx, 1, delayParams (c.startKnob, 0.0f, 1.0f, true));

        const auto p = delayParams (c.knob, 0.0f, 1.0f, true);
        for (int n = 0; n < 100; ++n)
        {
            const double before = fx.engine.loopPos;
            fx.process (0.0f, 0.0f, sr, p, 120.0);
            ASSERT_NEAR (loopStep (fx.engine, before), c.speed, 1.0e-9);
        }
    }
}

TEST (DelayEffect, LoopReplaysTheLastDelayLengthAtItsSpeed)
{
    // dlyTime 5 records a 24600-sample loop; a short burst 14600 samples into it.
    const int loopLength = 24600, burstAt = 20000, loopOnAt = 30000, intoLoop = burstAt - (loopOnAt - loopLength);
    std::vector<float> input ((size_t) loopOnAt, 0.0f);
    for (int k = -8; k <= 8; ++k)
        input[(size_t) (burstAt + k)] = 1.0f - (float) std::abs (k) / 9.0f;

    const struct { float knob; double speed; } cases[] = { { 5.0f, 1.0 }, { 2.5f, 2.0 }, { 10.0f, 0.5 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        DelayEffect fx;
        fx.prepare (sr);
        run (fx, input, delayParams (5.0f, 0.0f, 1.0f));

        std::vector<float> out;
        // The loop has to start at knob 5 to be 24600 samples long; only then may the knob move to
        // change its speed.
        out.push_back (fx.process (0.0f, 0.0f, sr, delayParams (5.0f, 0.0f, 1.0f, true), 120.0).left);
        // Two and a half passes contain two bursts: at speed 1 they are at 14599 and 39199, and a
        // third would come at 63799, after the end of the 61500 samples.
        const auto more = run (fx, std::vector<float> ((size_t) (2.5 * loopLength / c.speed), 0.0f),
                               delayParams (c.knob, 0.0f, 1.0f, true));
        out.insert (out.end(), more.begin(), more.end());

        const auto centres = burstCentres (out, 0.01f);
        ASSERT_GE (centres.size(), 2u);
        // Output sample 0 already plays position 1, hence the -1. At speed 2 the burst centre is
        // expected at 14599 / 2 = 7299.5 and the next one 12300 samples later.
        EXPECT_NEAR (centres[0], (intoLoop - 1) / c.speed, 0.5);
        EXPECT_NEAR (centres[1] - centres[0], loopLength / c.speed, 0.5);
    }
}

TEST (DelayEffect, EachLoopPassFadesInAndOutOver4ms)
{
    DelayEffect fx;
    fx.prepare (sr);
    run (fx, std::vector<float> (30000, 1.0f), delayParams (5.0f, 0.0f, 1.0f));
    const auto out = run (fx, std::vector<float> (30000, 1.0f), delayParams (5.0f, 0.0f, 1.0f, true));

    // Sample n of the loop plays position n + 1 of 24600; the fades are 192 samples long.
    const struct { int n; float level; } cases[] = {
        { 0, 1.0f / 192.0f }, { 95, 0.5f }, { 191, 1.0f }, { 12000, 1.0f },
        { 24600 - 97, 0.5f }, { 24599, 0.0f }, { 24600 + 95, 0.5f }, { 24600 + 400, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (out[(size_t) c.n], c.level, 1.0e-5f) << "n = " << c.n;
}

// Guards the precision of the loop position. Single precision steps by 1/128 just below 131072, so
// adding 0.05 there would really add 6/128 = 0.046875 and play about 112 cents flat.
TEST (DelayEffect, SlowLoopHighInTheRingKeepsItsPitch)
{
    // A loop ending near the top of the ring, played at the slowest speed.
    DelayEffect fx;
    fx.prepare (sr);
    feedSilence (fx, 131000, delayParams (0.1f, 0.0f, 1.0f));
    feedSilence (fx, 1, delayParams (0.1f, 0.0f, 1.0f, true));
    // Confirms that the loop sits where the numbers are large. The rings hold 65536 slots at this
    // rate, so loopStart is a running position and not a slot index.
    ASSERT_GT (fx.engine.loopStart, 130000.0);

    const auto p = delayParams (10.0f, 0.0f, 1.0f, true);
    double travelled = 0.0;
    const int samples = 20000;
    for (int n = 0; n < samples; ++n)
    {
        const double before = fx.engine.loopPos;
        fx.process (0.0f, 0.0f, sr, p, 120.0);
        // 20000 samples at 0.05 travel about 1000 positions in a loop of about 539, so the path
        // crosses the wrap, and loopStep has to undo it before the steps are summed.
        travelled += loopStep (fx.engine, before);
    }

    const double cents = 1200.0 * std::log2 (travelled / samples / 0.05);
    EXPECT_LT (std::abs (cents), 1.0);
}

TEST (DelayEffect, LoopOffResumesEchoesAtTheSameTime)
{
    DelayEffect fx;
    fx.prepare (sr);
    feedSilence (fx, 20000, delayParams (0.0f, 0.0f, 1.0f));
    feedSilence (fx, 5000, delayParams (3.0f, 0.0f, 1.0f, true));
    // The knob at 3 changes only the loop speed while looping. The echo time keeps its value from
    // before the loop, 48 samples, so switching off at knob 0 gives an exact echo at once.
    EXPECT_DOUBLE_EQ (fx.engine.time, 48.0);

    const auto out = run (fx, testing_support::impulse (100), delayParams (0.0f, 0.0f, 1.0f));
    EXPECT_EQ (out[48], 1.0f);
}

TEST (DelayEffect, ResetStopsTheTailAndClearsTheFeedbackFilter)
{
    DelayEffect fx;
    fx.prepare (sr);
    // High feedback leaves a long tail and a charged filter, so state that survives reset would
    // show in the checks below.
    run (fx, testing_support::noise (20000, 0.9f), delayParams (0.0f, 0.95f, 0.5f));
    fx.reset();

    EXPECT_EQ (fx.engine.lowpassL, 0.0f);
    EXPECT_EQ (fx.engine.lowpassR, 0.0f);
    EXPECT_EQ (fx.engine.time, 0.0);
    EXPECT_EQ (fx.engine.write, 0);

    // With full mix and silent input, only old ring contents or filter state could reach the
    // output.
    const auto out = run (fx, std::vector<float> (20000, 0.0f), delayParams (0.0f, 0.95f, 1.0f));
    EXPECT_EQ (testing_support::peak (out), 0.0f);

    // A running loop ends too.
    feedSilence (fx, 10, delayParams (0.0f, 0.0f, 1.0f, true));
    fx.reset();
    EXPECT_FALSE (fx.engine.looping);
}

//==============================================================================
TEST (SampleDelayEffect, SettlesOnTheExactDelayAtAnySampleRate)
{
    // Knob 10 is 250 ms: 11025 samples at 44.1 kHz. At 96 kHz that would be 24000, which is cut to
    // 22049, one less than the 22050 slots of the ring.
    const struct { float rate, knob; int samples; } cases[] = {
        { 44100.0f, 10.0f, 11025 },
        { 48000.0f, 10.0f, 12000 },
        { 96000.0f, 5.0f, 12000 },
        { 192000.0f, 2.5f, 12000 },
        { 96000.0f, 10.0f, 22049 },   // cut to the ring
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, knob " << c.knob);
        SampleDelayEffect fx;
        fx.prepare (c.rate);
        const auto p = sampleDelayParams (c.knob, 0.0f, 10.0f);
        // The delay glides to its target. It has to arrive exactly, because a fractional distance
        // would spread the impulse over neighbouring samples and fail the zero checks.
        feedSilence (fx, 200000, p, c.rate);

        std::vector<float> left, right;
        for (int n = 0; n < c.samples + 20; ++n)
        {
            const float x = n == 0 ? 1.0f : 0.0f;
            const auto y = fx.process (x, x, c.rate, p, 120.0);
            left.push_back (y.left);
            right.push_back (y.right);
        }

        EXPECT_EQ (left[(size_t) c.samples], 1.0f);
        EXPECT_EQ (testing_support::peak (std::vector<float> (left.begin(), left.begin() + c.samples)), 0.0f);
        EXPECT_EQ (testing_support::peak (std::vector<float> (left.begin() + c.samples + 1, left.end())), 0.0f);
        // The right knob is 0, so the impulse leaves that channel at once. This also shows that
        // the two channels have separate delays.
        EXPECT_EQ (right[0], 1.0f);
        EXPECT_EQ (testing_support::peak (std::vector<float> (right.begin() + 1, right.end())), 0.0f);
    }
}

TEST (SampleDelayEffect, WithoutDelayOrMixTheInputPasses)
{
    const auto in = testing_support::noise (3000, 0.9f);

    for (float mix : { 0.0f, 3.3f, 7.0f, 10.0f })
    {
        SampleDelayEffect fx;
        fx.prepare (sr);
        const auto out = run (fx, in, sampleDelayParams (0.0f, 0.0f, mix));
        // With no delay, dry and wet are the same signal and their gains must add up to 1.
        // Rounding in that sum is allowed for here, whereas mix 0 below has to match exactly.
        for (size_t n = 0; n < in.size(); ++n)
            ASSERT_FLOAT_EQ (out[n], in[n]) << "mix " << mix << ", n = " << n;
    }

    SampleDelayEffect fx;
    fx.prepare (sr);
    EXPECT_EQ (run (fx, in, sampleDelayParams (4.0f, 7.0f, 0.0f)), in);
}

TEST (SampleDelayEffect, ResetClearsTheRingsAndGlidesUpAgain)
{
    SampleDelayEffect fx;
    fx.prepare (sr);
    run (fx, testing_support::noise (30000), sampleDelayParams (10.0f, 10.0f, 10.0f));
    fx.reset();

    EXPECT_EQ (fx.engine.delayL, 0.0);
    EXPECT_EQ (fx.engine.delayR, 0.0);
    // Silence goes in while the delay grows again towards 12000 samples, so any noise left in the
    // rings would be heard as the read point moves back over them.
    const auto out = run (fx, std::vector<float> (23000, 0.0f), sampleDelayParams (10.0f, 10.0f, 10.0f));
    EXPECT_EQ (testing_support::peak (out), 0.0f);
    EXPECT_GT (fx.engine.delayL, 11000.0);
}

//==============================================================================
TEST (DelayEffects, PassThroughUntilPrepared)
{
    const auto in = testing_support::noise (500);
    DelayEffect delay;
    SampleDelayEffect sampleDelay;
    EXPECT_EQ (run (delay, in, delayParams (0.0f, 0.5f, 1.0f)), in);
    EXPECT_EQ (run (sampleDelay, in, sampleDelayParams (3.0f, 3.0f, 10.0f)), in);
}

TEST (DelayEffects, NonFiniteValuesDoNotStay)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    auto in = testing_support::noise (30000, 0.5f);
    in[100] = nan;
    in[200] = inf;
    in[300] = -inf;

    auto badDelay = delayParams (0.0f, 0.9f, 0.5f);
    badDelay.dlyTime = nan;
    badDelay.dlyMod = inf;
    badDelay.dlyFb = nan;
    auto badLoop = badDelay;
    badLoop.dlyLoop = true;
    auto badSampleDelay = sampleDelayParams (nan, inf, 10.0f);

    // An ASSERT that fails in here leaves only the lambda, so the later checks still run.
    const auto check = [&] (auto& fx, const FxParams& good, const FxParams& bad)
    {
        fx.prepare (sr);
        const auto out = run (fx, in, good);
        // The last bad input is at 300. From 301 on the output must be finite, although a feedback
        // of 0.9 would keep a recorded NaN going round for good.
        for (size_t n = 301; n < out.size(); ++n)
            ASSERT_TRUE (std::isfinite (out[n])) << "n = " << n;

        // The output under bad parameters is not examined. What counts is that no time, filter
        // value or loop position stays non-finite once good parameters return.
        run (fx, testing_support::noise (500), bad);
        const auto after = run (fx, testing_support::noise (30000), good);
        for (float s : after)
            ASSERT_TRUE (std::isfinite (s));
    };

    DelayEffect delay;
    check (delay, delayParams (0.0f, 0.9f, 0.5f), badDelay);
    // The same object is used again at the same rate. Here the bad knob is also in force at the
    // moment the loop is captured, and the loop ends when good parameters come back.
    check (delay, delayParams (0.0f, 0.9f, 0.5f), badLoop);
    SampleDelayEffect sampleDelay;
    check (sampleDelay, sampleDelayParams (1.0f, 2.0f, 10.0f), badSampleDelay);
}

TEST (DelayEffects, ProcessingDoesNotAllocate)
{
    DelayEffect delay;
    SampleDelayEffect sampleDelay;
    delay.prepare (sr);
    sampleDelay.prepare (sr);
    const auto in = testing_support::noise (20000);

    // The input is built before the scope because a vector allocates. Building the parameters and
    // both resets are inside it, so they must not allocate either.
    testing_support::AllocationScope scope;
    for (size_t n = 0; n < in.size(); ++n)
    {
        // The loop switches every 5000 samples while the knob sweeps from 0 to 9.99 every 1000, so
        // capture, playback at changing speed and release are all counted.
        const bool loop = (n / 5000) % 2 == 1;
        auto p = delayParams ((float) (n % 1000) * 0.01f, 0.7f, 0.5f, loop);
        p.dlyMod = 0.5f;
        delay.process (in[n], -in[n], sr, p, 120.0);
        sampleDelay.process (in[n], -in[n], sr, sampleDelayParams (3.0f, 6.0f, 5.0f), 120.0);
    }
    delay.reset();
    sampleDelay.reset();
    EXPECT_EQ (scope.count(), 0u);
}

//==============================================================================
TEST (DelayEffect, LoopReplaysOnlyTheCapturedStretch)
{
    // Ones fill every slot, then silence longer than the loop: the captured stretch is
    // silent, and so must every pass be, also where the read runs past its last sample
    // (T = 16252.32 at knob 3.3) and at a speed that reads between samples.
    DelayEffect fx;
    fx.prepare (sr);
    run (fx, std::vector<float> (140000, 1.0f), delayParams (3.3f, 0.0f, 1.0f));
    // 30000 zeros cover the 16252.32-sample stretch, but the slot after the newest one still holds
    // a 1 when the loop starts. A read that strays past the end would therefore give a non-zero
    // peak.
    run (fx, std::vector<float> (30000, 0.0f), delayParams (3.3f, 0.0f, 1.0f));

    const auto once = run (fx, std::vector<float> (40000, 0.0f), delayParams (3.3f, 0.0f, 1.0f, true));
    // The loop stays on between the two runs, so this plays the same capture faster, at 3.3 / 2 =
    // 1.65.
    const auto faster = run (fx, std::vector<float> (40000, 0.0f), delayParams (2.0f, 0.0f, 1.0f, true));
    EXPECT_EQ (testing_support::peak (once), 0.0f);
    EXPECT_EQ (testing_support::peak (faster), 0.0f);
}

TEST (DelayEffects, RateSizedRingsSoundLikeTheLongestRings)
{
    for (const float rate : testing_support::ringTestRates)
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");

        // The longest time with the deepest modulation (at its peak after 5 s) and feedback,
        // then a loop of it played at three speeds.
        DelayEffect delay, delayLongest;
        // Set before prepare, which is where the rings get their length. The result of -1 below
        // means that the two outputs never differed.
        delayLongest.engine.fullSizeRings = true;
        delay.prepare (rate);
        delayLongest.prepare (rate);
        const int echo = (int) (6.0f * rate);
        const auto deepest = [echo, rate] (int i)
        {
            const bool loop = i >= echo;
            // The loop starts after 6 s at knob 10. By the knob ratio it plays one second at speed
            // 1, half a second at about 3.03, and then at speed 1 again until 8.5 s.
            const float knob = i < echo + (int) rate ? 10.0f : (i < echo + (int) (1.5f * rate) ? 3.3f : 10.0f);
            auto p = delayParams (knob, 0.7f, 1.0f, loop);
            p.dlyMod = 1.0f;
            return p;
        };
        EXPECT_EQ (testing_support::firstDifference (delay, delayLongest, echo + (int) (2.5f * rate), rate, deepest), -1);

        // Both knobs at their top, then the left gliding down.
        SampleDelayEffect sampleDelay, sampleDelayLongest;
        sampleDelayLongest.engine.fullSizeRings = true;
        sampleDelay.prepare (rate);
        sampleDelayLongest.prepare (rate);
        const auto far = [rate] (int i) { return sampleDelayParams (i < (int) rate ? 10.0f : 4.0f, 10.0f, 10.0f); };
        EXPECT_EQ (testing_support::firstDifference (sampleDelay, sampleDelayLongest, (int) (1.5f * rate), rate, far), -1);
    }
}

TEST (DelayEffects, RingsFollowThePreparedRate)
{
    // Delay: 1024 ms plus 20 ms of modulation, a power of two; sample delay: 250 ms and
    // two slots, at most 22050.
    struct Case { float rate; size_t delay, sampleDelay; };
    // For the delay, 1044 ms at 48 kHz is 50112 samples, rounded up to 65536. At 192 kHz it would
    // be 200448, but the length stops at 131072. For the sample delay, 12000 + 2 gives 12002 at 48
    // kHz, while 24002 at 96 kHz is held to 22050.
    const Case cases[] { { 44100.0f, 65536, 11027 }, { 48000.0f, 65536, 12002 }, { 96000.0f, 131072, 22050 }, { 192000.0f, 131072, 22050 } };
    for (const auto& c : cases)
    {
        DelayEffect delay;
        SampleDelayEffect sampleDelay;
        delay.prepare (c.rate);
        sampleDelay.prepare (c.rate);
        EXPECT_EQ (delay.engine.ringL.size(), c.delay) << c.rate;
        EXPECT_EQ (delay.engine.ringR.size(), c.delay) << c.rate;
        EXPECT_EQ (sampleDelay.engine.ringL.size(), c.sampleDelay) << c.rate;
        EXPECT_EQ (sampleDelay.engine.ringR.size(), c.sampleDelay) << c.rate;
    }

    DelayEffect delay;
    SampleDelayEffect sampleDelay;
    delay.prepare (sr);
    sampleDelay.prepare (sr);
    const auto in = testing_support::noise (20000, 0.5f, 4);
    run (delay, in, delayParams (2.0f, 0.5f, 0.5f));
    run (sampleDelay, in, sampleDelayParams (8.0f, 8.0f, 5.0f));

    // The same length keeps the rings and what they hold.
    const auto* delayData = delay.engine.ringL.data();
    // 44.1 kHz also needs 65536 slots, so a change of rate alone does not replace the ring; a
    // change of length does.
    delay.prepare (44100.0f);
    EXPECT_EQ (delay.engine.ringL.data(), delayData);
    EXPECT_GT (testing_support::peak (delay.engine.ringL), 0.0f);
    const auto* sampleDelayData = sampleDelay.engine.ringL.data();
    sampleDelay.prepare (sr);
    EXPECT_EQ (sampleDelay.engine.ringL.data(), sampleDelayData);
    EXPECT_GT (testing_support::peak (sampleDelay.engine.ringL), 0.0f);

    // Another length reallocates, cleared, with the positions back at the start.
    delay.prepare (96000.0f);
    sampleDelay.prepare (44100.0f);
    EXPECT_EQ (delay.engine.ringL.capacity(), 131072u);
    EXPECT_EQ (testing_support::peak (delay.engine.ringR), 0.0f);
    // The new length is shorter than the old 12002. Resizing a vector downwards keeps its
    // capacity, so this equality requires a new buffer of the exact size.
    EXPECT_EQ (sampleDelay.engine.ringL.capacity(), 11027u);
    EXPECT_EQ (testing_support::peak (sampleDelay.engine.ringR), 0.0f);
    EXPECT_EQ (sampleDelay.engine.write, 0);
    EXPECT_EQ (sampleDelay.engine.delayL, 0.0);

    // A knob beyond its range at a rate above the prepared one still reads inside the rings.
    auto beyond = sampleDelayParams (100.0f, 100.0f, 10.0f);
    const auto out = run (sampleDelay, in, beyond, 192000.0f);
    for (float s : out)
        ASSERT_TRUE (std::isfinite (s));
}
