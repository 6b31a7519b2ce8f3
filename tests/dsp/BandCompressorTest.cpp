#include <gtest/gtest.h>

#include <numeric>

#include "dsp/BandCompressor.h"
#include "support/Signals.h"

using namespace testing_support;

namespace
{
constexpr float rate = 48000.0f;

struct Run
{
    std::vector<float> left, right;
};

// A second of the signal through a fresh compressor, in sub-blocks as the processor runs it.
Run compress (std::vector<float> left, std::vector<float> right, float thresholdDb, float makeup,
              const std::vector<float>* key = nullptr)
{
    BandCompressor c;
    c.prepare (rate);
    std::vector<int> all (64);
    std::iota (all.begin(), all.end(), 0);
    for (size_t pos = 0; pos + 64 <= left.size(); pos += 64)
        c.process (left.data() + pos, right.data() + pos, all.data(), 64,
                   key != nullptr ? key->data() + pos : nullptr, key != nullptr ? key->data() + pos : nullptr,
                   thresholdDb, makeup);
    return { left, right };
}

double rmsDbOfLastHalf (const std::vector<float>& v)
{
    return toDb (rms (v, v.size() / 2));
}
} // namespace

// Above the threshold the level rises a quarter as fast as the input's; below it nothing changes.
TEST (BandCompressor, FourToOneAboveTheThresholdAndUnityBelow)
{
    struct Case { float inputRmsDb, thresholdDb, expectedDb; };
    const Case cases[] = {
        { -6.0f, -20.0f, -20.0f + 14.0f / 4.0f },
        { -10.0f, -30.0f, -30.0f + 20.0f / 4.0f },
        { -30.0f, -20.0f, -30.0f },
    };
    for (const auto& c : cases)
    {
        const float amplitude = std::sqrt (2.0f) * std::pow (10.0f, c.inputRmsDb / 20.0f);
        const auto in = sine (1000.0f, rate, 48000, amplitude);
        const auto out = compress (in, in, c.thresholdDb, 1.0f);
        EXPECT_NEAR (rmsDbOfLastHalf (out.left), c.expectedDb, 0.25) << c.inputRmsDb << " at " << c.thresholdDb;
        EXPECT_EQ (out.left, out.right);
    }
}

TEST (BandCompressor, MakeupIsAPlainGainAfterTheCompression)
{
    const auto in = sine (1000.0f, rate, 48000, 0.5f);
    const auto plain = compress (in, in, -20.0f, 1.0f);
    const auto lifted = compress (in, in, -20.0f, 2.0f);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_FLOAT_EQ (lifted.left[i], 2.0f * plain.left[i]) << i;
}

// Keyed from the sidechain, the band follows the key's level, not its own.
TEST (BandCompressor, SidechainKeyDecidesTheGain)
{
    const auto band = sine (300.0f, rate, 48000, 0.05f);
    const auto loudKey = sine (1000.0f, rate, 48000, 1.0f);
    const std::vector<float> silentKey (48000, 0.0f);

    const auto ducked = compress (band, band, -20.0f, 1.0f, &loudKey);
    const auto untouched = compress (band, band, -20.0f, 1.0f, &silentKey);

    // The key sits at -3 dB RMS: 17 dB over, so the band drops by three quarters of that.
    EXPECT_NEAR (rmsDbOfLastHalf (ducked.left) - rmsDbOfLastHalf (band), -0.75 * 17.0, 0.3);
    EXPECT_EQ (untouched.left, band);
}

TEST (BandCompressor, RecoversFromNonFiniteInput)
{
    auto in = sine (1000.0f, rate, 48000, 0.5f);
    in[100] = std::numeric_limits<float>::quiet_NaN();
    in[200] = std::numeric_limits<float>::infinity();
    const auto out = compress (in, in, -20.0f, 1.0f);
    for (size_t i = 4800; i < out.left.size(); ++i)
        ASSERT_TRUE (std::isfinite (out.left[i])) << i;
    EXPECT_GT (rms (out.left, 24000), 0.05);
}
