#pragma once

#if defined (__linux__)
 #include <dlfcn.h>
#endif

namespace testing_support
{
// JUCE looks up the window manager's atoms without creating them and then uses them
// unchecked, which a bare X server without a window manager refuses (BadAtom on the first
// window). Creating them on a connection kept open for the whole run (a server resets when
// its last client leaves) lets real windows open under Xvfb. Call before JUCE starts.
inline void createWindowManagerAtoms()
{
#if defined (__linux__)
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
#endif
}
} // namespace testing_support
