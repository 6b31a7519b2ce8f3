/*
 * Copies the theme's current colours and font into the editor, so it has to be called again after
 * the palette changes.
 */
#include "TextEditorStyle.h"

namespace vantle::ui
{
void styleTextEditor (juce::TextEditor& editor, Theme& theme, float)
{
    const auto& pal = theme.palette;
    editor.setFont (theme.font (8.47f));
    editor.setColour (juce::TextEditor::backgroundColourId, pal.ctl);
    editor.setColour (juce::TextEditor::textColourId, pal.ctlText);
    editor.setColour (juce::TextEditor::outlineColourId, pal.ctlBorder);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, pal.active);
    // 0x59 is about 35 percent opacity, so the selected text stays readable.
    editor.setColour (juce::TextEditor::highlightColourId, pal.active.withAlpha ((juce::uint8) 0x59));
    editor.setColour (juce::TextEditor::highlightedTextColourId, pal.ctlText);
    editor.setColour (juce::CaretComponent::caretColourId, pal.ctlText);
    // Setting the text colour alone affects only text typed later; this recolours what is already
    // there.
    editor.applyColourToAllText (pal.ctlText, true);
}
} // namespace vantle::ui
