// Damaged project state as a host hands it over: refused quickly, the running state kept.
#include <gtest/gtest.h>

#include "HostSupport.h"

using namespace host_support;

namespace
{
class HostedDocuments : public ::testing::TestWithParam<Format>
{
};

std::string formatLabel (const ::testing::TestParamInfo<Format>& info)
{
    return formatName (info.param);
}

// Reserves the full length up front: 200000 copies of a three-character tag make 600000 characters
// without regrowing.
std::string repeat (const std::string& s, int n)
{
    std::string out;
    out.reserve (s.size() * (size_t) n);
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}
} // namespace

TEST_P (HostedDocuments, DamagedDocumentsAreRefusedAndTheStateKept)
{
    auto instance = host().createOrFail (GetParam());
    ASSERT_NE (instance, nullptr);
    prepare (*instance, 48000.0, 256);

    auto* volume = findParameter (*instance, "volume");
    ASSERT_NE (volume, nullptr);
    // Set before the baseline is taken, so the document compared against below already holds this
    // value.
    volume->setValue (0.3f);
    settle (*instance);
    const auto before = processorDocument (*instance, GetParam());
    ASSERT_NE (before, nullptr);

    // Each of these once hung or crashed JUCE's parser, or would reach it unchecked.
    const std::string cases[] = {
        "<STATE><?" "?>h</STATE>",
        "<?xml version=\"1.0\"?><STATE><STATE><?pi x?>text</STATE></STATE>",
        "<STATE><SLOTS><!-- > --><?a?>b</SLOTS></STATE>",
        "<STATE>" + repeat ("<a>", 200000),
        "<STATE>" + repeat ("<a><!-->-->", 50000),
    };

    // The cases share one instance and one baseline, so a change let through by one case also
    // shows up in those after it.
    for (const auto& bytes : cases)
    {
        const auto state = wrapProcessorBytes (*instance, GetParam(), juce::MemoryBlock (bytes.data(), bytes.size()));
        // An empty wrapping would hand the plug-in nothing, and the case would pass without
        // testing anything.
        ASSERT_GT (state.getSize(), 0u);
        instance->setStateInformation (state.getData(), (int) state.getSize());
        settle (*instance);

        const auto after = processorDocument (*instance, GetParam());
        // Has to stop the test here, since the next line dereferences the document. Only the first
        // 60 characters are printed, as the longest case runs to 600007.
        ASSERT_NE (after, nullptr) << bytes.substr (0, 60);
        // Passing false makes the order of attributes count too, so the saved document must match
        // the baseline exactly in structure.
        EXPECT_TRUE (after->isEquivalentTo (before.get(), false)) << bytes.substr (0, 60);
        EXPECT_NEAR (volume->getValue(), 0.3f, 1.0e-4f) << bytes.substr (0, 60);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedDocuments, ::testing::Values (Format::vst3, Format::lv2), formatLabel);
