/*
 * Runs the compressor and the envelope effect one sample at a time and compares their gains with
 * closed formulas. Parameters go in as knob positions, and tables in the tests state the dB, ratio
 * or time each position must give. The effects keep detector and gain state between process calls,
 * so each test or table row starts from a fresh object, and successive helper calls on one object
 * continue the same signal. Some tests set or read that state directly. Only the allocation test
 * calls prepare; the others need a default-constructed effect that is ready to run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/CompressorEffect.h"
#include "dsp/EnvelopeEffect.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

namespace
{
// Sample counts in the tests are times at this rate: 48 samples are 1 ms, 4800 are 100 ms.
constexpr float sr = 48000.0f;

// Takes knob positions, not dB or ratios. The tests expect a threshold of -60 + 6 × knob dB and a
// ratio of 1 + 1.9 × knob, so 5 means -30 dB and 10.5:1.
FxParams compressorParams (float thresh, float ratio, float gate, float makeup, bool fast = false)
{
    FxParams p;
    p.type = fxCompressor;
    p.compThresh = thresh;
    p.compRatio = ratio;
    p.compGate = gate;
    p.compMakeup = makeup;
    p.compFast = fast;
    return p;
}

FxParams envelopeParams (float attack, float sustain, float mix)
{
    FxParams p;
    p.type = fxEnvelope;
    p.envAttack = attack;
    p.envSustain = sustain;
    p.envMix = mix;
    return p;
}

float dbToGain (double db) { return (float) std::pow (10.0, db / 20.0); }

// Settles the detector on a constant level and returns the gain the effect applies.
template <typename Effect>
double settledGain (Effect& fx, float amplitude, const FxParams& p, int samples = 96000)
{
    StereoSample out;

    // The default of 96000 samples is 2 s, ten times the slowest time constant tested here (0.2
    // s), which leaves about e^-10 of the starting error.
    for (int n = 0; n < samples; ++n)
        out = fx.process (amplitude, amplitude, sr, p, 120.0);

    // Only the left channel is read, and amplitude must not be zero because it is the divisor.
    return (double) out.left / (double) amplitude;
}

// Feeds a constant level and records the envelope gain of every sample.
std::vector<float> envelopeGains (EnvelopeEffect& fx, float amplitude, const FxParams& p, int samples)
{
    std::vector<float> gains;

    for (int n = 0; n < samples; ++n)
    {
        // The output is dropped and the gain field read instead, so the gain can be followed
        // through silence, where the output would be zero whatever the gain.
        fx.process (amplitude, amplitude, sr, p, 120.0);
        gains.push_back (fx.envGain);
    }

    return gains;
}
} // namespace

//==============================================================================
TEST (Compressor, ZeroDbThresholdWithoutGateOrMakeupIsTransparent)
{
    for (float ratio : { 0.0f, 5.0f, 10.0f })
    {
        CompressorEffect fx;
        const auto p = compressorParams (10.0f, ratio, 0.0f, 0.0f);

        // Full-scale input just reaches the 0 dB threshold, so no ratio may change it, not even by
        // rounding. The right channel runs at half level so that swapped channels would show.
        for (float x : testing_support::noise (20000, 1.0f))
        {
            const auto out = fx.process (x, 0.5f * x, sr, p, 120.0);
            ASSERT_EQ (out.left, x);
            ASSERT_EQ (out.right, 0.5f * x);
        }

        for (float x : testing_support::sine (100.0f, sr, 20000, 1.0f))
            ASSERT_EQ (fx.process (x, x, sr, p, 120.0).left, x);
    }
}

TEST (Compressor, StaticCurveFollowsThresholdAndRatio)
{
    // Above the threshold T the output is T + (in - T) / ratio. In the first row -6 dB lies 24 dB
    // over -30 dB, of which 24 / 20 = 1.2 dB remain, giving -28.8 dB.
    const struct { float thresh, ratio; double inDb, outDb; } cases[] = {
        { 5.0f, 10.0f, -6.0, -30.0 + 24.0 / 20.0 },   // -30 dB, 20:1
        { 5.0f, 0.0f, -6.0, -6.0 },                   // 1:1
        { 5.0f, 10.0f, -40.0, -40.0 },                // below the threshold
        { 7.5f, 5.0f, -3.0, -15.0 + 12.0 / 10.5 },    // -15 dB, 10.5:1
        { 0.0f, 10.0f, -20.0, -60.0 + 40.0 / 20.0 },  // -60 dB
    };

    for (const auto& c : cases)
    {
        // The fast setting may change only how quickly the gain moves, so both settings must
        // settle on the same curve.
        for (bool fast : { false, true })
        {
            CompressorEffect fx;
            const double gainDb = testing_support::toDb (settledGain (fx, dbToGain (c.inDb), compressorParams (c.thresh, c.ratio, 0.0f, 0.0f, fast)));
            EXPECT_NEAR (c.inDb + gainDb, c.outDb, 0.01) << c.thresh << " " << c.ratio << " " << c.inDb;
        }
    }
}

TEST (Compressor, GateClosesQuadraticallyOverTenDecibels)
{
    // compGate 5 puts the gate at -40.5 dB.
    const struct { float gateKnob; double levelDb, gain; } cases[] = {
        { 5.0f, -30.0, 1.0 },
        { 5.0f, -43.0, 0.75 * 0.75 },
        { 5.0f, -45.5, 0.25 },
        { 5.0f, -50.5, 0.0 },
        { 5.0f, -70.0, 0.0 },
        { 0.05f, -100.0, 1.0 },   // below 0.1 the gate is off
        { 10.0f, -6.0, 0.25 },    // gate at -1 dB
    };

    for (const auto& c : cases)
    {
        CompressorEffect fx;
        // Threshold knob 10 is 0 dB, which keeps compression out and leaves the gate as the only
        // gain. At d dB below the gate the gain is (1 - d / 10)^2: -43 dB is 2.5 dB below, giving
        // 0.75^2 = 0.5625, and from 10 dB below it is 0.
        EXPECT_NEAR (settledGain (fx, dbToGain (c.levelDb), compressorParams (10.0f, 5.0f, c.gateKnob, 0.0f)), c.gain, 1.0e-4)
            << c.gateKnob << " " << c.levelDb;
    }
}

TEST (Compressor, MakeupAddsUpToTwentyDecibels)
{
    const struct { float makeup; double gain; } cases[] = {
        { 0.0f, 1.0 }, { 5.0f, std::sqrt (10.0) }, { 10.0f, 10.0 },
    };

    for (const auto& c : cases)
    {
        CompressorEffect fx;
        // 100 samples are about 2 ms, so the makeup must be fully there well before a 10 ms attack
        // could have eased it in. The tolerance scales with the gain, which keeps it relative.
        EXPECT_NEAR (settledGain (fx, 0.01f, compressorParams (10.0f, 5.0f, 0.0f, c.makeup), 100), c.gain, c.gain * 1.0e-5) << c.makeup;
    }
}

TEST (Compressor, GainMovesWithTheAttackAndReleaseTimes)
{
    // With the detector held still, the gain is a one-pole step with the stated time constant.
    const struct { bool fast, attacking; double seconds; } cases[] = {
        { false, true, 0.01 }, { false, false, 0.2 }, { true, true, 0.001 }, { true, false, 0.05 },
    };

    for (const auto& c : cases)
    {
        CompressorEffect fx;
        const auto p = compressorParams (5.0f, 10.0f, 0.0f, 0.0f, c.fast);
        const float amplitude = c.attacking ? 0.5f : 0.0f;
        // Presetting the detector to the power of the coming level leaves it nothing to settle, so
        // the measured curve is that of the gain smoothing alone.
        fx.compPower = amplitude * amplitude;
        fx.compGain = c.attacking ? 1.0f : 0.1f;

        // The target: 1 when releasing, the static gain of 0.5 at -30 dB and 20:1 when attacking.
        const double level = c.attacking ? testing_support::toDb (0.5) : -120.0;
        // 0.5 is -6.02 dB, 23.98 dB over the threshold. 19/20 of that, 22.78 dB, is taken away,
        // which is a gain of about 0.0726.
        const double target = c.attacking ? std::pow (10.0, (1.0 - 1.0 / 20.0) * (level + 30.0) / -20.0) : 1.0;
        const double start = fx.compGain;

        // One time constant, for example 0.01 s × 48000 = 480 samples, after which 1/e of the
        // distance to the target is left.
        const int samples = (int) std::lround (c.seconds * sr);

        for (int n = 0; n < samples; ++n)
            fx.process (amplitude, amplitude, sr, p, 120.0);

        // Attacking, this expects 0.0726 + 0.9274 × 0.368 = 0.414; releasing, 1 - 0.9 × 0.368 =
        // 0.669.
        EXPECT_NEAR (fx.compGain, target + (start - target) * std::exp (-1.0), 2.0e-4) << c.fast << " " << c.attacking;
    }
}

//==============================================================================
TEST (Envelope, MixZeroReturnsTheInputExactly)
{
    EnvelopeEffect fx;
    const auto p = envelopeParams (3.0f, 5.0f, 0.0f);

    for (float x : testing_support::noise (5000, 1.0f))
    {
        const auto out = fx.process (x, -x, sr, p, 120.0);
        ASSERT_EQ (out.left, x);
        ASSERT_EQ (out.right, -x);
    }
}

TEST (Envelope, SilentUntilTheInputRisesAboveTheTrigger)
{
    EnvelopeEffect fx;
    const auto p = envelopeParams (0.0f, 10.0f, 10.0f);

    // A level of 5e-6 stays below the trigger level of 1e-5.
    for (int n = 0; n < 10000; ++n)
        ASSERT_EQ (fx.process (5.0e-6f, 5.0e-6f, sr, p, 120.0).left, 0.0f);

    // The detector smooths the power over 5 ms, so this one sample adds about 0.25 × 0.0042 =
    // 0.001. That is far above the trigger, which is 1e-10 as a power, so the very first loud
    // sample starts the envelope.
    const auto out = fx.process (0.5f, 0.5f, sr, p, 120.0);
    EXPECT_EQ (out.left, 0.5f);   // no attack: full gain at the first sample
}

TEST (Envelope, AttackIsANormalisedExponentialRise)
{
    // The attack lasts 4 × (knob / 10)^2.5 seconds: about 0.707 s at 5, 4 s at 10 and 0.072 s at
    // 2.
    const struct { float knob; double seconds; } cases[] = {
        { 5.0f, 4.0 * std::pow (0.5, 2.5) }, { 10.0f, 4.0 }, { 2.0f, 4.0 * std::pow (0.2, 2.5) },
    };

    for (const auto& c : cases)
    {
        EnvelopeEffect fx;
        const double length = c.seconds * sr;
        // Recording 2 % past the nominal length leaves room for the phase drift, so the last gain
        // lies behind the end of the attack.
        const auto gains = envelopeGains (fx, 0.5f, envelopeParams (c.knob, 10.0f, 10.0f), (int) (length * 1.02));

        // The single-precision phase drifts by a fraction of a percent over long attacks.
        const auto rise = [length] (double n) { return (std::exp (5.0 * (n + 1) / length) - 1.0) / (std::exp (5.0) - 1.0); };

        // Halfway through, the curve is only at (e^2.5 - 1) / (e^5 - 1) = 0.076, so a straight
        // ramp would fail here.
        for (double fraction : { 0.25, 0.5, 0.75, 0.95 })
        {
            const int n = (int) (fraction * length);
            // The tolerance is in time, not in gain: the measured value must lie between the ideal
            // curve 1 % earlier and 1 % later. This works because the curve only rises.
            EXPECT_GE (gains[(size_t) n], rise (n * 0.99)) << c.knob << " " << fraction;
            EXPECT_LE (gains[(size_t) n], rise (n * 1.01)) << c.knob << " " << fraction;
        }

        // Reaches 1 at the end of the attack and stays there with full sustain.
        size_t end = 0;

        while (gains[end] < 1.0f)
            ++end;

        EXPECT_NEAR ((double) end, length, length * 0.01) << c.knob;
        EXPECT_EQ (gains.back(), 1.0f) << c.knob;
    }
}

TEST (Envelope, ReleaseIsAFiftyMillisecondLineOnceTheDetectorFalls)
{
    EnvelopeEffect fx;
    const auto p = envelopeParams (0.0f, 10.0f, 10.0f);

    // 100 ms at 0.5 is 20 detector time constants, so the fall starts from a settled power of
    // 0.25. The 250 ms of silence then hold the detector's fall, the release line and a stretch of
    // zeros.
    auto gains = envelopeGains (fx, 0.5f, p, 4800);
    const auto tail = envelopeGains (fx, 0.0f, p, 12000);
    gains.insert (gains.end(), tail.begin(), tail.end());

    for (size_t n = 0; n < 4800; ++n)
        ASSERT_EQ (gains[n], 1.0f) << n;

    // The 5 ms detector falls from 0.5 to 1e-5 in about ln (0.25 / 1e-10) / -ln (1 - c) samples.
    const double c = 1.0 - std::exp (-1.0 / (0.005 * sr));
    // Levels are squared because the detector follows power. -ln (1 - c) is 1/240, so the fall
    // takes ln (2.5e9) × 240, about 5194 samples or 108 ms.
    const double fallSamples = std::log (0.25 / 1.0e-10) / -std::log (1.0 - c);

    size_t releaseStart = 4800;

    while (gains[releaseStart] == 1.0f)
        ++releaseStart;

    EXPECT_NEAR ((double) (releaseStart - 4800), fallSamples, 2.0);

    const double line = 0.05 * sr;

    // The first release sample is already one step down, hence k + 1. At k = 1100 the line is at 1
    // - 1101 / 2400 = 0.541.
    for (size_t k = 0; k < (size_t) line - 2; k += 100)
        EXPECT_NEAR (gains[releaseStart + k], 1.0 - (double) (k + 1) / line, 1.0e-4) << k;

    // One sample of slack covers rounding at the end of the line; after it the gain must be
    // exactly zero, with no residue.
    for (size_t n = releaseStart + (size_t) line + 1; n < gains.size(); ++n)
        ASSERT_EQ (gains[n], 0.0f) << n;
}

TEST (Envelope, DecayLandsOnTheSustainLevel)
{
    const struct { float sustain, level; } cases[] = { { 10.0f, 1.0f }, { 5.0f, 0.5f }, { 2.0f, 0.2f } };

    for (const auto& c : cases)
    {
        EnvelopeEffect fx;
        const auto p = envelopeParams (0.0f, c.sustain, 10.0f);
        envelopeGains (fx, 0.0f, p, 24000);   // let the sustain follower settle

        const auto gains = envelopeGains (fx, 0.5f, p, 12000);
        EXPECT_EQ (gains[0], 1.0f);
        // The decay is a straight line of 2400 samples from 1 to the sustain level. Index 1200 is
        // 1201 steps in, so sustain 5 expects about 1 - 0.5 × 0.5 = 0.75.
        EXPECT_NEAR (gains[1200], 1.0f + (c.level - 1.0f) * 1201.0f / 2400.0f, 1.0e-3f) << c.sustain;
        EXPECT_NEAR (gains[6000], c.level, 5.0e-5f) << c.sustain;
        EXPECT_NEAR (gains[11999], c.level, 5.0e-5f) << c.sustain;
    }
}

TEST (Envelope, ZeroSustainGivesOneSwellPerNote)
{
    EnvelopeEffect fx;
    const auto p = envelopeParams (1.0f, 0.0f, 10.0f);
    envelopeGains (fx, 0.0f, p, 24000);

    std::vector<float> gains;

    for (int note = 0; note < 2; ++note)
    {
        const auto on = envelopeGains (fx, 0.3f, p, 24000);
        // The pause must outlast the detector's fall, or the second note would not trigger. From
        // 0.3 that takes ln (0.09 / 1e-10) × 240, about 4950 samples.
        const auto off = envelopeGains (fx, 0.0f, p, 12000);
        gains.insert (gains.end(), on.begin(), on.end());
        gains.insert (gains.end(), off.begin(), off.end());
    }

    int swells = 0;
    float previous = 0.0f;

    for (float g : gains)
    {
        // Leaving exact zero counts as a swell, so a second trigger inside one held note would
        // push the count above 2.
        if (previous == 0.0f && g > 0.0f)
            ++swells;

        previous = g;
    }

    EXPECT_EQ (swells, 2);

    // Attack of 4 × 0.1^2.5 s, then the 50 ms fall, then silence for the rest of the note.
    const size_t swellEnd = (size_t) (4.0 * std::pow (0.1, 2.5) * sr + 0.05 * sr);
    // swellEnd is 607 + 2400 = 3007. 1300 samples earlier the fall is 1100 samples old and the
    // gain should be near 1 - 1100 / 2400 = 0.54.
    EXPECT_GT (gains[swellEnd - 1300], 0.4f);
    EXPECT_EQ (gains[swellEnd + 2400 + 10], 0.0f);
    // The last sample of the first held note: the input is still loud, yet the gain has to stay at
    // zero.
    EXPECT_EQ (gains[23999], 0.0f);
}

//==============================================================================
TEST (Dynamics, NonFiniteInputDoesNotStayInTheDetectors)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    for (bool withReset : { false, true })
    {
        CompressorEffect compressor;
        EnvelopeEffect envelope;
        const auto pc = compressorParams (5.0f, 10.0f, 5.0f, 0.0f);
        const auto pe = envelopeParams (0.0f, 10.0f, 10.0f);

        for (int n = 0; n < 30; ++n)
        {
            // Only the left channel is bad; ten rounds of all three values meet a finite right
            // channel.
            compressor.process (bad[n % 3], 0.2f, sr, pc, 120.0);
            envelope.process (bad[n % 3], 0.2f, sr, pe, 120.0);
        }

        // Both passes must meet the same expectations, so recovery may not depend on a reset.
        if (withReset)
        {
            compressor.reset();
            envelope.reset();
        }

        // The compressor keeps compressing: -6 dB in, about -28.8 dB out.
        const double gainDb = testing_support::toDb (settledGain (compressor, 0.5f, pc));
        EXPECT_NEAR (-6.02 + gainDb, -30.0 + 23.98 / 20.0, 0.01) << withReset;

        // The envelope releases and triggers again on the next note.
        envelopeGains (envelope, 0.0f, pe, 24000);
        EXPECT_EQ (envelope.envStage, EnvelopeEffect::idle) << withReset;
        const auto gains = envelopeGains (envelope, 0.5f, pe, 100);
        EXPECT_EQ (gains[0], 1.0f) << withReset;
        EXPECT_TRUE (std::isfinite (envelope.envPower)) << withReset;
    }
}

TEST (Dynamics, ProcessingDoesNotAllocate)
{
    CompressorEffect compressor;
    EnvelopeEffect envelope;
    // Whatever may allocate, here prepare and the noise vector, has to come before the counting
    // scope opens.
    compressor.prepare (sr);
    envelope.prepare (sr);
    const auto input = testing_support::noise (8192, 1.0f);
    const auto pc = compressorParams (3.0f, 7.0f, 4.0f, 6.0f, true);
    const auto pe = envelopeParams (2.0f, 4.0f, 7.0f);

    float sum = 0.0f;
    testing_support::AllocationScope scope;

    for (size_t n = 0; n < input.size(); ++n)
    {
        // Blocks of 1024 noise samples alternate with 1024 of silence, so the counted code runs
        // with rising and with falling levels.
        const float x = (n / 1024) % 2 == 0 ? input[n] : 0.0f;
        sum += compressor.process (x, -x, sr, pc, 120.0).left;
        sum += envelope.process (x, 0.5f * x, sr, pe, 120.0).left;
    }

    EXPECT_EQ (scope.count(), 0u);
    EXPECT_TRUE (std::isfinite (sum));
}
