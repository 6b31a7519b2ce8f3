#pragma once

#include <array>

#include <juce_graphics/juce_graphics.h>

#include "ui_kit/Theme.h"

// The editor's colours, one set for the whole process: every editor paints with the values
// of the last theme applied by any of them.
namespace Pal
{
inline juce::Colour bg, panel, title, caption, text, value, textDim, ring, ctl, border, ctlBorder, ctlText,
    btnText, caret, active, activeText, hi, hiText, viz, line;

// Per LFO 1..6, indexed by the LFO number minus 1.
inline std::array<juce::Colour, 6> accent {}, accentText {}, arcInk {};

// The whole palette, for the kit's drawing routines.
inline vantle::ui::Palette pal {};

// Fills every token from a palette; light is the theme's own flag.
void fill (const vantle::ui::Palette& palette, bool light);
} // namespace Pal
