/*
 * Checks a crossover filter from the outside, by feeding it impulses, constants, noise and
 * non-finite samples and comparing the results with theory, with its own section coefficients or
 * with a second filter run another way. Two filters chained in ThreeBands form a low, mid and high
 * band whose sum is turned into a spectrum and must stay flat. Two ways of setting a filter run
 * through the tests: prepare jumps to the new coefficients and clears the state, while retarget
 * moves only the targets and lets the coefficients approach them as samples pass. A glide
 * therefore needs samples to be run before its result can be measured.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <complex>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/CrossoverFilter.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

namespace
{
using testing_support::toDb;
using Complex = std::complex<double>;

// Forward radix-2 transform, in place and unscaled. The size must be a power of two, because both
// the index reversal and the doubling of len rely on halving n exactly.
void fft (std::vector<Complex>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        // Steps j as a counter whose carry runs from the top bit down, so j is i with its bits
        // reversed. For n = 8, i = 1, 2, 3, 4 give j = 4, 2, 6, 1. Swapping only when i < j
        // exchanges 1 and 4 once, at i = 1; a second swap at i = 4 would undo it.
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }

    // Each pass joins neighbouring transforms of len / 2 points into one of len points, so 65536
    // points take 16 passes.
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double ang = -2.0 * std::numbers::pi / (double) len;
        const Complex wl (std::cos (ang), std::sin (ang));
        for (size_t i = 0; i < n; i += len)
        {
            Complex w (1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                // Both inputs are read before either output is written, since the outputs land in
                // the same two slots.
                const Complex u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// Response of an impulse response at one frequency.
Complex responseAt (const std::vector<double>& h, double freq, double sampleRate)
{
    // Sums the Fourier series directly, so freq need not fall on a transform bin. The cost is one
    // complex exponential per sample of h, which suits a handful of frequencies but not a whole
    // spectrum.
    Complex sum {};
    const double w = 2.0 * std::numbers::pi * freq / sampleRate;
    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar (1.0, -w * (double) n);
    return sum;
}

// The three bands as the block loop builds them, one channel.
struct ThreeBands
{
    CrossoverFilter lm, mh;

    double sumOfBands (float x)
    {
        // The upper split turns the phase of whatever it divides, even after its two halves are
        // added again. The low band never goes through that split, so it takes the matching
        // all-pass instead; without it the bands would meet out of step and the sum would not be
        // flat.
        const float low = mh.allpass (lm.lowpass (x));
        const float rest = lm.highpass (x);
        return (double) low + mh.lowpass (rest) + mh.highpass (rest);
    }

    // Runs silence so that the coefficients travel to their targets. After a prepare the state is
    // zero and stays zero here, so an impulse response taken afterwards starts from rest.
    void glide (int samples)
    {
        for (int i = 0; i < samples; ++i)
            sumOfBands (0.0f);
    }
};

struct SplitCase
{
    // The lower and the upper crossover frequency. The slopes below are setting indices from 0 to
    // numSettings - 1, not decibels per octave.
    double lmHz, mhHz;
    int slopeLM, slopeMH;
    double sampleRate;
};

std::string describe (const SplitCase& c, bool glided)
{
    return std::to_string ((int) c.lmHz) + "/" + std::to_string ((int) c.mhHz) + " Hz, slopes "
           + std::to_string (c.slopeLM) + "/" + std::to_string (c.slopeMH) + " at "
           + std::to_string ((int) c.sampleRate) + (glided ? ", reached by a glide" : ", prepared");
}

// Worst deviation in dB of the summed bands from the input, 20 Hz to 20 kHz.
double worstSumDeviationDb (const SplitCase& c, bool glided)
{
    ThreeBands b;
    if (glided)
    {
        // Arrive from elsewhere, with other slopes, through the per-sample glide.
        b.lm.prepare (c.lmHz * 3.0, c.sampleRate, 7 - c.slopeLM);
        // 7 - slope differs from slope for every whole number, for example 3 gives 4, so the
        // setting changes in each glided case. The lower split comes down from three times its
        // target and the upper one climbs from 0.4 of its own.
        b.mh.prepare (c.mhHz * 0.4, c.sampleRate, 7 - c.slopeMH);
        b.lm.retarget (c.lmHz, c.sampleRate, c.slopeLM);
        b.mh.retarget (c.mhHz, c.sampleRate, c.slopeMH);
        // Each sample leaves 0.995 of the remaining distance, so after 20000 samples about 3e-44
        // of it is left.
        b.glide (20000);
    }
    else
    {
        b.lm.prepare (c.lmHz, c.sampleRate, c.slopeLM);
        b.mh.prepare (c.mhHz, c.sampleRate, c.slopeMH);
    }

    // A power of two, as fft needs. At 48 kHz the bins lie 0.73 Hz apart, and at 192 kHz 2.9 Hz,
    // still fine enough to start near 20 Hz.
    const size_t n = 1u << 16;
    std::vector<Complex> h (n);
    // A unit impulse has magnitude one at all frequencies, so the magnitude of the transformed
    // output, in dB, is directly the deviation from the input.
    for (size_t i = 0; i < n; ++i)
        h[i] = b.sumOfBands (i == 0 ? 1.0f : 0.0f);
    fft (h);

    double worst = 0.0;
    // Leaves out DC, and stops before Nyquist because the upper half of a real signal's spectrum
    // mirrors the lower.
    for (size_t k = 1; k < n / 2; ++k)
    {
        const double f = (double) k * c.sampleRate / (double) n;
        if (f >= 20.0 && f <= 20000.0)
            worst = std::max (worst, std::abs (toDb (std::abs (h[k]))));
    }
    return worst;
}

std::vector<SplitCase> flatSumCases()
{
    // From far apart to nearly touching: at 500 and 550 Hz the two transitions overlap, and a
    // phase mismatch between the bands has nowhere to hide.
    const std::pair<double, double> pairs[] = { { 80.0, 18000.0 }, { 500.0, 3000.0 }, { 1000.0, 1200.0 }, { 500.0, 550.0 } };
    std::vector<SplitCase> cases;
    for (int s = 0; s < CrossoverFilter::numSettings; ++s)
        for (auto [lm, mh] : pairs)
            cases.push_back ({ lm, mh, s, s, 48000.0 });

    // Unlike slopes on the two splits, other rates.
    cases.push_back ({ 80.0, 18000.0, 0, 7, 44100.0 });
    cases.push_back ({ 500.0, 550.0, 7, 0, 44100.0 });
    cases.push_back ({ 500.0, 550.0, 2, 5, 96000.0 });
    cases.push_back ({ 300.0, 4000.0, 6, 3, 96000.0 });
    cases.push_back ({ 80.0, 500.0, 7, 1, 192000.0 });
    cases.push_back ({ 4000.0, 4050.0, 4, 7, 192000.0 });
    return cases;
}

// Compares without tolerance, because it is meant for sections that should not have been touched
// at all. Coefficients, the four state values and two of the targets are covered.
void expectSectionsEqual (const CrossoverFilter::Section& a, const CrossoverFilter::Section& b, const std::string& what)
{
    SCOPED_TRACE (what);
    EXPECT_EQ (a.b0, b.b0);
    EXPECT_EQ (a.b1, b.b1);
    EXPECT_EQ (a.b2, b.b2);
    EXPECT_EQ (a.a1, b.a1);
    EXPECT_EQ (a.a2, b.a2);
    EXPECT_EQ (a.x1, b.x1);
    EXPECT_EQ (a.x2, b.x2);
    EXPECT_EQ (a.y1, b.y1);
    EXPECT_EQ (a.y2, b.y2);
    EXPECT_EQ (a.b0t, b.b0t);
    EXPECT_EQ (a.a1t, b.a1t);
}
} // namespace

// The limit of 0.1 dB lets the summed magnitude lie between about 0.989 and 1.012.
TEST (CrossoverFilter, ThreeBandsSumFlatForEverySlopeAndCrossoverPair)
{
    for (const auto& c : flatSumCases())
        for (bool glided : { false, true })
            EXPECT_LE (worstSumDeviationDb (c, glided), 0.1) << describe (c, glided);
}

TEST (CrossoverFilter, EachHalfHasItsLevelAndPhaseForEverySetting)
{
    // Butterworth order N of each half's square root (0: the first-order split).
    struct Expected
    {
        int stages, allpassStages, butterworthOrder;
    };
    // Indexed by setting. A half is a Butterworth filter of order N applied twice, so it has order
    // 2N and needs N second-order sections, while its all-pass has order N and needs N / 2 rounded
    // up: N = 3 gives 3 and 2. The first-order split needs no all-pass, since its halves add up to
    // exactly one.
    const Expected table[] = { { 1, 0, 0 }, { 1, 1, 1 }, { 1, 1, 1 }, { 2, 1, 2 },
                               { 2, 1, 2 }, { 3, 2, 3 }, { 3, 2, 3 }, { 4, 2, 4 } };

    const double fs = 48000.0, fc = 1000.0;
    const int n = 16384;
    for (int s = 0; s < CrossoverFilter::numSettings; ++s)
    {
        SCOPED_TRACE ("setting " + std::to_string (s));
        const auto& e = table[s];
        CrossoverFilter f;
        f.prepare (fc, fs, s);
        EXPECT_EQ (f.getStages(), e.stages);
        EXPECT_EQ (f.getAllpassStages(), e.allpassStages);

        std::vector<double> lp ((size_t) n), hp ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            const float x = i == 0 ? 1.0f : 0.0f;
            lp[(size_t) i] = f.lowpass (x);
            hp[(size_t) i] = f.highpass (x);
        }

        // The bilinear transform maps f to the analogue tan (pi f / fs) exactly.
        for (double freq : { fc / 2.0, fc, fc * 2.0 })
        {
            // Frequency relative to the crossover after the transform's warping. At 2000 Hz it is
            // 2.009 rather than 2; with N = 2 that makes p 16.28 and the low-pass gain 1 / 17.28,
            // or -24.75 dB.
            const double w = std::tan (std::numbers::pi * freq / fs) / std::tan (std::numbers::pi * fc / fs);
            // A Butterworth magnitude is 1 / sqrt (1 + w^2N); applying the filter twice squares
            // it, which removes the root in the gains below.
            const double p = std::pow (w, 2 * e.butterworthOrder);
            const double lpGain = e.butterworthOrder == 0 ? 1.0 / std::sqrt (1.0 + w * w) : 1.0 / (1.0 + p);
            const double hpGain = e.butterworthOrder == 0 ? w / std::sqrt (1.0 + w * w) : p / (1.0 + p);
            EXPECT_NEAR (toDb (std::abs (responseAt (lp, freq, fs))), toDb (lpGain), 0.01) << freq;
            EXPECT_NEAR (toDb (std::abs (responseAt (hp, freq, fs))), toDb (hpGain), 0.01) << freq;
        }

        const double atCrossover = toDb (std::abs (responseAt (lp, fc, fs)));
        // At the crossover w and p are 1, so a first-order half has gain 1 / sqrt (2) and the
        // others 1 / 2.
        EXPECT_NEAR (atCrossover, e.butterworthOrder == 0 ? -3.01 : -6.02, 0.01);

        // Linkwitz-Riley halves leave the crossover in phase, the first-order ones in quadrature.
        const double phase = std::abs (std::arg (responseAt (lp, fc, fs) / responseAt (hp, fc, fs)));
        // The argument of the quotient is the phase difference. Squared Butterworth halves of odd
        // N would by themselves be half a turn apart, so zero there also requires one half to have
        // its sign inverted.
        EXPECT_NEAR (phase, e.butterworthOrder == 0 ? std::numbers::pi / 2.0 : 0.0, 1.0e-4);
    }
}

// Feeds a constant one until everything has settled, so the last output is the gain at DC.
// Starting from four times and from a quarter of the crossover makes the coefficients arrive from
// both sides.
TEST (CrossoverFilter, SettledLowBandIsUnityAtDcFromAboveAndBelow)
{
    const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
    const double crossovers[] = { 80.0, 250.0, 1000.0, 4000.0 };

    for (double fs : rates)
        for (double fc : crossovers)
            for (double from : { fc * 4.0, fc / 4.0 })
                for (int s = 0; s < CrossoverFilter::numSettings; ++s)
                    for (bool viaPrepare : { false, true })
                    {
                        SCOPED_TRACE (std::to_string ((int) fc) + " Hz from " + std::to_string ((int) from) + " at "
                                      + std::to_string ((int) fs) + ", setting " + std::to_string (s)
                                      + (viaPrepare ? ", prepare" : ", retarget"));
                        ThreeBands b;
                        b.lm.prepare (from, fs, s);
                        // The upper split stays at 4500 Hz throughout, so only the lower filter's
                        // move is under test.
                        b.mh.prepare (4500.0, fs, s);
                        if (viaPrepare)
                            b.lm.prepare (fc, fs, s);
                        else
                            b.lm.retarget (fc, fs, s);

                        float low = 0.0f;
                        // At 192 kHz this is 0.21 s, about 17 periods of the lowest crossover, and
                        // far longer than the glide needs.
                        for (int i = 0; i < 40000; ++i)
                            low = b.mh.allpass (b.lm.lowpass (1.0f));
                        EXPECT_NEAR (toDb (low), 0.0, 0.1);

                        for (int k = 0; k < b.lm.getStages(); ++k)
                        {
                            const auto& sec = b.lm.getLowpassSection (k);
                            // The tolerance is this tight because DC gain at a low crossover rests
                            // on a tiny remainder. For 80 Hz at 192 kHz the denominator of a
                            // second-order section sums to about 6.9e-6, so a coefficient off by
                            // only 1e-7 would move the gain by more than 1%.
                            EXPECT_NEAR (sec.a1, sec.a1t, 1.0e-12);
                            EXPECT_NEAR (sec.a2, sec.a2t, 1.0e-12);
                            EXPECT_NEAR (sec.b0, sec.b0t, 1.0e-12);
                        }
                    }
}

TEST (CrossoverFilter, PrepareLeavesTheTargetsInPlaceAndTheStateClear)
{
    CrossoverFilter f;
    f.prepare (2000.0, 48000.0, 7);
    // Fills the state with non-zero values first; otherwise the zeros expected after the second
    // prepare would prove nothing.
    for (int i = 0; i < 500; ++i)
    {
        const float x = std::sin (0.3f * (float) i);
        f.lowpass (x);
        f.highpass (x);
        f.allpass (x);
    }

    f.prepare (500.0, 48000.0, 7);
    const auto check = [] (const CrossoverFilter::Section& s) {
        EXPECT_EQ (s.b0, s.b0t);
        EXPECT_EQ (s.b1, s.b1t);
        EXPECT_EQ (s.b2, s.b2t);
        EXPECT_EQ (s.a1, s.a1t);
        EXPECT_EQ (s.a2, s.a2t);
        EXPECT_EQ (s.x1, 0.0);
        EXPECT_EQ (s.x2, 0.0);
        EXPECT_EQ (s.y1, 0.0);
        EXPECT_EQ (s.y2, 0.0);
    };
    // Setting 7 runs four sections per half and two all-pass sections, so these loops reach all
    // that were in use.
    for (int k = 0; k < 4; ++k)
    {
        check (f.getLowpassSection (k));
        check (f.getHighpassSection (k));
    }
    for (int k = 0; k < 2; ++k)
        check (f.getAllpassSection (k));
}

TEST (CrossoverFilter, StageChangesKeepTheOldSectionsAndTheirState)
{
    CrossoverFilter f;
    f.prepare (800.0, 48000.0, 5);
    const auto noise = testing_support::noise (3000);
    for (float x : noise)
    {
        f.lowpass (x);
        f.highpass (x);
        f.allpass (x);
    }

    // Copies, not references, so they keep the values from before the retargets. Setting 5 uses
    // three stages and two all-pass sections; setting 1 uses one of each, which leaves exactly
    // these idle.
    const auto lp1 = f.getLowpassSection (1), lp2 = f.getLowpassSection (2);
    const auto hp1 = f.getHighpassSection (1), hp2 = f.getHighpassSection (2);
    const auto ap1 = f.getAllpassSection (1);

    f.retarget (1500.0, 48000.0, 1);
    EXPECT_EQ (f.getStages(), 1);
    EXPECT_EQ (f.getAllpassStages(), 1);
    for (float x : noise)
    {
        f.lowpass (x);
        f.highpass (x);
        f.allpass (x);
    }

    // Returns to the original frequency as well as the setting. With another frequency the targets
    // would differ and the exact comparison could not hold.
    f.retarget (800.0, 48000.0, 5);
    EXPECT_EQ (f.getStages(), 3);
    expectSectionsEqual (f.getLowpassSection (1), lp1, "low-pass 1");
    expectSectionsEqual (f.getLowpassSection (2), lp2, "low-pass 2");
    expectSectionsEqual (f.getHighpassSection (1), hp1, "high-pass 1");
    expectSectionsEqual (f.getHighpassSection (2), hp2, "high-pass 2");
    expectSectionsEqual (f.getAllpassSection (1), ap1, "all-pass 1");

    // The resumed section runs on from its old state.
    const auto before = f.getLowpassSection (1);
    f.lowpass (0.0f);
    // One sample shifts the delay line by one place, so the older slots must now hold what the
    // newer ones held before the call. Cleared state would show up here as zeros.
    EXPECT_EQ (f.getLowpassSection (1).x2, before.x1);
    EXPECT_EQ (f.getLowpassSection (1).y2, before.y1);
}

TEST (CrossoverFilter, RetargetGlidesHalfAPercentPerSample)
{
    CrossoverFilter f;
    f.prepare (500.0, 48000.0, 7);
    const CrossoverFilter::Section lp0 = f.getLowpassSection (3), hp0 = f.getHighpassSection (0), ap0 = f.getAllpassSection (1);

    ASSERT_TRUE (f.retarget (1000.0, 48000.0, 7));
    // Largest share of the way still to go among the five coefficients: 1 at the start, 0 on
    // arrival. One whose start equals its target gives 0 / 0, and std::max with worst as its first
    // argument then keeps worst.
    const auto remaining = [] (const CrossoverFilter::Section& now, const CrossoverFilter::Section& start) {
        const double cur[] = { now.b0, now.b1, now.b2, now.a1, now.a2 };
        const double tgt[] = { now.b0t, now.b1t, now.b2t, now.a1t, now.a2t };
        const double old[] = { start.b0, start.b1, start.b2, start.a1, start.a2 };
        double worst = 0.0;
        for (int i = 0; i < 5; ++i)
            worst = std::max (worst, std::abs ((tgt[i] - cur[i]) / (tgt[i] - old[i])));
        return worst;
    };

    // All three paths must be run, because sections move only as samples pass through them. The
    // share left is 0.995 after one sample, about a half after 138 and 0.0067 after 1000, which is
    // why the last check can ask for less than 0.01.
    for (int n = 1; n <= 1000; ++n)
    {
        f.lowpass (0.0f);
        f.highpass (0.0f);
        f.allpass (0.0f);
        const double expected = std::pow (0.995, n);
        ASSERT_NEAR (remaining (f.getLowpassSection (3), lp0), expected, 1.0e-9 * expected + 1.0e-12) << n;
        ASSERT_NEAR (remaining (f.getHighpassSection (0), hp0), expected, 1.0e-9 * expected + 1.0e-12) << n;
        ASSERT_NEAR (remaining (f.getAllpassSection (1), ap0), expected, 1.0e-9 * expected + 1.0e-12) << n;
    }
    EXPECT_LT (remaining (f.getLowpassSection (3), lp0), 0.01);
}

TEST (CrossoverFilter, NonFiniteInputOrFrequencyNeverPoisonsTheState)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    // These settings have one, two and four stages.
    for (int s : { 0, 3, 7 })
    {
        SCOPED_TRACE ("setting " + std::to_string (s));
        CrossoverFilter f;
        f.prepare (1000.0, 48000.0, s);
        for (float x : bad)
        {
            EXPECT_TRUE (std::isfinite (f.lowpass (x)));
            EXPECT_TRUE (std::isfinite (f.highpass (x)));
            EXPECT_TRUE (std::isfinite (f.allpass (x)));
        }
        EXPECT_TRUE (f.isFinite());

        // A copy of the section, so the comparison after the refused calls is against the old
        // target.
        const auto target = f.getLowpassSection (0);
        for (double freq : { (double) bad[0], (double) bad[1], 0.0, -100.0 })
            EXPECT_FALSE (f.retarget (freq, 48000.0, s));
        EXPECT_FALSE (f.retarget (1000.0, std::numeric_limits<double>::quiet_NaN(), s));
        EXPECT_FALSE (f.retarget (1000.0, 0.5, s));
        EXPECT_EQ (f.getLowpassSection (0).a1t, target.a1t);
        EXPECT_TRUE (f.isFinite());

        // Past Nyquist the crossover is held below it, so the sections stay stable.
        ASSERT_TRUE (f.retarget (30000.0, 44100.0, s));
        // The first 10000 samples let the glide finish, then an impulse goes in. The remaining
        // samples give it time to die away, which it would not do with unstable sections.
        float last = 0.0f;
        for (int i = 0; i < 20000; ++i)
            last = f.lowpass (i == 10000 ? 1.0f : 0.0f) + f.highpass (i == 10000 ? 1.0f : 0.0f)
                   + f.allpass (i == 10000 ? 1.0f : 0.0f);
        EXPECT_TRUE (f.isFinite());
        EXPECT_LT (std::abs (last), 1.0e-6f);

        // After a clear, silence in gives silence out.
        f.lowpass (0.7f);
        f.clearState();
        EXPECT_EQ (f.lowpass (0.0f), 0.0f);
        EXPECT_EQ (f.highpass (0.0f), 0.0f);
        EXPECT_EQ (f.allpass (0.0f), 0.0f);
    }
}

TEST (CrossoverFilter, RunningAndRetargetingAllocateNothing)
{
    CrossoverFilter f;
    f.prepare (500.0, 48000.0, 3);
    // Opened after construction and prepare, so only running and retargeting are counted.
    testing_support::AllocationScope scope;
    float acc = 0.0f;
    for (int i = 0; i < 256; ++i)
    {
        // Retargets at samples 0, 64, 128 and 192, to settings 0 to 3 and 500, 564, 628 and 692
        // Hz, so changes of stage count are included.
        if (i % 64 == 0)
            f.retarget (500.0 + i, 48000.0, i / 64);
        acc += f.lowpass (0.1f) + f.highpass (0.1f) + f.allpass (0.1f);
    }
    EXPECT_EQ (scope.count(), 0u);
    EXPECT_TRUE (std::isfinite (acc));
}

TEST (CrossoverFilter, BlockFormsEqualThePerSampleCallsBitForBit)
{
    // Every slope setting, both channels with the same and with different settings, gliding and at
    // rest, through blocks of every length the loop gives, with non-finite samples in the input.
    struct Case { int settingL, settingR; double rate; };
    std::vector<Case> cases;
    for (int s = 0; s < CrossoverFilter::numSettings; ++s)
        cases.push_back ({ s, s, s % 2 == 0 ? 44100.0 : 192000.0 });
    cases.push_back ({ 3, 6, 48000.0 });   // stage counts differ between the channels

    // Compares bit patterns, which tells 0 from -0 and lets identical NaNs match, unlike == on
    // floats.
    const auto bits = [] (float v) { std::uint32_t b; std::memcpy (&b, &v, sizeof b); return b; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "settings " << c.settingL << "/" << c.settingR << " at " << c.rate);
        // The combined form runs a split and an all-pass of another signal through one pair.
        CrossoverFilter blockL, blockR, sampleL, sampleR, apBlockL, apBlockR, apSampleL, apSampleR;
        // Each way of running has filters of its own, since sharing one would advance its state
        // twice per sample.
        CrossoverFilter bothL, bothR, otherApL, otherApR;
        for (auto* f : { &blockL, &sampleL, &apBlockL, &apSampleL, &bothL, &otherApL })
            f->prepare (300.0, c.rate, c.settingL);
        for (auto* f : { &blockR, &sampleR, &apBlockR, &apSampleR, &bothR, &otherApR })
            f->prepare (300.0, c.rate, c.settingR);
        const auto all = { &blockL, &blockR, &sampleL, &sampleR, &apBlockL, &apBlockR, &apSampleL, &apSampleR,
                           &bothL, &bothR, &otherApL, &otherApR };

        auto left = testing_support::noise (6000, 0.7f, 5);
        auto right = testing_support::noise (6000, 0.7f, 6);
        auto otherLeft = testing_support::noise (6000, 0.5f, 7);
        auto otherRight = testing_support::noise (6000, 0.5f, 8);
        left[100] = std::numeric_limits<float>::quiet_NaN();
        right[2000] = std::numeric_limits<float>::infinity();
        otherRight[3000] = -std::numeric_limits<float>::infinity();
        otherLeft[200] = std::numeric_limits<float>::infinity();   // before the move, with every section at rest

        int pos = 0;
        for (int block = 0; pos < (int) left.size(); ++block)
        {
            // All twelve filters move at the same sample and keep their setting, so the block and
            // per-sample versions remain comparable.
            if (block == 10)   // a move mid-run: the coefficients glide, then come to rest
                for (auto* f : all)
                    f->retarget (2500.0, c.rate, f->getSetting());

            // Lengths step by 7 and wrap at maxBlock, and the last is cut to what is left. They
            // must not exceed 64, the size of the buffers below.
            const int n = std::min (1 + (block * 7) % CrossoverFilter::maxBlock, (int) left.size() - pos);
            float lowL[64], lowR[64], highL[64], highR[64], apL[64], apR[64];
            CrossoverFilter::splitPair (blockL, blockR, left.data() + pos, right.data() + pos, lowL, lowR, highL, highR, n);
            // allpassPair overwrites its buffers, so it gets copies and the input stays intact for
            // the per-sample pass.
            std::copy (left.data() + pos, left.data() + pos + n, apL);
            std::copy (right.data() + pos, right.data() + pos + n, apR);
            CrossoverFilter::allpassPair (apBlockL, apBlockR, apL, apR, n);

            float bothLowL[64], bothLowR[64], bothHighL[64], bothHighR[64], bothApL[64], bothApR[64];
            std::copy (otherLeft.data() + pos, otherLeft.data() + pos + n, bothApL);
            std::copy (otherRight.data() + pos, otherRight.data() + pos + n, bothApR);
            CrossoverFilter::splitPairWithAllpass (bothL, bothR, left.data() + pos, right.data() + pos, bothLowL,
                                                   bothLowR, bothHighL, bothHighR, bothApL, bothApR, n);

            for (int i = 0; i < n; ++i)
            {
                const float xl = left[(size_t) (pos + i)], xr = right[(size_t) (pos + i)];
                // Each result is kept because it is compared twice, with the plain and the
                // combined form. Calling the filter again would advance its state and spoil all
                // later samples.
                const auto lowl = bits (sampleL.lowpass (xl)), lowr = bits (sampleR.lowpass (xr));
                const auto highl = bits (sampleL.highpass (xl)), highr = bits (sampleR.highpass (xr));
                ASSERT_EQ (bits (lowL[i]), lowl) << "sample " << pos + i;
                ASSERT_EQ (bits (lowR[i]), lowr) << "sample " << pos + i;
                ASSERT_EQ (bits (highL[i]), highl) << "sample " << pos + i;
                ASSERT_EQ (bits (highR[i]), highr) << "sample " << pos + i;
                ASSERT_EQ (bits (apL[i]), bits (apSampleL.allpass (xl))) << "sample " << pos + i;
                ASSERT_EQ (bits (apR[i]), bits (apSampleR.allpass (xr))) << "sample " << pos + i;

                ASSERT_EQ (bits (bothLowL[i]), lowl) << "sample " << pos + i;
                ASSERT_EQ (bits (bothLowR[i]), lowr) << "sample " << pos + i;
                ASSERT_EQ (bits (bothHighL[i]), highl) << "sample " << pos + i;
                ASSERT_EQ (bits (bothHighR[i]), highr) << "sample " << pos + i;
                ASSERT_EQ (bits (bothApL[i]), bits (otherApL.allpass (otherLeft[(size_t) (pos + i)]))) << "sample " << pos + i;
                ASSERT_EQ (bits (bothApR[i]), bits (otherApR.allpass (otherRight[(size_t) (pos + i)]))) << "sample " << pos + i;
            }
            pos += n;
        }
    }
}
