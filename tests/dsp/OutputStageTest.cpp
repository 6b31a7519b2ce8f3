#include <gtest/gtest.h>

#include "dsp/OutputStage.h"
#include "support/Signals.h"

using namespace testing_support;

namespace
{
constexpr double rate = 48000.0;

// The signal as band 0, the other bands silent, through a prepared stage in 64-sample blocks.
std::vector<float> run (OutputStage& stage, const std::vector<float>& in, float volumeDb)
{
    std::vector<float> out (in.size()), silence (64, 0.0f);
    for (size_t pos = 0; pos + 64 <= in.size(); pos += 64)
    {
        const float* const l[3] = { in.data() + pos, silence.data(), silence.data() };
        stage.process (l, l, volumeDb, out.data() + pos, nullptr, 64);
    }
    return out;
}
} // namespace

TEST (OutputStage, VolumeIsDecibelsAndDriveComesInAboveZero)
{
    struct Case { float volumeDb, drive; };
    for (const auto c : { Case { 0.0f, 0.0f }, Case { -12.0f, 0.0f }, Case { 3.0f, 0.5f }, Case { 6.0f, 1.0f } })
    {
        OutputStage stage;
        stage.prepare (rate);
        const auto in = sine (200.0f, (float) rate, 24000, 0.01f);
        const auto out = run (stage, in, c.volumeDb);
        EXPECT_NEAR (stage.getDrive(), c.drive, 1.0e-3f) << c.volumeDb;
        // A small signal passes the drive curve at unity slope.
        EXPECT_NEAR (toDb (rms (out, 12000)) - toDb (rms (in, 12000)), c.volumeDb, 0.05) << c.volumeDb;
    }
}

// A first-order blocker with its pole at 0.9995 takes DC away within a few thousand samples.
TEST (OutputStage, BlocksDc)
{
    OutputStage stage;
    stage.prepare (rate);
    const auto out = run (stage, std::vector<float> (48000, 0.5f), 0.0f);
    EXPECT_NEAR (out[0], 0.5f, 1.0e-6f);
    EXPECT_LT (std::abs (out[20000]), 0.5f * std::pow (0.9995f, 20000.0f) * 1.01f + 1.0e-6f);
}

TEST (OutputStage, VolumeChangesAreEasedNotStepped)
{
    OutputStage stage;
    stage.prepare (rate);
    const std::vector<float> dc (4800, 0.25f);
    run (stage, dc, 0.0f);
    const float before = stage.getVolumeGain();
    run (stage, std::vector<float> (64, 0.25f), -20.0f);
    // 64 samples into a 20 ms ease, the gain has moved by about 1 - e^(-64 / 960) of the way.
    const float expected = 1.0f + (0.1f - 1.0f) * (1.0f - std::exp (-64.0f / 960.0f));
    EXPECT_FLOAT_EQ (before, 1.0f);
    EXPECT_NEAR (stage.getVolumeGain(), expected, 2.0e-3f);
}

TEST (OutputStage, NonFiniteSamplesComeOutAsSilenceAndPass)
{
    // With drive, and settled at 0 dB where nothing but the blocker acts.
    for (const float volumeDb : { 6.0f, 0.0f })
    {
        OutputStage stage;
        stage.prepare (rate);
        auto in = sine (200.0f, (float) rate, 4800, 0.5f);
        in[1000] = std::numeric_limits<float>::quiet_NaN();
        in[1001] = -std::numeric_limits<float>::infinity();
        const auto out = run (stage, in, volumeDb);
        for (float s : out)
            ASSERT_TRUE (std::isfinite (s)) << volumeDb;
        EXPECT_EQ (out[1000], 0.0f) << volumeDb;
        EXPECT_EQ (out[1001], 0.0f) << volumeDb;
        EXPECT_NE (out[999], 0.0f) << volumeDb;
        EXPECT_GT (rms (out, 2400), 0.1) << volumeDb;
    }
}
