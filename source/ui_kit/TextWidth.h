#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vantle::ui
{
// The width a single line of text takes in this font, as JUCE lays it out here. Every layout
// that depends on text size measures through this one function.
float textWidth (const juce::Font& font, const juce::String& text);
} // namespace vantle::ui
