#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "GuiOptions.h"
#include "support/WindowManagerAtoms.h"
#include "ui_kit/UpdatesTestSupport.h"

namespace
{
// JUCE's message manager lives on the main thread for the whole run.
class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        // Every editor and update link of this binary asks a transport that never answers.
        vantle::Updates::setSetupForTesting (kit_test::offlineUpdates());
    }
    void TearDown() override
    {
        vantle::Updates::setSetupForTesting (std::nullopt);
        juce.reset();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
} // namespace

namespace gui_test
{
bool updateGoldens = false;
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // Golden images are rewritten only when asked for explicitly.
    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]) == "--update-goldens")
            gui_test::updateGoldens = true;
    testing_support::createWindowManagerAtoms();
    ::testing::AddGlobalTestEnvironment (new GuiEnvironment());
    return RUN_ALL_TESTS();
}
