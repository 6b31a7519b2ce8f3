#pragma once

#include "Theme.h"

namespace vantle::ui::detail
{
// What the two-half switches share: the face, the sliding indicator and the labels' font.
void drawSwitchFrame (juce::Graphics& g, int w, int h, const Palette& palette);
void drawSwitchIndicator (juce::Graphics& g, int w, int h, float position, const Palette& palette);
} // namespace vantle::ui::detail
