#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Theme.h"

namespace vantle::ui
{
// The kit's font and colours on a text editor, existing text included. The font is always
// 8.47 high; the last argument is accepted for callers' convenience.
void styleTextEditor (juce::TextEditor& editor, Theme& theme, float = 0.0f);
} // namespace vantle::ui
