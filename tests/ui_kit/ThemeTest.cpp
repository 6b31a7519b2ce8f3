/*
 * Compares the Theme's palettes, field by field, with a table of both built-in looks, then with
 * the same table after a colour has been stored in the settings file. Each table row pairs a
 * field's name with a function that reads it, and the followers map uses those names to say which
 * fields a stored token may change. Settings have to be written before a Theme is constructed, as
 * it takes its look and colours from them at that point. The remaining tests cover the token list
 * and the fonts with their fallbacks.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "KitTestSupport.h"
#include "ui_kit/Theme.h"

using namespace vantle::ui;
using kit_test::hex;

namespace
{
using Getter = juce::Colour (*) (const Palette&);
// Expands to two initialisers, the field's source text and a lambda that reads it. The lambda
// captures nothing, so it converts to a plain function pointer.
#define FIELD(expr) #expr, [] (const Palette& p) { return p.expr; }

// The two looks as the palette table gives them, derived fields resolved to their sources.
struct Expected
{
    const char* name;
    Getter get;
    juce::uint32 light, dark;
};

const Expected builtIn[] = {
    { FIELD (paper), 0xffece5d6, 0xff121012 },      { FIELD (panel), 0xfff7f3ea, 0xff1b181b },
    { FIELD (outline), 0xff24263a, 0xffece6d8 },    { FIELD (title), 0xff24263a, 0xffece6d8 },
    { FIELD (caption), 0xff24263a, 0xffece6d8 },    { FIELD (label), 0xff45475a, 0xffbdb7ab },
    { FIELD (value), 0xff575968, 0xffa9a397 },      { FIELD (textDim), 0xff686770, 0xff938d81 },
    { FIELD (ring), 0xff24263a, 0xffece6d8 },       { FIELD (ctl), 0xfff7f3ea, 0xff1b181b },
    { FIELD (ctlBorder), 0xff24263a, 0xffece6d8 },  { FIELD (ctlText), 0xff24263a, 0xffece6d8 },
    { FIELD (btnText), 0xff24263a, 0xffece6d8 },    { FIELD (caret), 0xff24263a, 0xffece6d8 },
    { FIELD (active), 0xff00838a, 0xff3ec4b6 },     { FIELD (activeText), 0xffffffff, 0xff121012 },
    { FIELD (hi), 0xffe2dccb, 0xff332e33 },         { FIELD (hiText), 0xff24263a, 0xffece6d8 },
    { FIELD (muted), 0xff575968, 0xffa9a397 },      { FIELD (viz), 0xfff7f3ea, 0xff1b181b },
    { FIELD (guide), 0x3d24263a, 0x33ece6d8 },      { FIELD (accent[0]), 0xffff4fa3, 0xffff6db4 },
    { FIELD (accent[1]), 0xff6b52a8, 0xffb29cf2 },  { FIELD (accent[2]), 0xffd9a400, 0xffebcb3c },
    { FIELD (accentText[0]), 0xffc02c6d, 0xffff8fc6 }, { FIELD (accentText[1]), 0xff5e4699, 0xffbfaef5 },
    { FIELD (accentText[2]), 0xff8a6800, 0xffebcb3c }, { FIELD (keyInk), 0xff24263a, 0xffece6d8 },
    { FIELD (teal), 0xff00838a, 0xff3ec4b6 },       { FIELD (shadow), 0xffff4fa3, 0xffff6db4 },
    { FIELD (yellow), 0xffffe04a, 0xffebcb3c },
};
#undef FIELD

// Which fields follow which token once a colour is stored for it.
const std::map<juce::String, std::set<juce::String>> followers = {
    { "key ink", { "keyInk", "outline", "title", "caption", "ring", "ctlBorder", "ctlText", "btnText", "caret", "hiText" } },
    { "pink", { "accent[0]", "shadow" } },
    { "teal", { "teal", "active" } },
    { "paper", { "paper" } },
};

class ThemeTest : public ::testing::Test
{
protected:
    kit_test::TempFolder temp;
};
} // namespace

TEST_F (ThemeTest, BothLooksEqualTheTableWithNoSettingsFile)
{
    Theme theme (temp.settings());
    EXPECT_TRUE (theme.light);
    for (bool light : { true, false })
    {
        const auto p = theme.paletteFor (light);
        EXPECT_EQ (p.light, light);
        for (const auto& row : builtIn)
            EXPECT_EQ (hex (row.get (p)), hex (juce::Colour (light ? row.light : row.dark)))
                << row.name << (light ? " light" : " dark");
    }
    EXPECT_EQ (hex (theme.palette.paper), "ffece5d6");
}

TEST_F (ThemeTest, StoredColoursReachOnlyTheFieldsTheyDrive)
{
    struct Case
    {
        const char* key;
        const char* value;
        // With a token, exactly the fields listed for it in followers must take the expected
        // colour.
        const char* token; // nullptr: the stored value must be ignored
        juce::uint32 expected;
    };
    const Case cases[] = {
        { "riso.dark.key ink", "ff0000", "key ink", 0xffff0000 },
        { "riso.light.pink", "00ff00", "pink", 0xff00ff00 },
        { "riso.light.teal", "123456", "teal", 0xff123456 },
        { "riso.light.Teal", "123456", nullptr, 0 },
        { "riso.light.paper", "ec-e5-d6", "paper", 0xffece5d6 },
        { "riso.light.paper", "#0a0B0c", "paper", 0xff0a0b0c },
        { "riso.light.paper", "abc", nullptr, 0 },
        { "riso.light.paper", "11223344", nullptr, 0 },
        { "riso.light.paper", "1234567", nullptr, 0 },
        { "riso.light.paper", "", nullptr, 0 },
        { "riso.light.paper", "zz", nullptr, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " = \"" + c.value + "\"");
        // A folder per case keeps a colour stored by one case from showing up in the next.
        kit_test::TempFolder folder;
        juce::StringPairArray stored (false);
        stored.set (c.key, c.value);
        kit_test::writeSettings (folder.settings(), stored);

        Theme theme (folder.settings());
        // True when the key belongs to the light look. The other look is checked as well and must
        // still equal the table.
        const bool editedLook = juce::String (c.key).startsWith ("riso.light.");
        for (bool light : { true, false })
        {
            const auto p = theme.paletteFor (light);
            const std::set<juce::String> changed = (c.token != nullptr && light == editedLook)
                                                       ? followers.at (c.token)
                                                       : std::set<juce::String> {};
            for (const auto& row : builtIn)
            {
                const auto want = changed.count (row.name) ? c.expected : (light ? row.light : row.dark);
                EXPECT_EQ (hex (row.get (p)), hex (juce::Colour (want))) << row.name << (light ? " light" : " dark");
            }
        }
    }
}

TEST_F (ThemeTest, StoredLookIsReadAtConstruction)
{
    juce::StringPairArray stored (false);
    // The look has its own key without a "riso." prefix, and "0" selects dark, so the dark panel
    // colour below is the one that reaches theme.palette.
    stored.set ("light", "0");
    stored.set ("riso.dark.panel", "010203");
    kit_test::writeSettings (temp.settings(), stored);

    Theme theme (temp.settings());
    EXPECT_FALSE (theme.light);
    EXPECT_FALSE (theme.palette.light);
    EXPECT_EQ (hex (theme.palette.panel), "ff010203");
    // ctl and viz have no stored value of their own here; they take the panel's.
    EXPECT_EQ (hex (theme.palette.ctl), "ff010203");
    EXPECT_EQ (hex (theme.palette.viz), "ff010203");
}

TEST (TokenTest, NamesAndFieldsInPanelOrder)
{
    const char* names[] = { "paper", "panel", "key ink", "label", "value", "teal", "yellow", "pink", "violet" };
    // tokens() holds seven entries and the last two names, pink and violet, are outside it.
    // Stopping here on a wrong size keeps the loop below from indexing past its end.
    ASSERT_EQ (tokens().size() + 2, std::size (names));
    EXPECT_EQ ((int) std::size (names), numTokens);

    Palette p = builtInPalette (true);
    const juce::Colour* fields[] = { &p.paper, &p.panel, &p.keyInk, &p.label, &p.value,
                                     &p.teal,  &p.yellow, &p.accent[0], &p.accent[1] };
    for (int i = 0; i < numTokens; ++i)
    {
        EXPECT_STREQ (tokenName (i), names[i]);
        // Addresses are compared because several fields share a colour, such as teal and active.
        // It also shows that tokenColour refers into the palette it is given, so writing through
        // it changes that palette.
        EXPECT_EQ (&tokenColour (p, i), fields[i]) << names[i];
        if (i < 7)
        {
            EXPECT_STREQ (tokens()[(size_t) i].name, names[i]);
        }
    }
    // Both calls must give the same list, not a fresh copy.
    EXPECT_EQ (&tokens(), &tokens());
}

TEST_F (ThemeTest, FontsUseTheEmbeddedTypefacesAndFallBackWhenUnusable)
{
    Theme theme (temp.settings());
    ASSERT_NE (theme.sans, nullptr);
    ASSERT_NE (theme.serif, nullptr);
    EXPECT_EQ (theme.font (13.0f).getTypefacePtr(), theme.sans);
    EXPECT_EQ (theme.titleFont (20.8f).getTypefacePtr(), theme.serif);
    EXPECT_FLOAT_EQ (theme.font (13.0f).getHeight(), 13.0f);
    EXPECT_GT (theme.font (13.0f).getStringWidthFloat ("abc"), 0.0f);

    const char garbage[] = "this is no font at all, only some bytes of text";
    // Bad data has to come back as null, which is the state the fallback below deals with.
    EXPECT_EQ (typefaceFromData (garbage, sizeof (garbage)), nullptr);
    EXPECT_EQ (typefaceFromData (nullptr, 0), nullptr);
    EXPECT_FALSE (isUsableTypeface (nullptr));

    // Clearing the typefaces by hand puts the theme in the state it has when no embedded font
    // could be used.
    theme.sans = nullptr;
    theme.serif = nullptr;

    const auto sans = theme.font (12.0f);
    EXPECT_EQ (sans.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FLOAT_EQ (sans.getHeight(), 12.0f);
    EXPECT_GT (sans.getStringWidthFloat ("abc"), 0.0f);

    const auto title = theme.titleFont (20.8f);
    // This is the name the Font was asked for, so it holds even where that typeface is not
    // installed; the width check shows that some face still measures text.
    EXPECT_EQ (title.getTypefaceName(), "Times New Roman");
    EXPECT_EQ (title.getTypefaceStyle(), "Italic");
    EXPECT_GT (title.getStringWidthFloat ("abc"), 0.0f);
}
