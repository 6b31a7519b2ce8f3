/*
 * Checks that the global colour tokens in Pal, and the look-and-feel colours derived from them,
 * follow the editor's theme. Opening an editor fills the tokens from the light palette; toggling
 * the theme or applying an edited palette overwrites the same globals in place. The tests
 * therefore copy the tokens before a change and compare the copies with the live values after it.
 * Edits go through the theme's settings, so they cover the path from stored hex text through the
 * rebuilt palette to the tokens.
 */
#include "editor/EditorFixture.h"

#include "editor/MultibandLAF.h"
#include "editor/Pal.h"

using namespace editor_test;

namespace
{
// A snapshot by value. References into Pal would follow the next theme change and compare a token
// with itself.
struct Tokens
{
    std::vector<juce::uint32> colours;
    bool light = false;
};

// Reads the tokens in a fixed order, so two snapshots can be compared as whole vectors: entry n is
// the same token in both.
Tokens readTokens()
{
    Tokens t;
    for (const auto* c : { &Pal::bg, &Pal::panel, &Pal::title, &Pal::caption, &Pal::text, &Pal::value, &Pal::textDim,
                           &Pal::ring, &Pal::ctl, &Pal::border, &Pal::ctlBorder, &Pal::ctlText, &Pal::btnText,
                           &Pal::caret, &Pal::active, &Pal::activeText, &Pal::hi, &Pal::hiText, &Pal::viz, &Pal::line })
        t.colours.push_back (c->getARGB());
    for (const auto* array : { &Pal::accent, &Pal::accentText, &Pal::arcInk })
        for (const auto& c : *array)
            t.colours.push_back (c.getARGB());
    t.colours.push_back (Pal::pal.paper.getARGB());
    t.colours.push_back (Pal::pal.keyInk.getARGB());
    t.light = Pal::pal.light;
    return t;
}

// The order matters: the override has to be stored before the palette is rebuilt, and the palette
// rebuilt before it is applied. The key and the argument true both belong to the light palette, so
// callers must be in the light theme to see the change. The hex text has no alpha; "112233" comes
// out as 0xff112233.
void recolour (MultibandFXEditor& ed, const char* token, const char* hex)
{
    ed.theme.settings->setValue (juce::String ("riso.light.") + token, hex);
    ed.theme.palette = ed.theme.paletteFor (true);
    ed.applyTheme();
}
} // namespace

class EditorTokens : public EditorFixture {};

TEST_F (EditorTokens, FilledFromTheLightAndDarkPalettes)
{
    auto& ed = openEditor();

    // The token is held by reference, so one table serves both themes: after the toggle the same
    // rows read the new colours.
    struct Row { const char* what; const juce::Colour& token; juce::uint32 light, dark; };
    // The line token is the one row here that isn't opaque. It has the title's colour at alpha
    // 0x6b in light and at 0x4c in dark.
    const Row rows[] = {
        { "bg", Pal::bg, 0xffece5d6, 0xff121012 },
        { "panel", Pal::panel, 0xfff7f3ea, 0xff1b181b },
        { "title", Pal::title, 0xff24263a, 0xffece6d8 },
        { "text", Pal::text, 0xff45475a, 0xffbdb7ab },
        { "value", Pal::value, 0xff575968, 0xffa9a397 },
        { "textDim", Pal::textDim, 0xff686770, 0xff938d81 },
        { "ctl", Pal::ctl, 0xfff7f3ea, 0xff1b181b },
        { "border", Pal::border, 0xff24263a, 0xffece6d8 },
        { "active", Pal::active, 0xff00838a, 0xff3ec4b6 },
        { "activeText", Pal::activeText, 0xffffffff, 0xff121012 },
        { "hi", Pal::hi, 0xffe2dccb, 0xff332e33 },
        { "viz", Pal::viz, 0xfff7f3ea, 0xff1b181b },
        { "line", Pal::line, 0x6b24263a, 0x4cece6d8 },
        { "accent 0", Pal::accent[0], 0xffff4fa3, 0xffff6db4 },
        { "accent 2", Pal::accent[2], 0xffd9a400, 0xffebcb3c },
        { "accent 3", Pal::accent[3], 0xff00838a, 0xff3ec4b6 },
        { "accent 4", Pal::accent[4], 0xffe8532f, 0xffff8a6b },
        { "accent 5", Pal::accent[5], 0xff2f8a45, 0xff6fcf8a },
        { "accentText 1", Pal::accentText[1], 0xff5e4699, 0xffbfaef5 },
        { "accentText 3", Pal::accentText[3], 0xff00838a, 0xff3ec4b6 },
        { "accentText 5", Pal::accentText[5], 0xff2f8a45, 0xff6fcf8a },
        { "arcInk 1", Pal::arcInk[1], 0xff6b52a8, 0xffb29cf2 },
        { "arcInk 2", Pal::arcInk[2], 0xffffe04a, 0xffebcb3c },
        { "arcInk 4", Pal::arcInk[4], 0xffe8532f, 0xffff8a6b },
    };

    for (const auto& row : rows)
        EXPECT_EQ (row.token.getARGB(), row.light) << row.what;
    EXPECT_TRUE (Pal::pal.light);

    ed.toggleLight();
    for (const auto& row : rows)
        EXPECT_EQ (row.token.getARGB(), row.dark) << row.what;
    EXPECT_FALSE (Pal::pal.light);
}

TEST_F (EditorTokens, DarkAndBackGivesTheFirstFill)
{
    auto& ed = openEditor();
    const auto first = readTokens();
    ed.toggleLight();
    const auto dark = readTokens();
    ed.toggleLight();
    const auto again = readTokens();

    // Without this check the next one would also pass if toggling changed nothing.
    EXPECT_NE (first.colours, dark.colours);
    EXPECT_EQ (first.colours, again.colours);
    EXPECT_EQ (first.light, again.light);
}

TEST_F (EditorTokens, LookAndFeelColourIdsFollowTheTokens)
{
    auto& ed = openEditor();
    // Each pass ends with a toggle, so the first sees light, the second dark, and the editor is
    // back in light after the loop.
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE (pass == 0 ? "light" : "dark");
        struct Row { int id; const juce::Colour& token; };
        const Row rows[] = {
            { juce::AlertWindow::backgroundColourId, Pal::panel },
            { juce::AlertWindow::textColourId, Pal::caption },
            { juce::AlertWindow::outlineColourId, Pal::ctlBorder },
            { juce::TextEditor::backgroundColourId, Pal::ctl },
            { juce::TextEditor::textColourId, Pal::ctlText },
            { juce::TextEditor::outlineColourId, Pal::ctlBorder },
            { juce::PopupMenu::backgroundColourId, Pal::ctl },
            { juce::PopupMenu::textColourId, Pal::ctlText },
            { juce::PopupMenu::highlightedBackgroundColourId, Pal::hi },
            { juce::PopupMenu::highlightedTextColourId, Pal::hiText },
        };
        for (const auto& row : rows)
            EXPECT_EQ (getMultibandLAF().findColour (row.id), row.token) << juce::String::toHexString (row.id);
        ed.toggleLight();
    }
    // Asks the editor's own look-and-feel, since components inside it find their colours that way.
    EXPECT_EQ (ed.getLookAndFeel().findColour (juce::PopupMenu::backgroundColourId), Pal::ctl);
}

TEST_F (EditorTokens, EditedTealAndYellowMoveOnlyTheirEntries)
{
    auto& ed = openEditor();
    const auto before = readTokens();
    // Copies again, as recolour overwrites the tables.
    const auto accent = Pal::accent, accentText = Pal::accentText, arcInk = Pal::arcInk;

    recolour (ed, "teal", "112233");
    for (size_t i = 0; i < 6; ++i)
    {
        // Teal supplies entry 3 of the three tables; the other five entries must stay as they
        // were.
        const bool moved = i == 3;
        EXPECT_EQ (Pal::accent[i] != accent[i], moved) << i;
        EXPECT_EQ (Pal::accentText[i] != accentText[i], moved) << i;
        EXPECT_EQ (Pal::arcInk[i] != arcInk[i], moved) << i;
    }
    EXPECT_EQ (Pal::accent[3].getARGB(), 0xff112233u);
    EXPECT_EQ (Pal::arcInk[3].getARGB(), 0xff112233u);

    // Writing the light theme's own teal back must restore the first fill exactly, which also
    // gives the yellow edit a clean start.
    recolour (ed, "teal", "00838a");
    EXPECT_EQ (readTokens().colours, before.colours);

    recolour (ed, "yellow", "445566");
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ (Pal::accent[i], accent[i]) << i;
        EXPECT_EQ (Pal::accentText[i], accentText[i]) << i;
        // Yellow reaches the arc ink of entry 2 alone. The accent at that index is a separate
        // amber, 0xffd9a400 against the arc's 0xffffe04a.
        EXPECT_EQ (Pal::arcInk[i] != arcInk[i], i == 2) << i;
    }
    EXPECT_EQ (Pal::arcInk[2].getARGB(), 0xff445566u);

    // The line keeps its own alpha whatever the key ink's.
    recolour (ed, "key ink", "102030");
    // The new ink supplies 102030 and the light theme's alpha 0x6b stays in front of it.
    EXPECT_EQ (Pal::line.getARGB(), 0x6b102030u);
}
