/*
 * Checks two small controls by calling their mouse and timer handlers directly and by painting
 * them into images. SegSwitch divides its width into labelled segments, reports a click that picks
 * another segment and slides its highlight there. NameMenu tells a click from a drag and hands the
 * drag to its parent. The slide starts from painting, so a test changes selected, takes a snapshot
 * and then runs the ticks by hand.
 */
#include <gtest/gtest.h>

#include "editor/EditorFont.h"
#include "editor/MultibandLAF.h"
#include "editor/Pal.h"
#include "ui_kit/Riso.h"
#include "editor/slots/NameMenu.h"
#include "editor/slots/SegSwitch.h"
#include "ui_kit/Motion.h"
#include "ui_kit/TextWidth.h"
#include "ui_kit/Theme.h"

namespace
{
// at is the current position and downAt the place of the press, both relative to c. Their distance
// is what separates a click from a drag in the NameMenu test.
juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt, bool dragged = false)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent (source, at, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             juce::Time::getCurrentTime(), downAt, juce::Time::getCurrentTime(), 1, dragged);
}

void click (juce::Component& c, float x, float y)
{
    c.mouseDown (eventAt (c, { x, y }, { x, y }));
    c.mouseUp (eventAt (c, { x, y }, { x, y }));
}

// The expected edges and widths are built from this measurement, so it has to use the same font
// and size as the switch's labels.
float width (const juce::String& label) { return vantle::ui::textWidth (mbInterFont (8.47f), label); }

juce::Image snapshot (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }
} // namespace

TEST (SegSwitch, EdgesShareTheSpareWidthEqually)
{
    const juce::StringArray labels ("free", "sync");
    const auto edges = SegSwitch::segEdges (labels, 68.0f);
    ASSERT_EQ (edges.size(), 3u);
    EXPECT_FLOAT_EQ (edges[0], 0.0f);
    EXPECT_NEAR (edges[2], 68.0f, 1e-4f);
    // The segments differ exactly by the difference of the labels' ink widths.
    EXPECT_NEAR ((edges[1] - edges[0]) - (edges[2] - edges[1]), width ("free") - width ("sync"), 1e-4f);

    const juce::StringArray three ("normal", "gated", "reverse");
    const auto e3 = SegSwitch::segEdges (three, 90.0f);
    const float gap = (90.0f - width ("normal") - width ("gated") - width ("reverse")) / 3.0f;
    EXPECT_NEAR (e3[1], width ("normal") + gap, 1e-4f);
    EXPECT_NEAR (e3[3], 90.0f, 1e-4f);

    // Labels that do not fit get a negative gap; no labels give the single edge 0.
    const auto tight = SegSwitch::segEdges (three, 10.0f);
    EXPECT_NEAR (tight[3], 10.0f, 1e-4f);
    EXPECT_EQ (SegSwitch::segEdges ({}, 50.0f), std::vector<float> { 0.0f });

    // Each label takes its width plus 12, the rounded sum gets 2 more, and 68 is the minimum. Two
    // labels measuring 30 together would give 2 + 54 = 56 and so end up at 68; three measuring 40
    // together would give 2 + 76 = 78.
    const auto expectedWidth = [] (const juce::StringArray& l) {
        double sum = 0.0;
        for (const auto& s : l)
            sum += (double) width (s) + 12.0;
        return std::max (68, 2 + (int) std::round (sum));
    };
    for (const auto& l : { juce::StringArray ("free", "sync"), three, juce::StringArray ("i", "ii", "iii", "iv") })
        EXPECT_EQ (SegSwitch::preferredWidth (l), expectedWidth (l));
}

TEST (SegSwitch, ClicksSelectOnlyANewSegmentInsideTheWidth)
{
    SegSwitch s;
    s.labels = juce::StringArray ("normal", "gated", "reverse");
    s.setSize (90, 14);
    std::vector<int> changes;
    s.onChange = [&] (int i) { changes.push_back (i); };

    // Uses the switch's own width of 90, so these edges are the ones its hit test works with.
    const auto edges = SegSwitch::segEdges (s.labels, 90.0f);
    click (s, 1.0f, 7.0f);                              // the selected segment
    EXPECT_TRUE (changes.empty());
    click (s, std::ceil (edges[1]), 7.0f);              // first pixel of the second segment
    EXPECT_EQ (changes, std::vector<int> { 1 });
    EXPECT_EQ (s.selected, 1);
    // The last whole pixel before the third segment. A segment includes its left edge but not its
    // right one, which is also why x = 90 further down hits nothing.
    click (s, std::ceil (edges[2]) - 1.0f, 7.0f);       // still the second
    EXPECT_EQ (changes.size(), 1u);
    click (s, 89.0f, 7.0f);
    EXPECT_EQ (changes.back(), 2);
    click (s, 0.0f, 7.0f);
    EXPECT_EQ (changes.back(), 0);
    const auto before = changes.size();
    click (s, 90.0f, 7.0f);                             // at the last edge: outside
    click (s, 200.0f, 7.0f);
    EXPECT_EQ (changes.size(), before);
    EXPECT_EQ (s.selected, 0);

    // Without labels there is one edge and so no segment to hit.
    SegSwitch empty;
    empty.setSize (60, 14);
    bool called = false;
    empty.onChange = [&] (int) { called = true; };
    click (empty, 10.0f, 7.0f);
    EXPECT_FALSE (called);
}

TEST (SegSwitch, HighlightSlidesInTicksOrJumpsWithReducedMotion)
{
    vantle::ui::ScopedReducedMotion motion (false);
    SegSwitch s;
    s.labels = juce::StringArray ("normal", "gated", "reverse");
    s.selected = 2;
    s.setSize (90, 14);

    snapshot (s);   // first shown: at its segment at once, no animation
    EXPECT_FLOAT_EQ (s.position, 2.0f);
    EXPECT_FALSE (s.isTimerRunning());

    s.selected = 0;
    // Setting selected starts nothing by itself; the next paint notices the new target and starts
    // the timer.
    snapshot (s);
    EXPECT_TRUE (s.isTimerRunning());
    EXPECT_EQ (s.getTimerInterval(), 16);

    int ticks = 0;
    // Ticks are called by hand instead of waiting for real time. The limit of 100 ends the loop if
    // the timer never stops.
    while (s.isTimerRunning() && ticks < 100)
    {
        s.timerCallback();
        ++ticks;
        if (ticks == 17)
        {
            // 2 - 17 * 0.114285715 leaves about 0.057, less than one step, so the 18th tick lands
            // on 0 instead of passing it.
            EXPECT_NEAR (s.position, 2.0f - 17.0f * 0.114285715f, 1e-4f);
        }
    }
    EXPECT_EQ (ticks, 18);   // 17 steps and a final snap
    EXPECT_FLOAT_EQ (s.position, 0.0f);

    vantle::ui::ScopedReducedMotion reduced (true);
    s.selected = 2;
    snapshot (s);
    // Allows the jump to happen in the paint or in the first tick; after that the highlight must
    // be at rest.
    s.timerCallback();
    EXPECT_FLOAT_EQ (s.position, 2.0f);
    EXPECT_FALSE (s.isTimerRunning());
}

TEST (SegSwitch, WithoutLabelsOnlyTheBoxIsDrawn)
{
    // Fills the shared palette first, because the reference box below is drawn with Pal::pal and
    // has to match the switch's colours exactly.
    Pal::fill (vantle::ui::builtInPalette (true), true);
    SegSwitch none, labelled;
    none.setSize (70, 14);
    labelled.setSize (70, 14);
    labelled.labels = juce::StringArray ("free", "sync");

    const auto a = snapshot (none), b = snapshot (labelled);

    // The box alone, drawn the way the kit draws a plain face.
    juce::Image box (juce::Image::ARGB, 70, 14, true);
    {
        juce::Graphics g (box);
        vantle::ui::riso::box (g, { 0.0f, 0.0f, 70.0f, 14.0f }, Pal::pal, false, 1.5f);
    }
    // The second count keeps the first one honest: it shows that labels do add pixels, so matching
    // the bare box on all 980 is no accident of a switch that draws nothing more.
    int same = 0, differentFromLabelled = 0;
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 70; ++x)
        {
            same += a.getPixelAt (x, y) == box.getPixelAt (x, y) ? 1 : 0;
            differentFromLabelled += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        }
    EXPECT_EQ (same, 70 * 14);
    EXPECT_GT (differentFromLabelled, 0);
}

namespace
{
// Records what the name box hands to its parent, in the parent's coordinates.
struct RecordingParent : juce::Component
{
    // e.position is relative to the component the event was made for, so the box has to convert an
    // event before passing it on.
    void mouseDrag (const juce::MouseEvent& e) override { drags.push_back (e.position); }
    void mouseUp (const juce::MouseEvent& e) override { ups.push_back (e.position); }
    std::vector<juce::Point<float>> drags, ups;
};
} // namespace

TEST (NameMenu, ClickVersusDrag)
{
    RecordingParent parent;
    parent.setSize (200, 100);
    NameMenu box;
    parent.addAndMakeVisible (box);
    box.setBounds (8, 8, 60, 16);
    int clicks = 0;
    box.onClick = [&] { ++clicks; };

    // A release inside without moving clicks.
    click (box, 10.0f, 8.0f);
    EXPECT_EQ (clicks, 1);

    // Released outside the box: nothing.
    box.mouseDown (eventAt (box, { 10, 8 }, { 10, 8 }));
    // The box is 60 wide, so x = 70 lies outside it.
    box.mouseUp (eventAt (box, { 70, 8 }, { 10, 8 }));
    EXPECT_EQ (clicks, 1);

    // Moved 5 px: still a click, though the parent saw the drag.
    box.mouseDown (eventAt (box, { 10, 8 }, { 10, 8 }));
    box.mouseDrag (eventAt (box, { 15, 8 }, { 10, 8 }, true));
    EXPECT_FALSE (box.dragging);
    // The event is flagged as dragged here as well as in the 6 px case, so the distance decides
    // and not the flag.
    box.mouseUp (eventAt (box, { 15, 8 }, { 10, 8 }, true));
    EXPECT_EQ (clicks, 2);
    // The release outside the box was not passed on either.
    EXPECT_TRUE (parent.ups.empty());

    // Moved 6 px: the parent gets the drag and the release, in its own coordinates.
    parent.drags.clear();
    box.mouseDown (eventAt (box, { 10, 8 }, { 10, 8 }));
    box.mouseDrag (eventAt (box, { 16, 8 }, { 10, 8 }, true));
    EXPECT_TRUE (box.dragging);
    box.mouseUp (eventAt (box, { 16, 8 }, { 10, 8 }, true));
    EXPECT_EQ (clicks, 2);
    ASSERT_EQ (parent.drags.size(), 1u);
    // The box sits at (8, 8) in its parent, so its own (16, 8) becomes (24, 16).
    EXPECT_EQ (parent.drags[0], juce::Point<float> (24.0f, 16.0f));
    ASSERT_EQ (parent.ups.size(), 1u);
    EXPECT_EQ (parent.ups[0], juce::Point<float> (24.0f, 16.0f));
    // Cleared by the release, so the next press starts as a possible click again.
    EXPECT_FALSE (box.dragging);
}
