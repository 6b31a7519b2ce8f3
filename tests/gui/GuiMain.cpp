#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "GuiOptions.h"

#if JUCE_LINUX
 #include <dlfcn.h>
#endif

namespace
{
// JUCE's message manager lives on the main thread for the whole run.
class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
} // namespace

namespace gui_test
{
bool updateGoldens = false;
}

#if JUCE_LINUX
namespace
{
// JUCE looks up the window manager's atoms without creating them and then uses them
// unchecked, which a bare X server without a window manager refuses (BadAtom on the first
// window). Creating them on a connection kept open for the whole run (a server resets when
// its last client leaves) lets real windows open under Xvfb.
void createWindowManagerAtoms()
{
    void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return;
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
    if (openDisplay == nullptr || internAtom == nullptr)
        return;

    static void* keptOpen = openDisplay (nullptr);
    if (keptOpen == nullptr)
        return;
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_MOTIF_WM_HINTS",
                              "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS", "_NET_WORKAREA" })
        internAtom (keptOpen, name, 0);
}
} // namespace
#endif

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // Golden images are rewritten only when asked for explicitly.
    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]) == "--update-goldens")
            gui_test::updateGoldens = true;
   #if JUCE_LINUX
    createWindowManagerAtoms();
   #endif
    ::testing::AddGlobalTestEnvironment (new GuiEnvironment());
    return RUN_ALL_TESTS();
}
