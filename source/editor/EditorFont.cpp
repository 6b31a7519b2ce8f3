#include "editor/EditorFont.h"

#include "BinaryData.h"

namespace
{
// The editor's sans is the kit's: the same embedded bytes, no second copy.
const char* const kInterFontData = BinaryData::VantleSans_ttf;
const int kInterFontDataSize = BinaryData::VantleSans_ttfSize;
} // namespace

juce::Font mbInterFont (float height)
{
    static const juce::Typeface::Ptr typeface =
        juce::Typeface::createSystemTypefaceFor (kInterFontData, (size_t) kInterFontDataSize);
    return juce::Font (typeface).withHeight (height);
}
