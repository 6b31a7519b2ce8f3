#pragma once

#include <juce_core/juce_core.h>

namespace vantle
{
// The maker's folder "vantle.music", shared by every vantle.music plug-in: the settings
// file, the update cache, the user impulse responses and one folder per plug-in.
// macOS: ~/Library/Application Support/vantle.music; Linux: $XDG_DATA_HOME/vantle.music
// (~/.local/share/vantle.music when unset); Windows: %APPDATA%\vantle.music.
juce::File makerFolder();
} // namespace vantle
