/*
 * Returns JUCE's fractional width unrounded, leaving any rounding to the caller.
 */
#include "TextWidth.h"

namespace vantle::ui
{
float textWidth (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}
} // namespace vantle::ui
