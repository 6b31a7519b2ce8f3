/*
 * Works LFO assign mode end to end with xdotool clicks on a visible desktop window. The test turns
 * assign on in one band's LFO box, attaches a knob of another band, checks the stored assignment
 * and then undoes both steps. The clicks come from another process and arrive through the message
 * loop, so each one is followed by a pumpUntil on its effect before the next is sent.
 */
#include "editor/EditorFixture.h"

#include "editor/band_strip/BandChannel.h"

using namespace editor_test;

// Assign mode driven by real clicks in a top-level window.
class LfoAssignWindow : public EditorWindowFixture
{
protected:
    // Takes screen coordinates. The pump between move and click lets the editor handle the move
    // first. A failing ASSERT leaves only this helper; the caller's next pumpUntil is what stops
    // the test.
    void clickAt (juce::Point<int> p)
    {
        ASSERT_EQ (xdotool ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y) }), 0);
        pump (30);
        ASSERT_EQ (xdotool ({ "click", "1" }), 0);
    }
};

TEST_F (LfoAssignWindow, AssignThenClickAKnobOfAnotherBand)
{
    auto& ed = openEditor();
    // The search below matches this title exactly, so the wait ends on this window and no other.
    ed.setName ("kestrune-lfo-window");
    ed.setTopLeftPosition (40, 40);
    ed.addToDesktop (0);
    ed.setVisible (true);
    ed.toFront (false);
    ASSERT_TRUE (pumpUntil ([&] {
        return runProgram ({ "xdotool", "search", "--onlyvisible", "--name", "^kestrune-lfo-window$" }) == 0;
    }));
    pump (100);

    // "assign" on the lows' box (LFO 1), then the level knob of the highs.
    auto& lows = *ed.bands[0];
    auto& highs = *ed.bands[2];
    clickAt (lows.lfoA.assignButton.getScreenBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return ed.assignMode.get() == 1; }));
    ASSERT_TRUE (pumpUntil ([&] { return highs.levelKnob.assignMode; }));

    clickAt (highs.levelKnob.slider.getScreenBounds().getCentre());
    // tint carries the number of the attached LFO, counted from 1, and 0 for none.
    ASSERT_TRUE (pumpUntil ([&] { return highs.levelKnob.tint == 1; }));
    const auto attached = ed.model.modulation.getAssignments();
    ASSERT_EQ (attached.count ("bandLevel2"), 1u);
    EXPECT_EQ (attached.at ("bandLevel2"), 1);
    EXPECT_EQ (attached.size(), 1u);
    EXPECT_TRUE (lows.lfoA.assignButton.getToggleState());

    pump (200);
    EXPECT_TRUE (screenshot (ed.getScreenBounds(), "lfo-assign window"));

    // The same knob again releases it; "assign" again ends assign mode.
    clickAt (highs.levelKnob.slider.getScreenBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return highs.levelKnob.tint == 0; }));
    EXPECT_TRUE (ed.model.modulation.getAssignments().empty());
    clickAt (lows.lfoA.assignButton.getScreenBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return ed.assignMode.get() == 0 && ! highs.levelKnob.assignMode; }));
}
