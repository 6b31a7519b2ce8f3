/*
 * Steps an LFO engine one sub-block at a time and compares its phases, noise states, outputs and
 * published display values with figures worked out here from rate, tempo and host position. The
 * fixture owns the parameter atomics and one engine; a test stores knob values, calls step with a
 * reader and a transport, then looks at the engine's public arrays. Tests that need several
 * independent runs build their own engines, because phase and random state carry over between
 * steps. Phases are circular, so long runs are compared by distance round the cycle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "dsp/Glide.h"
#include "dsp/LfoEngine.h"
#include "support/AllocationCounter.h"

namespace
{
constexpr double sr48k = 48000.0;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

float rawValue (const std::atomic<float>* p) noexcept
{
    return p->load();
}

// Raw parameter atomics at their defaults, as the parameter tree holds them.
struct LfoParams
{
    std::atomic<float> shape[kNumLfos], rate[kNumLfos], sync[kNumLfos], depth[kNumLfos], uni[kNumLfos];
    // Holds addresses of the arrays above, so it is valid only while this object lives. The
    // atomics make the struct impossible to copy or move, which keeps a copy from pointing into
    // another object's arrays.
    LfoParamPointers pointers;

    LfoParams()
    {
        for (int i = 0; i < kNumLfos; ++i)
        {
            shape[i] = 0.0f;
            rate[i] = 0.34f;
            sync[i] = 0.0f;
            depth[i] = 0.5f;
            uni[i] = 0.0f;
            pointers.lfoShapeParam[(size_t) i] = &shape[i];
            pointers.lfoRateParam[(size_t) i] = &rate[i];
            pointers.lfoSyncParam[(size_t) i] = &sync[i];
            pointers.lfoDepthParam[(size_t) i] = &depth[i];
            pointers.lfoUniParam[(size_t) i] = &uni[i];
        }
    }

    void setAll (std::atomic<float> (&p)[kNumLfos], float v)
    {
        for (auto& a : p)
            a = v;
    }
};

class LfoEngineTest : public ::testing::Test
{
protected:
    // Repeats one identical transport for all sub-blocks: while playing, the host position stands
    // still. Tests that need it to move call this with one sub-block at a time or step an engine
    // directly.
    void run (int subBlocks, int m = 64, double sampleRate = sr48k, LfoTransport transport = {})
    {
        for (int b = 0; b < subBlocks; ++b)
            engine.step (m, sampleRate, rawValue, params.pointers, transport);
    }

    // Distance between two phases round the cycle: 0.9999 and 0.0001 differ by 0.9998 directly but
    // by 0.0002 across the wrap. Both must lie in 0 to 1, or 1 - d can turn negative.
    static double wrapDistance (double a, double b)
    {
        const double d = std::abs (a - b);
        return std::min (d, 1.0 - d);
    }

    LfoParams params;
    LfoEngine engine;
};
} // namespace

TEST_F (LfoEngineTest, StartsFromTheConstructionStateAndResetReturnsToIt)
{
    for (int i = 0; i < kNumLfos; ++i)
    {
        // Seeds are spaced by a constant in 32-bit arithmetic that wraps: LFO 0 gets 0x01234567,
        // LFO 1 0x9F5ABF20, and LFO 2 passes 2^32 and comes out as 0x3D9238D9.
        EXPECT_EQ (engine.lfoNoise[(size_t) i].rng, 0x01234567u + (std::uint32_t) i * 0x9E3779B9u);
        EXPECT_EQ (engine.lfoPhase[(size_t) i], 0.0);
        EXPECT_EQ (engine.uiLfoValue[(size_t) i].load(), 0.0f);
    }

    params.setAll (params.shape, 0.9f);
    run (37);
    const auto firstWhite = engine.lfoNoise[2].white;

    engine.reset();
    EXPECT_EQ (engine.lfoPhase[2], 0.0);
    EXPECT_EQ (engine.lfoOut[2], 0.0f);
    EXPECT_EQ (engine.uiLfoDepth[2].load(), 0.0f);
    run (37);
    // The same 37 sub-blocks give the same noise value only if reset also restored the generator's
    // seed, not just the phase and outputs.
    EXPECT_EQ (engine.lfoNoise[2].white, firstWhite);
}

TEST_F (LfoEngineTest, FreeRatesSpanPointZeroTwoToTwoHundredHertz)
{
    struct Case
    {
        float rate;
        double sampleRate;
        int m;
        double hz;
    };

    const Case cases[] = {
        { 0.0f, sr48k, 64, 0.02 },
        { 0.34f, sr48k, 64, 0.02 * std::pow (10000.0, 0.34) }, // about 0.458 Hz
        { 0.5f, 44100.0, 64, 2.0 },
        { 1.0f, sr48k, 64, 200.0 },                             // 0.2667 of a cycle per sub-block
        { 1.0f, 96000.0, 17, 200.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        EXPECT_NEAR (LfoEngine::freeRateHz (c.rate), c.hz, c.hz * 1e-5);

        LfoEngine e;
        params.setAll (params.rate, c.rate);
        e.step (c.m, c.sampleRate, rawValue, params.pointers, {});
        const double inc = c.m / c.sampleRate * c.hz;
        EXPECT_NEAR (e.lfoPhase[0], inc - std::floor (inc), 1e-6);
        EXPECT_NEAR (e.uiLfoPhase[5].load(), (float) (inc - std::floor (inc)), 1e-6);

        // Thirty sub-blocks later the phase is still where the rate says, modulo a cycle.
        for (int b = 1; b < 30; ++b)
            e.step (c.m, c.sampleRate, rawValue, params.pointers, {});
        // Thirty steps at the top rate come to 30 x 0.26667 = 8 whole cycles, so rounding may
        // leave the phase just above 0 or just below 1. The circular distance accepts both.
        EXPECT_NEAR (wrapDistance (e.lfoPhase[0], std::fmod (30.0 * inc, 1.0)), 0.0, 1e-5);
    }

    EXPECT_NEAR (LfoEngine::freeRateHz (1.0f) * 64.0 / sr48k, 0.2667, 1e-4);
}

TEST_F (LfoEngineTest, DivisionTableAndTheRateKnobsFifteenSteps)
{
    const struct
    {
        double beats;
        const char* name;
    } divisions[kNumLfoDivisions] = {
        { 32, "8 bars" }, { 16, "4 bars" }, { 8, "2 bars" }, { 4, "1 bar" }, { 2, "1/2" },
        { 1.5, "1/4 d" }, { 1, "1/4" }, { 0.75, "1/8 d" }, { 2.0 / 3.0, "1/4 t" }, { 0.5, "1/8" },
        { 0.375, "1/16 d" }, { 1.0 / 3.0, "1/8 t" }, { 0.25, "1/16" }, { 1.0 / 6.0, "1/16 t" }, { 0.125, "1/32" },
    };

    for (int d = 0; d < kNumLfoDivisions; ++d)
    {
        EXPECT_DOUBLE_EQ (kLfoDivisionBeats[d], divisions[d].beats);
        EXPECT_STREQ (kLfoDivisionNames[d], divisions[d].name);
        EXPECT_EQ (LfoEngine::syncDivision ((d + 0.5f) / 15.0f), d);
    }

    // The division is the whole part of knob x 15: 0.4 gives 6 and 0.4666 gives 6.999, still 6.
    // The knob's end gives 15, one past the last entry, so it is held at 14.
    EXPECT_EQ (LfoEngine::syncDivision (0.0f), 0);
    EXPECT_EQ (LfoEngine::syncDivision (1.0f / 15.0f - 0.0001f), 0);
    EXPECT_EQ (LfoEngine::syncDivision (0.4f), 6);
    EXPECT_EQ (LfoEngine::syncDivision (0.4666f), 6);
    EXPECT_EQ (LfoEngine::syncDivision (14.0f / 15.0f), 14);
    EXPECT_EQ (LfoEngine::syncDivision (1.0f), 14);
}

TEST_F (LfoEngineTest, SyncedWhileStoppedRunsAtTheHostTempo)
{
    struct Case
    {
        double bpm;
        int division;
        double sampleRate;
    };

    const Case cases[] = {
        { 120.0, 3, sr48k },   // "1 bar": m / sampleRate x 0.5, one cycle per 2 s
        { 120.0, 6, 44100.0 },
        { 90.0, 8, sr48k },
        { 174.0, 14, 96000.0 },
        { 60.0, 0, sr48k },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (kLfoDivisionNames[c.division]);
        LfoEngine e;
        params.setAll (params.sync, 1.0f);
        params.setAll (params.rate, (c.division + 0.5f) / 15.0f);

        const LfoTransport stopped { c.bpm, 123.45, false }; // the position is ignored while stopped
        // Cycles per sub-block: seconds per sub-block x beats per second / beats per cycle. One
        // bar at 120 bpm gives 64 / 48000 x 2 / 4 = 1/1500, so 1500 sub-blocks make one 2 s cycle.
        const double inc = 64.0 / c.sampleRate * (c.bpm / 60.0) / kLfoDivisionBeats[c.division];
        for (int b = 1; b <= 200; ++b)
        {
            e.step (64, c.sampleRate, rawValue, params.pointers, stopped);
            ASSERT_NEAR (wrapDistance (e.lfoPhase[3], std::fmod (b * inc, 1.0)), 0.0, 1e-9) << "sub-block " << b;
        }
    }
}

TEST_F (LfoEngineTest, SyncedWhilePlayingFollowsTheHostPositionAtSeveralTempi)
{
    params.setAll (params.sync, 1.0f);

    for (double bpm : { 60.0, 120.0, 174.0 })
    {
        for (int d : { 0, 3, 6, 8, 11, 14 })
        {
            SCOPED_TRACE (std::to_string (bpm) + " bpm, " + kLfoDivisionNames[d]);
            params.setAll (params.rate, (d + 0.5f) / 15.0f);
            const double beats = kLfoDivisionBeats[d];

            // The block loop's positions: start + offset / sampleRate x bpm / 60.
            LfoEngine playing, stopped;
            // A start away from beat 0: 2.75 beats is phase 0.75 of a quarter-note cycle and
            // 0.6875 of a one-bar cycle. There it tells the locked engine apart from the stopped
            // one, which counts from 0.
            const double start = 2.75;
            for (int b = 1; b <= 300; ++b)
            {
                const double ppq = start + b * 64.0 / sr48k * bpm / 60.0;
                playing.step (64, sr48k, rawValue, params.pointers, { bpm, ppq, true });
                stopped.step (64, sr48k, rawValue, params.pointers, { bpm, 0.0, false });

                const double expected = std::fmod (ppq / beats, 1.0);
                ASSERT_NEAR (wrapDistance (playing.lfoPhase[0], expected), 0.0, 1e-9) << "sub-block " << b;
                ASSERT_NEAR (playing.uiLfoPhase[0].load(), (float) playing.lfoPhase[0], 1e-7);
                // Locked or free-wheeling, a synced LFO moves at the same speed.
                const double offset = std::fmod (start / beats, 1.0);
                ASSERT_NEAR (wrapDistance (playing.lfoPhase[0], std::fmod (stopped.lfoPhase[0] + offset, 1.0)), 0.0, 1e-6);
            }
        }
    }
}

TEST_F (LfoEngineTest, PlayingPositionWrapsAdvanceTheHeldValues)
{
    params.setAll (params.sync, 1.0f);
    params.setAll (params.rate, 0.42f); // "1/4"

    run (1, 64, sr48k, { 120.0, 3.9, true });
    EXPECT_NEAR (engine.lfoPhase[0], 0.9, 1e-12);
    // Going from the initial phase 0 up to 0.9 is no wrap. The next position, beat 4.0, takes the
    // phase down to 0: the held value moves to prevHold and a new one is drawn.
    const float held = engine.lfoNoise[0].hold;

    run (1, 64, sr48k, { 120.0, 4.0, true });
    EXPECT_EQ (engine.lfoPhase[0], 0.0);
    EXPECT_EQ (engine.lfoNoise[0].prevHold, held);
    EXPECT_NE (engine.lfoNoise[0].hold, held);

    // A host loop jumping back counts as a new cycle too.
    run (1, 64, sr48k, { 120.0, 4.6, true });
    // Phase 0.6 here; beat 1.2 then gives 0.2. A phase that goes down counts as a wrap, so a jump
    // backwards draws a new value as an ordinary cycle end does.
    const float beforeLoop = engine.lfoNoise[0].hold;
    run (1, 64, sr48k, { 120.0, 1.2, true });
    EXPECT_NEAR (engine.lfoPhase[0], 0.2, 1e-12);
    EXPECT_NE (engine.lfoNoise[0].hold, beforeLoop);

    // Before the song start the phase counts from the end of the cycle.
    run (1, 64, sr48k, { 120.0, -0.25, true });
    // -0.25 minus its floor of -1 gives 0.75; a plain fmod would leave -0.25, outside the phase
    // range.
    EXPECT_NEAR (engine.lfoPhase[0], 0.75, 1e-12);

    // A position a hair before the beat must not publish a full cycle, nor the saw's start.
    params.shape[0] = 2.0f / 17.0f;
    // In double the phase is 1 - 1e-10, but float values just below 1 are about 6e-8 apart, so a
    // plain cast rounds to 1.0f. Read as a phase, that is the start of the cycle, where the saw is
    // at -1 instead of its top.
    run (1, 64, sr48k, { 120.0, 4.0 - 1e-10, true });
    EXPECT_LT (engine.uiLfoPhase[0].load(), 1.0f);
    EXPECT_NEAR (engine.lfoOut[0], 1.0f, 1e-6f);
}

TEST_F (LfoEngineTest, UnipolarShiftsTheOutputByOne)
{
    params.setAll (params.rate, 0.5f); // 2 Hz: a cycle is 375 sub-blocks
    params.uni[1] = 1.0f;
    params.depth[1] = -0.8f;

    float lo[2] = { 10.0f, 10.0f }, hi[2] = { -10.0f, -10.0f };
    // 400 sub-blocks cover the 375 of one cycle. Steps of 1/375 cycle pass within 1/750 of each
    // sine peak, where the value is short of it by about 0.00004, well inside the 0.001 tolerance.
    for (int b = 0; b < 400; ++b)
    {
        run (1);
        for (int i = 0; i < 2; ++i)
        {
            lo[i] = std::min (lo[i], engine.lfoOut[(size_t) i]);
            hi[i] = std::max (hi[i], engine.lfoOut[(size_t) i]);
            ASSERT_EQ (engine.uiLfoValue[(size_t) i].load(), engine.lfoOut[(size_t) i]);
        }
    }

    EXPECT_NEAR (lo[0], -1.0f, 1e-3f);
    EXPECT_NEAR (hi[0], 1.0f, 1e-3f);
    EXPECT_NEAR (lo[1], 0.0f, 1e-3f);
    EXPECT_NEAR (hi[1], 2.0f, 1e-3f);
    EXPECT_EQ (engine.lfoDepth[1], -0.8f);
    EXPECT_EQ (engine.uiLfoDepth[1].load(), -0.8f);
}

TEST_F (LfoEngineTest, ShapeKnobBlendsNeighbouringShapesAndEndsOnWhiteNoise)
{
    // Times 17 these give 0, 8.5, 5.1, 14, 16.5 and 17: pure shapes, blends between neighbours and
    // the last shape. There is one entry per LFO, so a larger kNumLfos needs more entries or the
    // loop reads past the end.
    const float shapes[] = { 0.0f, 0.5f, 0.3f, 14.0f / 17.0f, 16.5f / 17.0f, 1.0f };
    for (int i = 0; i < kNumLfos; ++i)
        params.shape[i] = shapes[i];
    params.setAll (params.rate, 0.7f);

    for (int b = 0; b < 50; ++b)
    {
        run (1);
        for (int i = 0; i < kNumLfos; ++i)
        {
            const auto& n = engine.lfoNoise[(size_t) i];
            const float x = engine.uiLfoPhase[(size_t) i].load();
            const float s = shapes[i] * 17.0f;
            const int k = (int) s;
            // The whole part picks the shape and the fraction moves towards the next: 5.1 takes
            // shape 5 plus a tenth of the step to shape 6. Shape 17 has no successor, so the white
            // value is expected directly.
            const float expected = k == 17 ? n.white
                                           : qerl::lfo::frameValue (k, x, &n)
                                                 + (s - k) * (qerl::lfo::frameValue (k + 1, x, &n) - qerl::lfo::frameValue (k, x, &n));
            ASSERT_NEAR (engine.lfoOut[(size_t) i], expected, 1e-5f) << "lfo " << i;
        }

        const float x = engine.uiLfoPhase[1].load();
        ASSERT_NEAR (engine.lfoOut[1], 0.5f * (qerl::lfo::frameValue (8, x, nullptr) + qerl::lfo::frameValue (9, x, nullptr)), 1e-5f);
        ASSERT_EQ (engine.lfoOut[5], engine.lfoNoise[5].white);
    }
}

TEST_F (LfoEngineTest, RandomStatesAreSeededApartAndMoveAsTheShapesNeed)
{
    params.setAll (params.rate, 1.0f);

    std::vector<float> white[kNumLfos];
    int holdChanges = 0, wraps = 0;
    for (int b = 0; b < 200; ++b)
    {
        const float hold = engine.lfoNoise[0].hold;
        const double phase = engine.lfoPhase[0];
        run (1);
        wraps += engine.lfoPhase[0] < phase ? 1 : 0;
        holdChanges += engine.lfoNoise[0].hold != hold ? 1 : 0;

        for (int i = 0; i < kNumLfos; ++i)
        {
            const auto& n = engine.lfoNoise[(size_t) i];
            white[i].push_back (n.white);
            ASSERT_TRUE (n.white >= -1.0f && n.white <= 1.0f);
            ASSERT_TRUE (n.drift >= -1.0f && n.drift <= 1.0f);
        }
    }

    // 200 steps of 0.2667 cycle make 53.3 cycles, so about 53 wraps. One new held value per wrap
    // is required, while the white value must be different in all 200 sub-blocks.
    EXPECT_GT (wraps, 40);
    EXPECT_EQ (holdChanges, wraps);
    EXPECT_EQ (std::set<float> (white[0].begin(), white[0].end()).size(), white[0].size());
    for (int i = 1; i < kNumLfos; ++i)
        EXPECT_NE (white[i], white[0]) << "lfo " << i;
}

TEST_F (LfoEngineTest, ModulationSeesThePreviousSubBlocksOutputs)
{
    run (3);
    const auto before = engine.lfoOut;
    int calls = 0;
    bool unchanged = true;

    // The reader runs inside step and compares the output array with the copy made before.
    // Equality at each call means no output is written until the parameters are read, so
    // modulation does not depend on the order of the LFOs.
    engine.step (64, sr48k, [&] (const std::atomic<float>* p) {
        ++calls;
        unchanged = unchanged && engine.lfoOut == before;
        return p->load();
    }, params.pointers, {});

    EXPECT_EQ (calls, 3 * kNumLfos); // depth, shape and rate; the switches are read raw
    EXPECT_TRUE (unchanged);
    EXPECT_NE (engine.lfoOut, before);
}

TEST_F (LfoEngineTest, MissingParametersUseTheirFallbacks)
{
    LfoParamPointers none;
    // The transport is playing at beat 3, yet the phase below is one free-running step from 0:
    // without a sync parameter the LFO runs free. The depth falls back to 0, not to the 0.5 that a
    // non-finite value gives.
    engine.step (64, sr48k, rawValue, none, { 120.0, 3.0, true });

    for (int i = 0; i < kNumLfos; ++i)
    {
        EXPECT_NEAR (engine.lfoPhase[(size_t) i], 64.0 / sr48k * LfoEngine::freeRateHz (0.34f), 1e-9); // free at 0.34
        EXPECT_EQ (engine.lfoDepth[(size_t) i], 0.0f);
        EXPECT_NEAR (engine.lfoOut[(size_t) i], std::sin (2.0f * 3.1415927f * (float) engine.lfoPhase[(size_t) i]), 1e-6f);
    }
}

TEST_F (LfoEngineTest, GlideOverloadReadsGlidedValues)
{
    vantle::dsp::Glide glide;
    glide.addContinuous (&params.rate[0]);
    // reset takes up the 0.34 that is stored now, so it has to come before the store of 1.0 below.
    glide.reset (sr48k);
    params.rate[0] = 1.0f; // the glide has not moved yet: LFO 0 still runs at 0.34

    engine.step (64, sr48k, glide, params.pointers, {});
    EXPECT_NEAR (engine.lfoPhase[0], 64.0 / sr48k * LfoEngine::freeRateHz (0.34f), 1e-9);
    EXPECT_NEAR (engine.lfoPhase[1], engine.lfoPhase[0], 1e-12);
}

TEST_F (LfoEngineTest, DamagedValuesNeverReachThePhaseOrTheOutputs)
{
    struct Case
    {
        const char* what;
        float value;
        std::atomic<float> (LfoParams::*param)[kNumLfos];
    };

    const Case damaged[] = {
        { "rate nan", kNaN, &LfoParams::rate },       { "rate inf", kInf, &LfoParams::rate },
        { "rate -inf", -kInf, &LfoParams::rate },     { "rate huge", 1e30f, &LfoParams::rate },
        { "depth nan", kNaN, &LfoParams::depth },     { "depth inf", -kInf, &LfoParams::depth },
        { "shape nan", kNaN, &LfoParams::shape },     { "shape inf", kInf, &LfoParams::shape },
        { "shape -huge", -1e30f, &LfoParams::shape }, { "sync nan", kNaN, &LfoParams::sync },
        { "uni nan", kNaN, &LfoParams::uni },
    };

    const LfoTransport transports[] = {
        { 120.0, 1.5, false },
        { 120.0, 1.5, true },
        { std::nan (""), std::nan (""), true },
        { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), true },
        { 0.0, 1e308, true },
        { 1e308, std::numeric_limits<double>::max(), false },
    };

    const double rates[] = { sr48k, 0.0, std::nan (""), std::numeric_limits<double>::infinity(), -1.0 };

    // Written so that NaN fails: each comparison with NaN is false. A failed ASSERT leaves only
    // this lambda, so the remaining combinations are still tried.
    auto checkFinite = [] (const LfoEngine& e, const char* what) {
        for (int i = 0; i < kNumLfos; ++i)
        {
            const auto idx = (size_t) i;
            ASSERT_TRUE (e.lfoPhase[idx] >= 0.0 && e.lfoPhase[idx] < 1.0) << what << " lfo " << i;
            ASSERT_TRUE (std::isfinite (e.lfoOut[idx])) << what << " lfo " << i;
            ASSERT_TRUE (e.lfoDepth[idx] >= -1.0f && e.lfoDepth[idx] <= 1.0f) << what << " lfo " << i;
            ASSERT_TRUE (std::isfinite (e.uiLfoValue[idx].load()) && std::isfinite (e.uiLfoDepth[idx].load())) << what;
            ASSERT_TRUE (e.uiLfoPhase[idx].load() >= 0.0f && e.uiLfoPhase[idx].load() < 1.0f) << what;
            ASSERT_TRUE (std::isfinite (e.lfoNoise[idx].drift)) << what;
        }
    };

    for (const auto& c : damaged)
    {
        LfoParams p;
        for (int i = 0; i < kNumLfos; ++i)
        {
            // Alternating sync and shape knobs from 0 to 1 put the damaged values through free and
            // synced LFOs and several shapes. setAll comes afterwards because it may overwrite one
            // of these arrays.
            p.sync[i] = i % 2 == 0 ? 1.0f : 0.0f;
            p.shape[i] = i / 5.0f;
        }
        p.setAll (p.*c.param, c.value);

        for (const auto& t : transports)
            for (double rate : rates)
            {
                LfoEngine e;
                // The fourth sub-block has length -5, so a negative length is tried on top of each
                // damaged value.
                for (int b = 0; b < 20; ++b)
                    e.step (b == 3 ? -5 : 64, rate, rawValue, p.pointers, t);
                checkFinite (e, c.what);
            }
    }

    // A non-finite value counts as the parameter's default: rate 0.34, depth 0.5, shape sine.
    params.rate[0] = kNaN;
    params.depth[0] = kNaN;
    params.shape[0] = kNaN;
    params.depth[1] = 0.5f;
    run (10);
    // LFO 1 keeps the defaults 0.34, 0.5 and sine, so it serves as the reference for LFO 0 with
    // its three NaN values.
    EXPECT_EQ (engine.lfoPhase[0], engine.lfoPhase[1]);
    EXPECT_EQ (engine.lfoOut[0], engine.lfoOut[1]);
    EXPECT_EQ (engine.lfoDepth[0], 0.5f);

    // A depth beyond its range is held to it.
    params.depth[2] = 7.0f;
    run (1);
    EXPECT_EQ (engine.lfoDepth[2], 1.0f);
}

TEST_F (LfoEngineTest, StepNeverAllocates)
{
    vantle::dsp::Glide glide;
    glide.addContinuous (&params.rate[0]);
    glide.reset (sr48k);
    params.setAll (params.shape, 0.9f);
    params.sync[2] = 1.0f;

    // Counting starts only here, so allocations made while filling and resetting the glide do not
    // count.
    testing_support::AllocationScope scope;
    for (int b = 0; b < 500; ++b)
    {
        engine.step (64, sr48k, rawValue, params.pointers, { 120.0, b * 0.1, b % 2 == 0 });
        engine.step (64, sr48k, glide, params.pointers, { 120.0, b * 0.1, true });
    }
    EXPECT_EQ (scope.count(), 0u);
}
