/*
 * Turns the stored settings into the palette and fonts the kit draws with. A palette is built in
 * three steps whose order matters: the table's own colours, then the user's stored edits, then the
 * fields that copy others, so that an edit reaches its copies. Theme loads the bundled typefaces
 * and its settings, picks the look and then builds its palette. A typeface that fails the checks
 * here is held as null, and the font methods fall back to a font by name.
 */
#include "Theme.h"

#include <BinaryData.h>

#include "platform/MakerFolder.h"

#if JUCE_LINUX || JUCE_BSD
 #include <ft2build.h>
 #include FT_FREETYPE_H
#endif

namespace vantle::ui
{
namespace
{
using Field = juce::Colour& (*) (Palette&);

// Yields a function because a pointer to member cannot name one element of an array field such as
// accent[0]. The lambda captures nothing, which is what lets it convert to the plain function
// pointer in Field.
#define VANTLE_FIELD(expr) [] (Palette& p) -> juce::Colour& { return p.expr; }

// The two looks, field by field. A row with a source is a copy of that field once the stored
// colours are applied; its own values are unused.
struct PaletteRow
{
    Field field;
    juce::uint32 light, dark;
    Field copyOf = nullptr;
};

// The fields copied from (keyInk, panel, teal and accent[0]) are rows with colours of their own,
// not copies, so derive gets by with one pass in any row order. A copy of a copy could pick up a
// stale colour.
const PaletteRow paletteRows[] = {
    { VANTLE_FIELD (paper), 0xffece5d6, 0xff121012 },
    { VANTLE_FIELD (panel), 0xfff7f3ea, 0xff1b181b },
    { VANTLE_FIELD (outline), 0, 0, VANTLE_FIELD (keyInk) },
    { VANTLE_FIELD (title), 0, 0, VANTLE_FIELD (keyInk) },
    { VANTLE_FIELD (caption), 0, 0, VANTLE_FIELD (keyInk) },
    { VANTLE_FIELD (label), 0xff45475a, 0xffbdb7ab },
    { VANTLE_FIELD (value), 0xff575968, 0xffa9a397 },
    { VANTLE_FIELD (textDim), 0xff686770, 0xff938d81 },
    { VANTLE_FIELD (ring), 0, 0, VANTLE_FIELD (keyInk) },
    { VANTLE_FIELD (ctl), 0, 0, VANTLE_FIELD (panel) },
    { VANTLE_FIELD (ctlBorder), 0, 0, VANTLE_FIELD (keyInk) },
    { VANTLE_FIELD (ctlText), 0, 0, VANTLE_FIELD (keyInk) },
    { VANTLE_FIELD (btnText), 0, 0, VANTLE_FIELD (keyInk) },
    { VANTLE_FIELD (caret), 0, 0, VANTLE_FIELD (keyInk) },
    { VANTLE_FIELD (active), 0, 0, VANTLE_FIELD (teal) },
    { VANTLE_FIELD (activeText), 0xffffffff, 0xff121012 },
    { VANTLE_FIELD (hi), 0xffe2dccb, 0xff332e33 },
    { VANTLE_FIELD (hiText), 0, 0, VANTLE_FIELD (keyInk) },
    { VANTLE_FIELD (muted), 0xff575968, 0xffa9a397 },
    { VANTLE_FIELD (viz), 0, 0, VANTLE_FIELD (panel) },
    { VANTLE_FIELD (guide), 0x3d24263a, 0x33ece6d8 },
    { VANTLE_FIELD (accent[0]), 0xffff4fa3, 0xffff6db4 },
    { VANTLE_FIELD (accent[1]), 0xff6b52a8, 0xffb29cf2 },
    { VANTLE_FIELD (accent[2]), 0xffd9a400, 0xffebcb3c },
    { VANTLE_FIELD (accentText[0]), 0xffc02c6d, 0xffff8fc6 },
    { VANTLE_FIELD (accentText[1]), 0xff5e4699, 0xffbfaef5 },
    { VANTLE_FIELD (accentText[2]), 0xff8a6800, 0xffebcb3c },
    { VANTLE_FIELD (keyInk), 0xff24263a, 0xffece6d8 },
    { VANTLE_FIELD (teal), 0xff00838a, 0xff3ec4b6 },
    { VANTLE_FIELD (shadow), 0, 0, VANTLE_FIELD (accent[0]) },
    { VANTLE_FIELD (yellow), 0xffffe04a, 0xffebcb3c },
};

#undef VANTLE_FIELD

void fillBuiltIn (Palette& p, bool light)
{
    for (const auto& row : paletteRows)
        if (row.copyOf == nullptr)
            row.field (p) = juce::Colour (light ? row.light : row.dark);
    // derive reads this flag, so it is set before derive runs.
    p.light = light;
}

void derive (Palette& p)
{
    for (const auto& row : paletteRows)
        if (row.copyOf != nullptr)
            row.field (p) = row.copyOf (p);
    // activeText follows the look alone, whatever the user has made of teal.
    p.activeText = juce::Colour (p.light ? 0xffffffffu : 0xff121012u);
}

#if JUCE_LINUX || JUCE_BSD
// JUCE's Linux typeface dereferences a face FreeType refused, so the data is tried first.
bool freeTypeReads (const void* data, size_t size)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return false;
    bool ok = false;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0)
    {
        // Index 0 is FreeType's missing glyph, so a face that opens but has no "a" is refused as
        // well.
        ok = FT_Get_Char_Index (face, 'a') != 0;
        FT_Done_Face (face);
    }
    FT_Done_FreeType (library);
    return ok;
}
#endif
} // namespace

const std::vector<Token>& tokens()
{
    // The names are part of the stored keys ("riso.light.key ink"), so renaming one orphans the
    // edits users have saved under it. The order fixes the indices that tokenName and tokenColour
    // share.
    static const std::vector<Token> rows {
        { "paper", &Palette::paper },   { "panel", &Palette::panel }, { "key ink", &Palette::keyInk },
        { "label", &Palette::label },   { "value", &Palette::value }, { "teal", &Palette::teal },
        { "yellow", &Palette::yellow },
    };
    return rows;
}

const char* tokenName (int i)
{
    const auto& rows = tokens();
    if (i < (int) rows.size())
        return rows[(size_t) juce::jmax (0, i)].name;
    return i == (int) rows.size() ? "pink" : "violet";
}

juce::Colour& tokenColour (Palette& palette, int i)
{
    // A negative index counts as 0. With seven rows, 7 gives accent[0] and 8 gives accent[1]; the
    // clamp keeps larger indices inside the array, at accent[2].
    const auto& rows = tokens();
    if (i < (int) rows.size())
        return palette.*(rows[(size_t) juce::jmax (0, i)].field);
    return palette.accent[(size_t) juce::jlimit (0, 2, i - (int) rows.size())];
}

const juce::Colour& tokenColour (const Palette& palette, int i)
{
    return tokenColour (const_cast<Palette&> (palette), i);
}

Palette builtInPalette (bool light)
{
    Palette p;
    fillBuiltIn (p, light);
    derive (p);
    return p;
}

std::optional<juce::Colour> parseStoredColour (const juce::String& text)
{
    // Byte by byte: every hex digit is one byte in UTF-8, and no walk over bytes can run past
    // the end, whatever the text holds.
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();
    juce::uint32 rgb = 0;
    int digits = 0;
    for (size_t i = 0; i < numBytes; ++i)
    {
        const auto c = (unsigned char) bytes[i];
        const int d = c < 0x80 ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) c) : -1;
        if (d < 0)
            continue;
        // A seventh digit ends it, so an eight-digit colour with alpha is refused rather than cut
        // short. "#ff4fa3" skips the # and gives 0xffff4fa3, always opaque.
        if (++digits > 6)
            return std::nullopt;
        rgb = (rgb << 4) | (juce::uint32) d;
    }
    if (digits != 6)
        return std::nullopt;
    return juce::Colour (0xff000000u | rgb);
}

juce::File sharedSettingsFile()
{
    return vantle::makerFolder().getChildFile ("family.settings");
}

juce::PropertiesFile::Options sharedSettingsOptions()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "family";
    o.filenameSuffix = ".settings";
    o.folderName = "vantle.music";
    o.osxLibrarySubFolder = "Application Support";
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    // Nothing is saved on a timer: a change waits in memory until a save is asked for or the
    // SettingsFile is destroyed.
    o.millisecondsBeforeSaving = -1;
    o.commonToAllUsers = false;
    o.ignoreCaseOfKeyNames = false;
    o.doNotSave = false;
    o.processLock = nullptr;
    return o;
}

juce::Typeface::Ptr typefaceFromData (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;
#if JUCE_LINUX || JUCE_BSD
    if (! freeTypeReads (data, size))
        return nullptr;
#endif
    auto typeface = juce::Typeface::createSystemTypefaceFor (data, size);
    return isUsableTypeface (typeface) ? typeface : nullptr;
}

bool isUsableTypeface (const juce::Typeface::Ptr& typeface)
{
    if (typeface == nullptr || typeface->getName().isEmpty())
        return false;

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface->getGlyphPositions ("a", glyphs, offsets);
    // The offsets hold one entry more than the glyphs, so offsets[1] is where "a" ends. Glyph 0 is
    // the missing glyph, and a font that gives "a" no width is refused.
    return glyphs.size() == 1 && glyphs[0] > 0 && offsets.size() > 1 && offsets[1] > 0.0f;
}

Theme::Theme() : Theme (sharedSettingsFile()) {}

Theme::Theme (const juce::File& settingsFile)
    : settings (std::make_unique<SettingsFile> (settingsFile, sharedSettingsOptions()))
{
    light = true;
    sans = typefaceFromData (BinaryData::VantleSans_ttf, (size_t) BinaryData::VantleSans_ttfSize);
    serif = typefaceFromData (BinaryData::VantleSerifItalic_ttf, (size_t) BinaryData::VantleSerifItalic_ttfSize);
    settings->reload();
    // The look is settled before the palette because it picks the stored keys used. With no file,
    // or one that cannot be read, there is no "light" entry and the light look is taken.
    light = settings->getBoolValue ("light", true);
    palette = paletteFor (light);
}

Theme::~Theme()
{
    serif = nullptr;
    sans = nullptr;
    // Destroying the SettingsFile saves changes still held in memory.
    settings.reset();
}

Palette Theme::paletteFor (bool forLight) const
{
    Palette p;
    fillBuiltIn (p, forLight);

    const juce::String prefix = forLight ? "riso.light." : "riso.dark.";
    const auto& stored = settings->getAllProperties();
    for (int i = 0; i < numTokens; ++i)
    {
        // For example "riso.dark.teal". An edit of teal also shows in active, and one of pink
        // (accent[0]) in shadow, because derive runs after this loop. Text that is no colour
        // leaves the built-in one in place.
        const auto key = prefix + tokenName (i);
        if (! stored.containsKey (key))
            continue;
        if (auto colour = parseStoredColour (stored[key]))
            tokenColour (p, i) = *colour;
    }

    derive (p);
    return p;
}

juce::Font Theme::font (float height) const
{
    if (isUsableTypeface (sans))
        return juce::Font (sans).withHeight (height);
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, juce::Font::plain);
}

juce::Font Theme::titleFont (float height) const
{
    if (isUsableTypeface (serif))
        return juce::Font (serif).withHeight (height);
    return juce::Font ("Times New Roman", "Italic", height);
}
} // namespace vantle::ui
