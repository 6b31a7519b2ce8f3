#include "editor/EditorFixture.h"

#include "dsp/FxParams.h"

using namespace editor_test;

namespace
{
juce::String number (int v) { return juce::String (v); }

// The row of an open popup menu whose accessible title is the given text.
juce::Component* menuRow (const juce::String& text)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing())
            for (auto* row : window->getChildren())
                if (auto* handler = row->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
                    return row;
    return nullptr;
}
} // namespace

// The editor in a top-level window: the patch menu and the save window driven by real input.
class PatchesWindow : public EditorWindowFixture
{
protected:
    MultibandFXEditor& show()
    {
        auto& ed = openEditor();
        ed.setName ("kestrune-patches-window");
        ed.setTopLeftPosition (40, 40);
        ed.addToDesktop (0);
        ed.setVisible (true);
        ed.toFront (true);
        EXPECT_TRUE (pumpUntil ([&] {
            return runProgram ({ "xdotool", "search", "--onlyvisible", "--name", "^kestrune-patches-window$" }) == 0;
        }));
        pump (100);
        return ed;
    }

    static void click (juce::Point<int> p)
    {
        ASSERT_EQ (xdotool ({ "mousemove", "--sync", number (p.x), number (p.y) }), 0);
        pump (300);   // the pointer is tracked before a release may pick
        ASSERT_EQ (xdotool ({ "click", "1" }), 0);
    }
};

TEST_F (PatchesWindow, PickAPatchFromTheMenuThenSaveWithTheKeyboard)
{
    vantle::ui::ScopedReducedMotion jump (true);
    EditorModel model (*processor);
    auto& ed = show();

    model.slotEditing.setFxType (1, 0, fxFlanger);
    ASSERT_TRUE (ed.presets.save ("pad"));
    model.slotEditing.setFxType (1, 0, fxNone);
    ed.presets.setCurrent ("init");

    // a real click opens the patch menu; another picks the user patch
    click (ed.presetBar.nameButton.getScreenBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([] { return juce::Desktop::getInstance().getNumComponents() > 1; }));
    juce::Component* row = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (row = menuRow ("pad")) != nullptr; }));
    click (row->getScreenBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return ed.presetBar.nameButton.text == "pad"; }));
    EXPECT_EQ (model.slotEditing.fxType (1, 0), fxFlanger);
    pump (100);
    EXPECT_TRUE (screenshot (ed.getScreenBounds(), "patches-window-picked"));

    // "save" opens the window with the focus in its field; escape leaves without saving
    click (ed.presetBar.saveButton.getScreenBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return ed.presetBar.saveWindow != nullptr && ed.presetBar.saveWindow->isVisible(); }));
    auto& window = *ed.presetBar.saveWindow;
    ASSERT_TRUE (pumpUntil ([&] { return window.editor.hasKeyboardFocus (false); }));
    EXPECT_EQ (window.editor.getText(), "pad");
    ASSERT_EQ (xdotool ({ "type", "--delay", "20", "night" }), 0);
    ASSERT_TRUE (pumpUntil ([&] { return window.editor.getText() == "night"; }));
    EXPECT_TRUE (screenshot (ed.getScreenBounds(), "patches-window-save"));
    ASSERT_EQ (xdotool ({ "key", "Escape" }), 0);
    ASSERT_TRUE (pumpUntil ([&] { return ! window.isVisible(); }));
    EXPECT_FALSE (ed.presets.fileFor ("night").existsAsFile());

    // again, and return saves under the typed name
    click (ed.presetBar.saveButton.getScreenBounds().getCentre());
    ASSERT_TRUE (pumpUntil ([&] { return window.isVisible() && window.editor.hasKeyboardFocus (false); }));
    ASSERT_EQ (xdotool ({ "type", "--delay", "20", "night" }), 0);
    ASSERT_TRUE (pumpUntil ([&] { return window.editor.getText() == "night"; }));
    ASSERT_EQ (xdotool ({ "key", "Return" }), 0);
    ASSERT_TRUE (pumpUntil ([&] { return ! window.isVisible(); }));
    EXPECT_TRUE (ed.presets.fileFor ("night").existsAsFile());
    ASSERT_TRUE (pumpUntil ([&] { return ed.presetBar.nameButton.text == "night"; }));
}
