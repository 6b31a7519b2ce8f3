#pragma once

#include <functional>
#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>

namespace vantle::ui
{
// Shrinks a resizable editor's maximum size, and the editor when it is larger, to the user area
// of the display under the mouse, leaving room for the host window's title bar.
void keepOnScreen (juce::AudioProcessorEditor& editor);

namespace screen
{
// The user area of the display under the mouse (the nearest display when none contains it).
std::optional<juce::Rectangle<int>> userAreaUnderMouse();

// Replaces the display query; an empty function restores the real one.
using UserAreaQuery = std::function<std::optional<juce::Rectangle<int>>()>;
void setUserAreaForTesting (UserAreaQuery query);
} // namespace screen
} // namespace vantle::ui
