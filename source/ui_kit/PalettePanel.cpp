/*
 * Edits the theme's colours as hex text, with a dark and a light field for each token. A complete
 * edit goes into the shared settings, the current palette is rebuilt from them, and onChange tells
 * the owner. In the other direction, fill copies the palettes into the fields after construction,
 * a reload or a reset. The save button asks the settings to save, while reset saves by itself.
 */
#include "ui_kit/PalettePanel.h"

#include "ui_kit/Riso.h"
#include "ui_kit/TextEditorStyle.h"

namespace vantle::ui
{
namespace
{
constexpr int rowsPerColumn = 5;

// Both edited and resetColours build their keys here, so a reset removes exactly the entries that
// edits can write.
juce::String keyFor (bool light, int token)
{
    return juce::String (light ? "riso.light." : "riso.dark.") + tokenName (token);
}
} // namespace

PalettePanel::PalettePanel (Theme& t)
    : theme (t), saveButton (t, "save"), resetButton (t, "reset"), closeButton (t, "close")
{
    for (auto* b : { &saveButton, &resetButton, &closeButton })
        addAndMakeVisible (*b);
    saveButton.onClick = [this] { theme.settings->saveIfNeeded(); };
    resetButton.onClick = [this] { resetColours(); };
    closeButton.onClick = [this] {
        if (onClose != nullptr)
            onClose();
    };

    // The loop creates an editor for every token in both looks before fill runs, because fill
    // dereferences them without a check.
    for (const bool light : { false, true })
    {
        auto& column = light ? lightEditors : darkEditors;
        for (int i = 0; i < numTokens; ++i)
        {
            auto editor = std::make_unique<juce::TextEditor>();
            // Passing true hands the filter to the editor, which deletes it. The filter admits at
            // most six hex digits, so edited only has to check the length.
            editor->setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (6, "0123456789abcdefABCDEF"), true);
            editor->setIndents (3, 1);
            editor->onTextChange = [this, light, i] { edited (light, i); };
            // The edit stays as typed; return only lets go of the field.
            editor->onReturnKey = [] {
                if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
                    focused->giveAwayKeyboardFocus();
            };
            addAndMakeVisible (*editor);
            column[(size_t) i] = std::move (editor);
        }
    }

    fill();
}

PalettePanel::~PalettePanel() = default;

void PalettePanel::fill()
{
    // While this is set, edited returns at once. Otherwise a change notice during filling could
    // store the displayed colours as if the user had typed them.
    filling = true;
    for (const bool light : { false, true })
    {
        const auto palette = theme.paletteFor (light);
        auto& column = light ? lightEditors : darkEditors;
        for (int i = 0; i < numTokens; ++i)
        {
            auto& editor = *column[(size_t) i];
            styleTextEditor (editor, theme);
            editor.setText (tokenColour (palette, i).toDisplayString (false).toLowerCase(), false);
        }
    }
    filling = false;
    repaint();
}

void PalettePanel::reloadSettings()
{
    // The order matters: the palette is rebuilt from the reloaded settings, the fields are then
    // styled and filled from it, and the owner hears last, when everything agrees.
    theme.settings->reload();
    theme.palette = theme.paletteFor (theme.light);
    fill();
    if (onChange != nullptr)
        onChange();
}

void PalettePanel::edited (bool light, int token)
{
    if (filling)
        return;

    const auto text = (light ? lightEditors : darkEditors)[(size_t) token]->getText();
    // A partly typed colour is not stored: after "ff00" the previous value stays in force, and the
    // field keeps the short text until it is completed or refilled.
    if (text.length() != 6)
        return;

    theme.settings->setValue (keyFor (light, token), text.toLowerCase());
    // Rebuilds the look in use, even when the edit was to the other one; that edit still shows in
    // its swatch after the repaint.
    theme.palette = theme.paletteFor (theme.light);
    if (onChange != nullptr)
        onChange();
    repaint();
}

void PalettePanel::resetColours()
{
    for (const bool light : { false, true })
        for (int i = 0; i < numTokens; ++i)
            theme.settings->removeValue (keyFor (light, i));
    theme.settings->saveIfNeeded();

    theme.palette = theme.paletteFor (theme.light);
    fill();
    if (onChange != nullptr)
        onChange();
}

// Tokens run down the first column of five, then the second. At a width of 516, cw is 250, so
// token 7 is column 1, row 2, at x 258, y 76, and 242 wide.
juce::Rectangle<int> PalettePanel::rowBounds (int token) const
{
    const int cw = (getWidth() - 16) / 2;
    const int column = token / rowsPerColumn, row = token % rowsPerColumn;
    return { 8 + cw * column, 36 + 20 * row, cw - 8, 20 };
}

void PalettePanel::resized()
{
    const int w = getWidth();
    closeButton.setBounds (w - 44, 7, 36, 14);
    resetButton.setBounds (w - 84, 7, 36, 14);
    saveButton.setBounds (w - 124, 7, 36, 14);

    for (int i = 0; i < numTokens; ++i)
    {
        // The offsets 76 and 152 are repeated in paint for the headings, and the swatches there
        // start 4 pixels after the 50-wide fields, at 130 and 206. Change them together.
        const auto r = rowBounds (i);
        darkEditors[(size_t) i]->setBounds (r.getX() + 76, r.getY() + 2, 50, r.getHeight() - 4);
        lightEditors[(size_t) i]->setBounds (r.getX() + 152, r.getY() + 2, 50, r.getHeight() - 4);
    }
}

void PalettePanel::paint (juce::Graphics& g)
{
    const auto& pal = theme.palette;
    const int w = getWidth(), h = getHeight();

    g.setColour (pal.panel);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 3.0f);
    riso::roughOutline (g, { 0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0) }, 3.0f, pal.keyInk);

    g.setFont (theme.font (10.89f));
    g.setColour (pal.caption);
    g.drawText ("palette", 8, 8, 40, 12, juce::Justification::centredLeft, false);

    g.setFont (theme.font (8.47f));
    g.setColour (pal.textDim);
    // The hint starts at 46 and ends at w - 144, which leaves 20 pixels before the save button at
    // w - 124.
    g.drawText ("hex, dark and light. save keeps them for every vantle.music plugin.", 46, 8, w - 190, 12,
                juce::Justification::centredLeft, true);

    // Always the stored values of both looks, whichever is current.
    const auto dark = theme.paletteFor (false);
    const auto light = theme.paletteFor (true);

    // Tokens 0 and rowsPerColumn head the two columns, so their x positions also place the
    // headings.
    for (const int x : { rowBounds (0).getX(), rowBounds (rowsPerColumn).getX() })
    {
        g.drawText ("dark", x + 76, 24, 50, 10, juce::Justification::centredLeft, false);
        g.drawText ("light", x + 152, 24, 50, 10, juce::Justification::centredLeft, false);
    }

    g.setFont (theme.font (9.68f));
    for (int i = 0; i < numTokens; ++i)
    {
        const auto r = rowBounds (i);
        g.setColour (pal.label);
        g.drawText (tokenName (i), r.getX(), r.getY(), 76, r.getHeight(), juce::Justification::centredLeft, false);

        for (const auto& [x, colour] : { std::pair { r.getX() + 130, tokenColour (dark, i) },
                                         std::pair { r.getX() + 206, tokenColour (light, i) } })
        {
            g.setColour (colour);
            g.fillRoundedRectangle ((float) x, (float) r.getY() + 3.0f, 12.0f, (float) r.getHeight() - 6.0f, 1.5f);
            riso::roughOutline (g, { (float) x + 0.5f, (float) r.getY() + 3.5f, 11.0f, (float) juce::jmax (r.getHeight() - 7, 0) },
                                1.5f, pal.keyInk);
        }
    }
}
} // namespace vantle::ui
