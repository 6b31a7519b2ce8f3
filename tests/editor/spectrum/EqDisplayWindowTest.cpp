#include "editor/EditorFixture.h"

#include <cmath>

#include "editor/spectrum/SpectrumProbes.h"

using namespace editor_test;

// The editor at uiScale 1.0 in a top-level window, its display driven by xdotool.
class EqDisplayWindow : public EditorWindowFixture
{
protected:
    static juce::String str (int v) { return juce::String (v); }

    void moveTo (juce::Point<int> p)
    {
        ASSERT_EQ (xdotool ({ "mousemove", "--sync", str (p.x), str (p.y) }), 0);
        pump (40);
    }
};

TEST_F (EqDisplayWindow, DraggingTheLowMidHandleMovesItsCrossover)
{
    processor->parameters().state.setProperty ("uiScale", 1.0, nullptr);
    auto& ed = openEditor();
    ed.setName ("kestrune-eq-window");
    ed.setTopLeftPosition (40, 40);
    ed.addToDesktop (0);
    ed.setVisible (true);
    ed.toFront (false);
    ASSERT_TRUE (pumpUntil ([&] {
        return runProgram ({ "xdotool", "search", "--onlyvisible", "--name", "^kestrune-eq-window$" }) == 0;
    }));
    pump (200);

    auto& d = ed.eqDisplay;
    auto& lm = param ("xoverLM");
    ParameterRecorder recorder (lm);
    const auto axisX = [] (float hz) { return 800.0f * (std::log10 (hz) - std::log10 (20.0f)) / 3.0f; };

    // From the handle at 500 Hz to where 1 kHz sits, in window pixels (scale 1.0).
    const auto origin = d.getScreenPosition();
    const juce::Point<int> from (origin.x + juce::roundToInt (axisX (500.0f)), origin.y + 40);
    const juce::Point<int> to (origin.x + juce::roundToInt (axisX (1000.0f)), origin.y + 40);
    moveTo (from);
    ASSERT_EQ (xdotool ({ "mousedown", "1" }), 0);
    pump (40);
    for (int i = 1; i <= 5; ++i)
        moveTo ({ from.x + (to.x - from.x) * i / 5, from.y });
    ASSERT_EQ (xdotool ({ "mouseup", "1" }), 0);
    ASSERT_TRUE (pumpUntil ([&] { return recorder.ends.load() >= 1; }));

    // One window pixel is 3 / 800 of a decade, under 1 % of the frequency.
    const float hz = processor->parameters().getRawParameterValue ("xoverLM")->load();
    EXPECT_NEAR (hz, 1000.0f, 12.0f);
    EXPECT_TRUE (recorder.balanced());
    EXPECT_EQ (recorder.begins.load(), 1);

    // The handle eases onto the new crossover on the display's own timer.
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (EqDisplayProbe::posLM (d) - axisX (hz)) < 0.5f; }));
    pump (200);
    EXPECT_TRUE (screenshot (ed.getScreenBounds(), "eq-display real drag"));
}
