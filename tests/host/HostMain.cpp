#include <gtest/gtest.h>

#include "HostSupport.h"

namespace
{
// JUCE's message manager and the plug-in formats live on the main thread for the whole run.
class HostEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        host_support::createHost();
    }

    void TearDown() override
    {
        host_support::destroyHost();
        juce.reset();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new HostEnvironment());
    return RUN_ALL_TESTS();
}
