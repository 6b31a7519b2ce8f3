/*
 * Drives the editor, and in one test the standalone app, through a real X server with xdotool, so
 * events take the same way as a user's. Input arrives asynchronously: a test sends it, then pumps
 * the message loop until the recorder, the theme or the slider shows its effect, and checks values
 * after that. The fixture supplies the processor and a temporary home, and skips the tests when
 * there is no display. Screenshots are kept for people to look at.
 */
#include "editor/EditorFixture.h"
#include "ui_kit/Updates.h"

#include "editor/Pal.h"

using namespace editor_test;

namespace
{
juce::String text (juce::Point<int> p, bool x) { return juce::String (x ? p.x : p.y); }
} // namespace

// The editor of the test's own processor in a top-level window, driven by real input.
class EditorRealWindow : public EditorWindowFixture
{
protected:
    // Opens the editor as a named top-level window and returns once xdotool can find it. A void
    // scale leaves the property unset, which gives the default size.
    MultibandFXEditor& show (const juce::var& storedScale)
    {
        // Has to precede openEditor, so that the stored scale is there when the editor is built.
        if (! storedScale.isVoid())
            processor->parameters().state.setProperty ("uiScale", storedScale, nullptr);
        auto& ed = openEditor();
        ed.setName ("kestrune-test-window");
        ed.setTopLeftPosition (40, 40);
        ed.addToDesktop (0);
        ed.setVisible (true);
        ed.toFront (false);
        EXPECT_TRUE (pumpUntil ([&] {
            return runProgram ({ "xdotool", "search", "--onlyvisible", "--name", "^kestrune-test-window$" }) == 0;
        }));
        pump (100);
        return ed;
    }

    void moveTo (juce::Point<int> p)
    {
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ (xdotool ({ "mousemove", "--sync", text (p, true), text (p, false) }), 0);
        pump (30);
    }

    // A real vertical drag of dy window pixels from the knob's centre.
    void dragKnob (QuibKnob& knob, int dy, bool shift)
    {
        const auto from = knob.slider.getScreenBounds().getCentre();
        moveTo (from);
        if (shift)
        {
            // Shift goes down before the button and comes up after it, so the whole drag carries
            // the modifier.
            ASSERT_EQ (xdotool ({ "keydown", "shift" }), 0);
        }
        ASSERT_EQ (xdotool ({ "mousedown", "1" }), 0);
        pump (30);
        // Multiplying before dividing makes the last step land exactly on dy: -100 gives -25, -50,
        // -75 and -100.
        for (int i = 1; i <= 4; ++i)
            moveTo (from.translated (0, dy * i / 4));
        ASSERT_EQ (xdotool ({ "mouseup", "1" }), 0);
        if (shift)
        {
            ASSERT_EQ (xdotool ({ "keyup", "shift" }), 0);
        }
    }

    juce::Rectangle<int> screenArea() const { return editor->getScreenBounds(); }
};

TEST_F (EditorRealWindow, VerticalDragMovesTheKnobByDesignPixels)
{
    struct Row { const char* what; juce::var scale; bool shift; double pixelsForFullRange; };
    const Row rows[] = {
        { "scale 1.0", 1.0, false, 250.0 },
        { "default scale", {}, false, 250.0 },
        { "scale 1.0 with shift", 1.0, true, 1250.0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        auto& ed = show (row.scale);
        auto& p = param ("volume");
        // Set before the recorder exists, so this change is not counted.
        p.setValueNotifyingHost (0.2f);
        pump (20);
        ParameterRecorder recorder (p);

        const int dy = -100;
        dragKnob (ed.levelKnob, dy, row.shift);
        ASSERT_TRUE (pumpUntil ([&] { return recorder.ends.load() >= 1; }));

        // The scale is taken from the real width. At 892 pixels s is 1 and the drag ends at 0.2 +
        // 100 / 250 = 0.6, or at 0.28 with shift. At 981 pixels s is about 1.1 and the result
        // about 0.564. The tolerance of 0.004 is one design pixel without shift.
        const double s = (double) ed.getWidth() / 892.0;
        EXPECT_NEAR (p.getValue(), 0.2 + (-dy / s) / row.pixelsForFullRange, 0.004);
        EXPECT_EQ (recorder.begins.load(), 1);
        EXPECT_TRUE (recorder.balanced());

        screenshot (screenArea(), juce::String ("real-drag ") + row.what);
        editor->removeFromDesktop();
        editor.reset();
        // The next row may rely on the default scale, so the stored one must not outlive its row.
        processor->parameters().state.removeProperty ("uiScale", nullptr);
    }
}

TEST_F (EditorRealWindow, TitleClickSwitchesTheLook)
{
    auto& ed = show (1.0);
    // A copy, because the click changes Pal::bg itself.
    const auto lightPaper = Pal::bg;
    screenshot (screenArea(), "title-click light");

    const auto title = ed.titleView.getScreenBounds();
    moveTo (title.getPosition().translated (30, title.getHeight() / 2));
    ASSERT_EQ (xdotool ({ "click", "1" }), 0);
    ASSERT_TRUE (pumpUntil ([&] { return ! ed.theme.light; }));
    EXPECT_EQ (Pal::bg.getARGB(), 0xff121012u);
    pump (200);
    screenshot (screenArea(), "title-click dark");

    // The pointer has not moved, so this click hits the title again.
    ASSERT_EQ (xdotool ({ "click", "1" }), 0);
    ASSERT_TRUE (pumpUntil ([&] { return ed.theme.light; }));
    EXPECT_EQ (Pal::bg, lightPaper);
}

TEST_F (EditorRealWindow, PressDuringAGlideStopsIt)
{
    auto& ed = show (1.0);
    auto& p = param ("volume");
    p.setValueNotifyingHost (0.1f);
    pump (20);
    ParameterRecorder recorder (p);

    // The first press captures the default; the glide then runs until a press grabs the knob.
    moveTo (ed.levelKnob.slider.getScreenBounds().getCentre());
    ASSERT_EQ (xdotool ({ "click", "1" }), 0);
    ASSERT_TRUE (pumpUntil ([&] { return recorder.ends.load() == 1; }));
    ASSERT_TRUE (ed.levelKnob.motion.hasDefault);

    ASSERT_EQ (xdotool ({ "mousedown", "1" }), 0);
    ASSERT_TRUE (pumpUntil ([&] { return ed.levelKnob.slider.isMouseButtonDown(); }));
    // The button is already held here, and glideTo is called during the hold. The 400 ms that
    // follow give a glide time to show if the press did not stop it.
    const double before = ed.levelKnob.slider.getValue();
    ed.levelKnob.motion.glideTo (ed.levelKnob.motion.defaultValue);
    pump (400);
    screenshot (screenArea(), "glide stopped by a press");
    ASSERT_EQ (xdotool ({ "mouseup", "1" }), 0);
    ASSERT_TRUE (pumpUntil ([&] { return recorder.ends.load() == recorder.begins.load(); }));

    // Stopped where it was, not snapped to the default.
    EXPECT_LT (ed.levelKnob.slider.getValue(), ed.levelKnob.motion.defaultValue - 1.0);
    // The slider may be up to 3 units from where the press found it.
    EXPECT_NEAR (ed.levelKnob.slider.getValue(), before, 3.0);
    EXPECT_TRUE (recorder.balanced());
}

TEST_F (EditorRealWindow, StandaloneAppOpensItsWindow)
{
    const juce::File app (KESTRUNE_STANDALONE_APP);
    ASSERT_TRUE (app.existsAsFile()) << app.getFullPathName();

    // The app's update check finds today's answer in its cache and asks no one.
    const auto cache = vantle::Updates::cacheFile();
    // The day is the number of whole days since the epoch, as 86400000 is the milliseconds in one
    // day. It must be written before the app starts.
    cache.getParentDirectory().createDirectory();
    ASSERT_TRUE (cache.replaceWithText ("{\"day\": " + juce::String (juce::Time::currentTimeMillis() / 86400000)
                                        + ", \"latest\": {}}"));

    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { app.getFullPathName() }, 0));

    juce::String found;
    const bool appeared = pumpUntil ([&] {
        return runProgram ({ "xdotool", "search", "--onlyvisible", "--name", "^Kestrune$" }, found) == 0
            && found.trim().isNotEmpty();
    }, 120000);
    ASSERT_TRUE (appeared);
    // xdotool prints one window id per line, and the first match is used.
    const auto window = juce::StringArray::fromLines (found.trim())[0];

    juce::String geometry;
    ASSERT_EQ (runProgram ({ "xdotool", "getwindowgeometry", window }, geometry), 0);
    const auto size = geometry.fromFirstOccurrenceOf ("Geometry:", false, false).trim();
    // getIntValue stops at the first character that is not a digit, so text after the number does
    // no harm.
    const int w = size.upToFirstOccurrenceOf ("x", false, false).getIntValue();
    const int h = size.fromFirstOccurrenceOf ("x", false, false).getIntValue();
    const auto position = geometry.fromFirstOccurrenceOf ("Position:", false, false).trim();
    const int x = position.upToFirstOccurrenceOf (",", false, false).getIntValue();
    const int y = position.fromFirstOccurrenceOf (",", false, false).getIntValue();

    // A fresh instance opens its editor at the default scale, 981 x 808, inside the app's own
    // frame: a thin border, the title bar and the line about the muted input.
    EXPECT_GE (w, 981) << geometry;
    // Accepted sizes run from 981 to 997 wide and from 808 to 898 high.
    EXPECT_LE (w, 981 + 16) << geometry;
    EXPECT_GE (h, 808) << geometry;
    EXPECT_LE (h, 808 + 90) << geometry;
    pump (500);
    EXPECT_TRUE (screenshot ({ x, y, w, h }, "standalone"));

    juce::String pid;
    // The id must be above 0, because kill with 0 would signal the test's own process group.
    // Without a usable id the window is closed instead.
    if (runProgram ({ "xdotool", "getwindowpid", window }, pid) == 0 && pid.trim().getIntValue() > 0)
        ::kill ((pid_t) pid.trim().getIntValue(), SIGINT);
    else
        runProgram ({ "xdotool", "windowclose", window });
    EXPECT_TRUE (pumpUntil ([&] { return ! child.isRunning(); }, 60000));
    // Last resort, so that the app does not outlive a failed wait.
    if (child.isRunning())
        child.kill();
}
