/*
 * Checks how keepOnScreen shrinks an editor's maximum size, and the editor itself, to the
 * display's user area. A replaceable query stands in for the real display, so each case chooses
 * its own area, or none. The bare processor and editor exist to give keepOnScreen a real
 * AudioProcessorEditor with a constrainer to work on.
 */
#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "ui_kit/KeepOnScreen.h"

using namespace vantle::ui;

namespace kit_test
{
// The least processor an editor can be made for.
struct BareProcessor : juce::AudioProcessor
{
    using juce::AudioProcessor::processBlock;
    const juce::String getName() const override { return "bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// AudioProcessorEditor has a protected constructor, so making one takes a derived type.
struct BareEditor : juce::AudioProcessorEditor
{
    explicit BareEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) {}
};
} // namespace kit_test

namespace
{
class KeepOnScreenTest : public ::testing::Test
{
protected:
    // The query is shared state and captures locals of the test by reference, so it must be
    // cleared before another test can call it.
    void TearDown() override { screen::setUserAreaForTesting ({}); }
    // Editors keep a reference to this processor; as a fixture member it outlives those made in a
    // test body.
    kit_test::BareProcessor processor;
};
} // namespace

TEST_F (KeepOnScreenTest, FitsTheMaximumAndTheEditorToTheUserArea)
{
    using R = juce::Rectangle<int>;
    struct Case
    {
        const char* name;
        std::optional<R> area;
        int minW, minH, width, height;
        int wantMaxW, wantMaxH, wantW, wantH;
    };
    // The fit leaves 30 pixels of height for a title bar, so 870 gives 840 and a height of 30
    // gives no room, which leaves the limits as they were. Both sides share one scale that never
    // exceeds 1: 1606 x 0.6349 rounds to 1020.
    const Case cases[] = {
        // s = min (840 / 1323, 1440 / 1606, 1) = 0.6349: maximum 1020 x 840, the editor with it.
        { "laptop display", R (0, 0, 1440, 870), 400, 300, 1606, 1323, 1020, 840, 1020, 840 },
        { "same display, offset", R (1440, 200, 1440, 870), 400, 300, 1606, 1323, 1020, 840, 1020, 840 },
        { "editor already fits", R (0, 0, 1440, 870), 400, 300, 800, 600, 1020, 840, 800, 600 },
        { "large display", R (0, 0, 2560, 1440), 400, 300, 1606, 1323, 1606, 1323, 1606, 1323 },
        // The minimum size holds the maximum; the editor then scales by 900 / 1323.
        { "minimum above the fit", R (0, 0, 1440, 870), 1100, 900, 1606, 1323, 1100, 900, 1093, 900 },
        { "no room below the title bar", R (0, 0, 1440, 30), 400, 300, 1606, 1323, 1606, 1323, 1606, 1323 },
        { "no display", std::nullopt, 400, 300, 1606, 1323, 1606, 1323, 1606, 1323 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        screen::setUserAreaForTesting ([&] { return c.area; });
        kit_test::BareEditor editor (processor);
        editor.setResizable (true, false);
        editor.setResizeLimits (c.minW, c.minH, 1606, 1323);
        editor.setSize (c.width, c.height);
        // An odd position, away from the origin, shows that resizing keeps the top left corner
        // where it was.
        editor.setTopLeftPosition (17, 23);

        keepOnScreen (editor);
        ASSERT_NE (editor.getConstrainer(), nullptr);
        EXPECT_EQ (editor.getConstrainer()->getMaximumWidth(), c.wantMaxW);
        EXPECT_EQ (editor.getConstrainer()->getMaximumHeight(), c.wantMaxH);
        EXPECT_EQ (editor.getWidth(), c.wantW);
        EXPECT_EQ (editor.getHeight(), c.wantH);
        EXPECT_EQ (editor.getPosition(), juce::Point<int> (17, 23));
    }
}

TEST_F (KeepOnScreenTest, EditorWithoutConstrainerIsLeftAlone)
{
    bool asked = false;
    screen::setUserAreaForTesting ([&] { asked = true; return juce::Rectangle<int> (0, 0, 300, 200); });
    kit_test::BareEditor editor (processor);
    // Without a constrainer there are no limits to shrink, so the 300 x 200 area must neither
    // resize the editor nor even be asked for.
    editor.setConstrainer (nullptr);
    editor.setSize (1606, 1323);
    keepOnScreen (editor);
    EXPECT_EQ (editor.getWidth(), 1606);
    EXPECT_EQ (editor.getHeight(), 1323);
    EXPECT_FALSE (asked);
}
