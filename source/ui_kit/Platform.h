#pragma once

#include <functional>

#include <juce_core/juce_core.h>

namespace vantle::ui
{
// Opens an http or https page in the user's browser; anything else, or no opener on the
// system, does nothing.
void openInBrowser (const juce::URL& url);

// Shows a folder in the file manager (for a file: the folder holding it); nothing when it
// does not exist or the system has no opener.
void revealFolder (const juce::File& folder);

// Asks the desktop whether the user wants less motion, uncached (Motion::reduced caches it).
bool systemAsksToReduceMotion();

namespace platform
{
// Replaces starting the opener: receives the program and its arguments, e.g.
// { "xdg-open", "https://..." }. An empty function restores the real launch.
using Launcher = std::function<void (const juce::StringArray& command)>;
void setLauncherForTesting (Launcher launcher);

// The real launch: runs the program found on PATH with these arguments, detached, no shell.
// False when the program is missing or could not be started.
bool launchDetached (const juce::StringArray& command);
} // namespace platform
} // namespace vantle::ui
