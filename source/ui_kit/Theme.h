#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "SettingsFile.h"

namespace vantle::ui
{
// Every colour the kit draws with, for one look. Fields marked "= x" in the palette table are
// copies of x, refreshed whenever the palette is built.
struct Palette
{
    juce::Colour paper, panel, outline, title, caption, label, value, textDim, ring, ctl, ctlBorder,
        ctlText, btnText, caret, active, activeText, hi, hiText, muted, viz, guide;
    std::array<juce::Colour, 3> accent;
    std::array<juce::Colour, 3> accentText;
    juce::Colour keyInk, teal, shadow, yellow;
    bool light = true;
};

// One user-editable colour: its stored name and the palette field it edits.
struct Token
{
    const char* name;
    juce::Colour Palette::*field;
};

// The seven plain tokens; the two accent tokens ("pink", "violet") follow them as indices 7 and 8.
const std::vector<Token>& tokens();
constexpr int numTokens = 9;
const char* tokenName (int i);
juce::Colour& tokenColour (Palette& palette, int i);
const juce::Colour& tokenColour (const Palette& palette, int i);

// The look's colours with no stored edits applied.
Palette builtInPalette (bool light);

// Reads a stored colour: exactly six hex digits (other characters skipped), else nothing.
std::optional<juce::Colour> parseStoredColour (const juce::String& text);

// The shared settings file of every vantle.music plug-in.
juce::File sharedSettingsFile();
juce::PropertiesFile::Options sharedSettingsOptions();

// A typeface made from font data the system could not read still exists on Linux and draws
// nothing; such a typeface, or one without a glyph for "a", counts as missing.
bool isUsableTypeface (const juce::Typeface::Ptr& typeface);
// A typeface from font data, or null when the data is no usable font.
juce::Typeface::Ptr typefaceFromData (const void* data, size_t size);

class Theme
{
public:
    // On the shared settings file in the maker's folder.
    Theme();
    // On another file, so that tests and tools keep away from the user's own settings.
    explicit Theme (const juce::File& settingsFile);
    ~Theme();

    Palette paletteFor (bool light) const;
    juce::Font font (float height) const;
    juce::Font titleFont (float height) const;

    Palette palette;
    std::unique_ptr<SettingsFile> settings;
    bool light = true;
    juce::Typeface::Ptr sans;
    juce::Typeface::Ptr serif;

    JUCE_DECLARE_NON_COPYABLE (Theme)
};
} // namespace vantle::ui
