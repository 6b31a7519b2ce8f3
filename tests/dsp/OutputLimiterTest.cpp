/*
 * Runs short buffers through a limiter set to a -1 dB threshold and a 100 ms release, and checks
 * the samples it rewrites in place together with the gain it reports. The helper prepares the
 * limiter for a sample rate before it sets threshold and release. State carries over between
 * process calls, so the later blocks of a test start from the gain the earlier ones left behind.
 */
#include <gtest/gtest.h>

#include "dsp/OutputLimiter.h"
#include "support/Signals.h"

using namespace testing_support;

namespace
{
OutputLimiter makeLimiter (double sr)
{
    OutputLimiter limiter;
    limiter.prepare (sr);
    limiter.setThresholdDb (-1.0f);
    limiter.setReleaseMs (100.0f);
    return limiter;
}
} // namespace

TEST (OutputLimiter, BelowThresholdIsExactlyUnity)
{
    auto limiter = makeLimiter (48000.0);
    auto l = sine (1000.0f, 48000.0f, 4800, 0.1f);
    auto r = l;
    const auto original = l;
    limiter.process (l.data(), r.data(), (int) l.size());
    EXPECT_EQ (l, original);
    EXPECT_EQ (r, original);

    // A peak exactly at the threshold passes as it is; a NaN among quiet samples still comes out 0.
    float atThreshold[] = { 0.8912509f, -0.8912509f, 0.3f };
    float quiet[] = { 0.1f, std::numeric_limits<float>::quiet_NaN(), -0.2f };
    // 0.8912509 is 10^(-1/20), so these peaks sit on the limit without crossing it.
    limiter.process (atThreshold, quiet, 3);
    EXPECT_EQ (atThreshold[0], 0.8912509f);
    EXPECT_EQ (atThreshold[1], -0.8912509f);
    EXPECT_EQ (quiet[0], 0.1f);
    EXPECT_EQ (quiet[1], 0.0f);
    EXPECT_EQ (quiet[2], -0.2f);
    EXPECT_EQ (limiter.getGain(), 1.0f);
}

TEST (OutputLimiter, HoldsPeaksAtMinusOneDbAndReleasesOverAHundredMilliseconds)
{
    auto limiter = makeLimiter (48000.0);
    auto l = sine (100.0f, 48000.0f, 48000, 4.0f);
    auto r = l;
    limiter.process (l.data(), r.data(), (int) l.size());
    EXPECT_LE (peak (l), 0.8912509f + 1.0e-6f);
    EXPECT_GT (peak (l), 0.88f);

    // After the loud part the gain recovers by one time constant in 100 ms.
    const float gainAfterLoud = limiter.getGain();
    std::vector<float> quietL (4800, 0.0f), quietR (4800, 0.0f);
    limiter.process (quietL.data(), quietR.data(), 4800);
    const float expected = 1.0f - (1.0f - gainAfterLoud) * std::exp (-1.0f);
    EXPECT_NEAR (limiter.getGain(), expected, 0.01f);
}

TEST (OutputLimiter, StereoLinkedAndMonoSafe)
{
    auto limiter = makeLimiter (44100.0);
    float l[] = { 2.0f, 0.0f }, r[] = { 0.5f, 0.0f };
    limiter.process (l, r, 2);
    // The louder side sets the gain: 0.8912509 / 2 = 0.4456, which brings 2.0 to the limit and 0.5
    // to about 0.2228.
    EXPECT_NEAR (l[0], 0.8912509f, 1.0e-6f);
    EXPECT_NEAR (r[0], 0.5f * 0.8912509f / 2.0f, 1.0e-6f);   // the same gain on both sides

    // With a null right channel the block is mono. A peak of 10 needs a gain near 0.089, well
    // below what the stereo block needed.
    float mono[] = { 10.0f, -10.0f, std::numeric_limits<float>::quiet_NaN() };
    limiter.process (mono, nullptr, 3);
    EXPECT_LE (std::abs (mono[0]), 0.8912509f + 1.0e-6f);
    EXPECT_LE (std::abs (mono[1]), 0.8912509f + 1.0e-6f);
    EXPECT_EQ (mono[2], 0.0f);
}
