#include <gtest/gtest.h>

#include "ui_kit/KitTestSupport.h"
#include "ui_kit/Motion.h"
#include "ui_kit/PresetBar.h"
#include "ui_kit/TinyProcessor.h"

namespace
{
// Runs a program with an argument list (no shell) and waits for it.
int run (const juce::StringArray& command)
{
    juce::ChildProcess child;
    if (! child.start (command, 0))
        return -1;
    child.waitForProcessToFinish (60000);
    return (int) child.getExitCode();
}

int click (juce::Point<int> screen)
{
    if (run ({ "xdotool", "mousemove", "--sync", juce::String (screen.x), juce::String (screen.y) }) != 0)
        return -1;
    // JUCE tracks the pointer over an open menu on its own timer before a release may pick
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    return run ({ "xdotool", "click", "1" });
}

// The row of an open popup menu whose accessible title is the given text.
juce::Component* menuRow (const juce::String& text)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (window == nullptr || ! window->isShowing())
            continue;
        for (auto* row : window->getChildren())
            if (auto* handler = row->getAccessibilityHandler())
                if (handler->getTitle() == text && row->isShowing())
                    return row;
    }
    return nullptr;
}

void saveScreenshot (juce::Component& c, const juce::String& name)
{
    const auto dir = juce::File (KESTRUNE_TEST_ARTEFACTS_DIR);
    dir.createDirectory();
    juce::PNGImageFormat png;
    juce::FileOutputStream out (dir.getChildFile (name));
    if (out.openedOk())
    {
        out.setPosition (0);
        out.truncate();
        png.writeImageToStream (c.createComponentSnapshot (c.getLocalBounds()), out);
    }
}

// JUCE looks up the window manager's atoms once, when it first talks to the X server, and uses
// the missing ones as 0, which a bare X server (no window manager) refuses with a fatal error.
// Creating them first makes a bare server safe; this runs before the test main opens JUCE's
// display, and keeps its connection until the end, since a bare server forgets its atoms when
// its last client leaves.
struct WindowManagerAtoms : ::testing::Environment
{
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            return;

        using Open = void* (*) (const char*);
        using Intern = unsigned long (*) (void*, const char*, int);
        auto open = (Open) x11.getFunction ("XOpenDisplay");
        auto intern = (Intern) x11.getFunction ("XInternAtom");
        if (open == nullptr || intern == nullptr)
            return;

        display = open (nullptr);
        if (display != nullptr)
        {
            for (const char* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                      "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                      "_NET_WM_STATE_HIDDEN" })
                intern (display, atom, 0);
        }
    }

    void TearDown() override
    {
        using Close = int (*) (void*);
        if (auto close = (Close) x11.getFunction ("XCloseDisplay"); close != nullptr && display != nullptr)
            close (display);
        display = nullptr;
    }

    juce::DynamicLibrary x11 { "libX11.so.6" };
    void* display = nullptr;
};
[[maybe_unused]] auto* const windowManagerAtoms = ::testing::AddGlobalTestEnvironment (new WindowManagerAtoms());

// A surface holding the bar, drawn at twice its size so the screenshot reads.
struct Surface : juce::Component
{
    explicit Surface (vantle::ui::Theme& t) : theme (t) {}
    void paint (juce::Graphics& g) override { g.fillAll (theme.palette.paper); }
    vantle::ui::Theme& theme;
};
} // namespace

TEST (PresetBarWindow, PickingAUserPatchFromTheMenuShowsIt)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X server";

    vantle::ui::ScopedReducedMotion jump (true);   // the menu shows at once, the load lands at once
    kit_test::TempDir temp;
    kit_test::TempDir settings;
    kit_test::TinyProcessor proc;
    kit_test::FolderStore store (proc.apvts, temp.dir);
    store.folder().getChildFile ("live").createDirectory();
    store.folder().getChildFile ("live/lead.patch").replaceWithText ("<STATE><PARAM id=\"gain\" value=\"7\"/></STATE>");
    store.folder().getChildFile ("pad.patch").replaceWithText ("<STATE><PARAM id=\"gain\" value=\"2\"/></STATE>");
    store.folder().getChildFile ("lead.patch").replaceWithText ("<STATE><PARAM id=\"gain\" value=\"6.5\"/></STATE>");

    vantle::ui::Theme theme (settings.settings());
    Surface surface (theme);
    vantle::ui::PresetBar bar (theme, store);
    bar.showResetButton ({});
    surface.addAndMakeVisible (bar);
    bar.setBounds (10, 10, 200, 16);
    surface.setSize (220, 36);
    surface.setTransform (juce::AffineTransform::scale (2.0f));
    juce::Component window;
    window.addAndMakeVisible (surface);
    window.setSize (440, 72);

    window.setName ("kestrune-preset-bar");
    window.setTopLeftPosition (100, 100);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (kit_test::waitFor ([&] { return bar.nameButton.isShowing(); }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);   // let the window manager map it

    ASSERT_EQ (click (bar.nameButton.getScreenBounds().getCentre()), 0);
    juce::Component* row = nullptr;
    // the menu's own window first, then its rows
    ASSERT_TRUE (kit_test::waitFor ([&] { return juce::Desktop::getInstance().getNumComponents() > 1; }));
    ASSERT_TRUE (kit_test::waitFor ([&] { return (row = menuRow ("pad")) != nullptr; }));
    if (auto* popup = row->getTopLevelComponent())
        saveScreenshot (*popup, "preset-bar-menu.png");

    ASSERT_EQ (click (row->getScreenBounds().getCentre()), 0);
    ASSERT_TRUE (kit_test::waitFor ([&] { return store.current() == "pad"; }));
    EXPECT_FLOAT_EQ (proc.plain ("gain"), 2.0f);
    ASSERT_TRUE (kit_test::waitFor ([&] { return bar.nameButton.text == "pad"; }));
    saveScreenshot (window, "preset-bar-picked.png");
}
