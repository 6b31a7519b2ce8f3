/*
 * Checks the LFO boxes inside a whole editor: how assign mode and page changes act across boxes,
 * and what the preview curve looks like in rendered pixels. The pixel tests write value, phase and
 * depth into the processor's published LFO fields, draw one box to an image and count pixels near
 * the band's accent colour. The coordinates they use rest on the fixed editor size that SetUp
 * gives.
 */
#include <cmath>

#include "editor/EditorFixture.h"

#include "dsp/LfoShapes.h"
#include "editor/Pal.h"
#include "editor/band_strip/BandChannel.h"
#include "processor/ProcessorTestSeam.h"

using namespace editor_test;

namespace
{
constexpr float x0 = 284.0f - 110.5f; // the preview's left end in a box 284 wide
constexpr float centreY = 57.0f;
constexpr float amplitude = 14.5f;
} // namespace

// The LFO boxes inside the editor, where assign mode and the page switch act.
class LfoBoxEditorTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor().setSize (892, 735);
        // Keeps a snapshot from catching an animation half way.
        vantle::ui::Motion::forceReducedForTesting (true);
    }

    BandChannel& strip (int b) { return *editor->bands[(size_t) b]; }

    // triggerClick only posts the click, so a second message is queued behind it and the loop is
    // pumped until that one has run. By then the button's handler is done and its effects can be
    // checked.
    static void click (juce::Button& button)
    {
        button.triggerClick();
        bool done = false;
        juce::MessageManager::callAsync ([&done] { done = true; });
        ASSERT_TRUE (pumpUntil ([&done] { return done; }));
    }

    static void pickPage (LfoModule& box, int page)
    {
        Mouse::click (box.pageSwitch, {}, { page == 0 ? 8.0f : 24.0f, 7.0f });
    }

    // Gives the preview its input without running any audio. lfo counts from 0 here, while assign
    // mode and the assignments count from 1.
    void publish (int lfo, float value, float phase, float depth)
    {
        ProcessorTestSeam::lfos (*processor).uiLfoValue[(size_t) lfo].store (value);
        ProcessorTestSeam::lfos (*processor).uiLfoPhase[(size_t) lfo].store (phase);
        ProcessorTestSeam::lfos (*processor).uiLfoDepth[(size_t) lfo].store (depth);
    }

    // v is in the parameter's own range; the host call takes it scaled to 0 to 1.
    void setPlain (const juce::String& id, float v) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (v)); }

    // The box drawn alone, with the current published values.
    juce::Image drawBox (LfoModule& box)
    {
        box.repaint();
        return snapshot (box);
    }

    // Rows of the preview column at x that carry the curve's ink.
    static std::vector<int> inkedRows (const juce::Image& image, int x, juce::Colour ink)
    {
        std::vector<int> rows;
        // Rows 36 to 77 take in the whole swing, 42.5 to 71.5, with a margin for the thickness of
        // the line.
        for (int y = 36; y < 78; ++y)
            if (countNear (image, { x, y, 1, 1 }, ink, 60) > 0)   // a thin line covers no pixel fully
                rows.push_back (y);
        return rows;
    }
};

// Assign mode is one number for the whole editor: 0 when off, otherwise the LFO counted from 1.
// That is why turning it on in a second box has to turn the first button off.
TEST_F (LfoBoxEditorTest, AssignTogglesAndMovesBetweenBoxes)
{
    auto& lows = strip (0).lfoA;
    auto& mids = strip (1).lfoA;

    click (lows.assignButton);
    EXPECT_EQ (editor->assignMode.get(), 1);
    EXPECT_TRUE (lows.assignButton.getToggleState());
    EXPECT_TRUE (strip (2).levelKnob.assignMode) << "every knob goes into assign state at once";

    click (lows.assignButton);
    EXPECT_EQ (editor->assignMode.get(), 0) << "a second click leaves assign mode";
    EXPECT_FALSE (lows.assignButton.getToggleState());
    EXPECT_FALSE (strip (2).levelKnob.assignMode);

    click (lows.assignButton);
    click (mids.assignButton);
    EXPECT_EQ (editor->assignMode.get(), 2) << "assign on another box moves it there";
    EXPECT_FALSE (lows.assignButton.getToggleState());
    EXPECT_TRUE (mids.assignButton.getToggleState());
}

// The LFOs are numbered through the bands first and then the pages: band + 3 * page + 1. The
// second band therefore has LFO 2 on page 0 and LFO 5 on page 1, the two numbers expected below.
TEST_F (LfoBoxEditorTest, OnlyLeavingThePageEndsItsAssignMode)
{
    auto& a = strip (1).lfoA;
    click (a.assignButton);
    ASSERT_EQ (editor->assignMode.get(), 2);

    pickPage (a, 0);
    EXPECT_EQ (editor->assignMode.get(), 2) << "a click on the page already shown changes nothing";
    EXPECT_EQ (editor->model.modulation.lfoPage (1), 0);
    EXPECT_TRUE (a.isVisible());

    // Another band's page change leaves this LFO's assign mode alone.
    pickPage (strip (0).lfoA, 1);
    EXPECT_EQ (editor->assignMode.get(), 2);
    EXPECT_TRUE (strip (0).lfoB.isVisible());

    pickPage (a, 1);
    EXPECT_EQ (editor->assignMode.get(), 0) << "the assigned LFO went out of sight";
    EXPECT_EQ (editor->model.modulation.lfoPage (1), 1);
    EXPECT_FALSE (a.isVisible());
    EXPECT_TRUE (strip (1).lfoB.isVisible()) << "the refresh swaps the boxes at once";

    click (strip (1).lfoB.assignButton);
    EXPECT_EQ (editor->assignMode.get(), 5);
    pickPage (strip (1).lfoB, 0);
    EXPECT_EQ (editor->assignMode.get(), 0);
    EXPECT_TRUE (a.isVisible());
}

TEST_F (LfoBoxEditorTest, UnipolarCurveStaysOnTheSideOfItsDepth)
{
    auto& box = strip (0).lfoA;
    setPlain ("lfoUni0", 1.0f);
    const auto ink = Pal::accent[0];
    // The areas cover rows 35 to 55 and 59 to 78. Rows 56 to 58 are left out, because the centre
    // line at 57 would put ink into both counts.
    const juce::Rectangle<int> above { 168, 35, 108, 21 }, below { 168, 59, 108, 20 };

    for (float depth : { 0.8f, -0.8f })
    {
        publish (0, 1.0f, 0.0f, depth);   // phase 0 of a sine: the dot sits on the centre line
        const auto image = drawBox (box);
        const int up = countNear (image, above, ink, 20), down = countNear (image, below, ink, 20);
        if (depth > 0.0f)
        {
            EXPECT_GT (up, 40);
            EXPECT_EQ (down, 0);
        }
        else
        {
            EXPECT_EQ (up, 0);
            EXPECT_GT (down, 40);
        }
        writePng (image, artefactsFolder().getChildFile (depth > 0.0f ? "lfo-uni-up.png" : "lfo-uni-down.png"));
    }

    // A bipolar LFO swings both ways whatever the depth's sign.
    setPlain ("lfoUni0", 0.0f);
    publish (0, 0.0f, 0.0f, -0.8f);
    const auto image = drawBox (box);
    // Half of the sine lies on each side now, so fewer pixels are asked for than from a curve
    // wholly on one side.
    EXPECT_GT (countNear (image, above, ink, 20), 15);
    EXPECT_GT (countNear (image, below, ink, 20), 15);
}

// Measures the drawn height column by column against the mean of two neighbouring shapes. It must
// also be clearly away from each of them, so a curve that snaps to either shape fails.
TEST_F (LfoBoxEditorTest, ShapeBetweenTwoShapesDrawsHalfway)
{
    auto& box = strip (1).lfoA;
    // The knob's 0 to 1 spans shapes 0 to 17, so 0.5 lands midway between 8 and 9, the two frames
    // averaged below.
    box.shapeKnob.slider.setValue (0.5, juce::sendNotificationSync);   // 8.5 of 17
    // Phase 0.999 parks the dot at about x = 270. The last measured column, for t = 0.9375, is
    // 264, so the dot adds no ink to the rows that are read.
    publish (1, 0.0f, 0.999f, 1.0f);
    const auto image = drawBox (box);
    writePng (image, artefactsFolder().getChildFile ("lfo-shape-halfway.png"));

    // In the middle of the steps of "8 steps", where it and "rise" lie far apart.
    int checked = 0;
    for (int step = 0; step < 8; ++step)
    {
        const float t = ((float) step + 0.5f) / 8.0f;
        const float steps = qerl::lfo::frameValue (8, t, nullptr), rise = qerl::lfo::frameValue (9, t, nullptr);
        // At a gap of 0.6 the halfway curve is 14.5 * 0.3 = 4.35 pixels from either shape. Closer
        // shapes would leave too little room for the 3 pixel checks below.
        if (std::abs (steps - rise) < 0.6f)
            continue;
        const int x = (int) std::floor (x0 + t * 97.0f);
        const auto rows = inkedRows (image, x, Pal::accent[1]);
        ASSERT_FALSE (rows.empty()) << t;
        // The middle of the inked rows, with 0.5 added to get from row numbers to pixel centres:
        // rows 50 to 52 give 51.5.
        const float drawn = 0.5f * (float) (rows.front() + rows.back()) + 0.5f;
        const float halfway = centreY - amplitude * 0.5f * (steps + rise);
        EXPECT_NEAR (drawn, halfway, 2.0f) << t;
        EXPECT_GT (std::abs (drawn - (centreY - amplitude * steps)), 3.0f) << t;
        EXPECT_GT (std::abs (drawn - (centreY - amplitude * rise)), 3.0f) << t;
        ++checked;
    }
    // Without this the test would pass if every step had been skipped.
    EXPECT_GT (checked, 0);
}

// Counts the ink in the same 5 by 5 area twice, with the playhead there and with it moved on to
// phase 0.9. The curve runs through the area both times, so the surplus is the dot.
TEST_F (LfoBoxEditorTest, PlayheadDotSitsOnTheCurve)
{
    auto& box = strip (1).lfoA;
    const auto ink = Pal::accent[1];
    for (bool uni : { false, true })
    {
        setPlain ("lfoUni1", uni ? 1.0f : 0.0f);
        const float phase = 0.3f;
        const float shown = std::sin (2.0f * juce::MathConstants<float>::pi * phase);
        // At phase 0.3 the sine is 0.951. The bipolar dot is at 57 - 13.8 = 43.2; the unipolar one
        // maps to 0.976 and is at 57 - 14.1 = 42.9.
        const float y = uni ? centreY - amplitude * 0.5f * (shown + 1.0f) : centreY - amplitude * shown;
        const juce::Rectangle<int> dot ((int) std::round (x0 + phase * 97.0f) - 2, (int) std::round (y) - 2, 5, 5);

        // A unipolar value is published as the bipolar one plus 1, so it runs from 0 to 2 and not
        // from 0 to 1.
        publish (1, shown + (uni ? 1.0f : 0.0f), phase, 0.5f);
        const int withDot = countNear (drawBox (box), dot, ink, 20);
        publish (1, shown + (uni ? 1.0f : 0.0f), 0.9f, 0.5f);
        const int curveOnly = countNear (drawBox (box), dot, ink, 20);
        EXPECT_GE (withDot, 15) << uni;
        EXPECT_GT (withDot, curveOnly + 5) << uni;
    }
}
