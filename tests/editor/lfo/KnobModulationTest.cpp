#include <cmath>

#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "editor/lfo/KnobModulation.h"

namespace
{
struct KnobModulationTest : ::testing::Test
{
    MultibandFXProcessor processor;

    juce::RangedAudioParameter& param (const char* id) { return *processor.parameters().getParameter (id); }
};

TEST_F (KnobModulationTest, LinearKnobClampsAtBothEnds)
{
    // "bandCompThresh0" runs linearly from -60 to 0 dB, so its knob position is the linear one.
    auto& p = param ("bandCompThresh0");
    struct Case
    {
        float value, out, depth, expected;
    };
    const Case cases[] = {
        { 0.9f, 1.0f, 1.0f, 1.0f },  // 1.4 clamped
        { 0.9f, 1.0f, -1.0f, 0.4f },
        { 0.1f, 1.0f, -1.0f, 0.0f }, // -0.4 clamped
        { 0.5f, 0.0f, 1.0f, 0.5f },
        { 0.25f, -0.5f, 0.5f, 0.125f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (lfobox::modulatedKnobPosition (p, c.value, c.out, c.depth), c.expected, 1.0e-4f)
            << c.value << " " << c.out << " " << c.depth;
}

TEST_F (KnobModulationTest, SkewedVolumeArcEndsAtTheLevelThatPlays)
{
    // The worked example of the modulation rule: "volume" (-36..+6 dB, skew 1.6) at -15 dB,
    // an LFO at output 0.5 with depth 1: x = 0.5 + 0.25 = 0.75 across the range, -4.5 dB plays.
    // The knob of a skewed range stands at ((dB + 36) / 42) ^ 1.6.
    auto knobAt = [] (double dB) { return (float) std::pow ((dB + 36.0) / 42.0, 1.6); };
    auto& volume = param ("volume");
    const float at = lfobox::modulatedKnobPosition (volume, knobAt (-15.0), 0.5f, 1.0f);
    EXPECT_NEAR (at, knobAt (-4.5), 1.0e-4f);
    EXPECT_NEAR (volume.convertFrom0to1 (at), -4.5f, 0.01f);
}

} // namespace
