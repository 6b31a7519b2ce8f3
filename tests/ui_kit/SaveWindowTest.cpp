/*
 * Drives a SaveWindow through its own editor, buttons and callbacks and checks what is saved,
 * shown and dismissed. A table of step lists covers naming, the replace question, failure and
 * cancelling, each row with a new window, parent and settings folder. The handlers are called
 * directly, so no message loop has to run. A second test covers the window's tie to its parent,
 * including the parent being destroyed first.
 */
#include <gtest/gtest.h>

#include "ui_kit/KitTestSupport.h"
#include "ui_kit/TinyProcessor.h"
#include "ui_kit/SaveWindow.h"

using vantle::ui::SaveWindow;

TEST (SaveOverlay, ActionsTable)
{
    struct Row
    {
        const char* what;
        std::vector<juce::String> steps;   // "type:x", "return", "save", "cancel", "escape", "fail"
        // Names passed to onSave in order, whether or not the save succeeded; the fields after it
        // describe the window once the last step is done.
        juce::StringArray saved;
        bool visible;
        bool replace;
        bool failed;
        const char* button;
    };
    const Row rows[] = {
        { "a new name saves and closes", { "type:new", "return" }, { "new" }, false, false, false, "save" },
        { "an existing other name asks first", { "type:taken", "return" }, {}, true, true, false, "replace" },
        { "a second confirm replaces", { "type:taken", "return", "save" }, { "taken" }, false, false, false, "save" },
        { "typing takes the question back", { "type:taken", "return", "type:taken2" }, {}, true, false, false, "save" },
        { "the edited name asks again when it exists too",
          { "type:taken", "return", "type:taken", "return" }, {}, true, true, false, "replace" },
        { "an empty name keeps the window", { "type:  / . ", "return" }, {}, true, false, false, "save" },
        { "escape saves nothing", { "type:new", "escape" }, {}, false, false, false, "save" },
        { "cancel saves nothing", { "type:new", "cancel" }, {}, false, false, false, "save" },
        { "a failed save keeps the window with its message", { "fail", "type:new", "return" }, { "new" }, true, false, true, "save" },
        { "typing after a failure clears the message", { "fail", "type:new", "return", "type:other" }, { "new" }, true, false, false, "save" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        kit_test::TempDir folder;
        vantle::ui::Theme theme (folder.settings());
        juce::Component parent;
        parent.setSize (500, 400);

        juce::StringArray saved;
        bool failing = false;
        int dismissed = 0;
        SaveWindow window (theme, parent, "save patch", "patch");
        // Cleaning can leave nothing: "  / . " loses its slash and dot, and trimming removes the
        // spaces that remain, so that row counts as an empty name.
        window.clean = [] (const juce::String& s) { return s.removeCharacters ("/.").trim(); };
        // Every name that begins with "taken" exists, so "taken2" would also lead to the question.
        window.exists = [] (const juce::String& name) { return name.startsWith ("taken"); };
        window.onSave = [&] (const juce::String& name) {
            // The name is recorded before the result is returned, which is why the failing rows
            // still expect "new" in saved.
            saved.add (name);
            return ! failing;
        };
        window.onDismiss = [&] { ++dismissed; };
        // The callbacks are set before the window opens, so each step finds them in place.
        window.open ({});

        for (const auto& step : row.steps)
        {
            if (step.startsWith ("type:"))
            {
                // what typing does, without waiting for the editor's asynchronous report
                window.editor.setText (step.fromFirstOccurrenceOf (":", false, false), false);
                window.editor.onTextChange();
            }
            else if (step == "return")
                window.editor.onReturnKey();
            else if (step == "save")
                window.saveButton.onClick();
            else if (step == "cancel")
                window.cancelButton.onClick();
            else if (step == "escape")
                EXPECT_TRUE (window.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
            else if (step == "fail")
                failing = true;
        }

        EXPECT_EQ (saved, row.saved);
        EXPECT_EQ (window.isVisible(), row.visible);
        EXPECT_EQ (window.replace, row.replace);
        EXPECT_EQ (window.failed, row.failed);
        EXPECT_EQ (window.saveButton.text, juce::String (row.button));
        // Closing must report exactly once, by whichever way the window closed, and an open window
        // must not have reported at all.
        EXPECT_EQ (dismissed, row.visible ? 0 : 1);

        // the panel grows by 18 for the question or the failure line
        const int ph = row.replace || row.failed ? 106 : 88;
        // The panel is centred in a parent 400 high. At height 88 it starts at 156 and the button
        // sits at 156 + 46 = 202; at 106 it starts at 147 and the button sits at 147 + 64 = 211.
        EXPECT_EQ (window.cancelButton.getY(), (400 - ph) / 2 + (ph == 106 ? 64 : 46));
    }
}

TEST (SaveOverlay, FollowsItsParentAndOutlivesIt)
{
    kit_test::TempDir folder;
    vantle::ui::Theme theme (folder.settings());
    // Held by pointer so that the parent can be destroyed while the window is still alive.
    auto parent = std::make_unique<juce::Component>();
    parent->setSize (300, 200);
    SaveWindow window (theme, *parent, "save patch", "patch");
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
    parent->setSize (640, 480);
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 0, 640, 480));
    // The prompt is built from the last constructor argument, "patch".
    EXPECT_EQ (window.editor.getTextToShowWhenEmpty(), "patch name");
    parent.reset();
    // The window must drop its pointer when the parent goes, since its own destructor runs later.
    EXPECT_EQ (window.parent, nullptr);
}
