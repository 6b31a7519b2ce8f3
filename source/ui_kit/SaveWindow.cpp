/*
 * Shows an overlay across its parent that asks for a name and passes it to the owner's callbacks.
 * Opening it resets the state; confirming cleans the typed name, asks before replacing an existing
 * one, saves, and then closes or stays with a failure line. Two flags, replace and failed, choose
 * the button's label, the message and the spacing, so code that changes them calls layout()
 * afterwards.
 */
#include "ui_kit/SaveWindow.h"

#include "ui_kit/Riso.h"
#include "ui_kit/TextEditorStyle.h"

namespace vantle::ui
{
SaveWindow::SaveWindow (Theme& t, juce::Component& p, const juce::String& windowTitle, const juce::String& what)
    : theme (t), parent (&p), title (windowTitle), noun (what), cancelButton (t, "cancel"), saveButton (t, "save")
{
    setTitle (title);
    setWantsKeyboardFocus (true);

    editor.setMultiLine (false);
    editor.setInputRestrictions (120);
    editor.setIndents (4, 3);
    editor.setTitle ("name");
    editor.onReturnKey = [this] { confirm(); };
    editor.onEscapeKey = [this] { dismiss(); };
    editor.onTextChange = [this] {
        // Editing the name withdraws the question and the failure line.
        if (replace || failed)
        {
            replace = failed = false;
            layout();
        }
    };
    addAndMakeVisible (editor);

    for (auto* b : { &cancelButton, &saveButton })
    {
        b->fontHeight = 8.47f;
        b->justification = juce::Justification::centred;
        addAndMakeVisible (*b);
    }
    saveButton.setAccent (true);
    cancelButton.onClick = [this] { dismiss(); };
    saveButton.onClick = [this] { confirm(); };

    restyle();

    // The window follows its parent's size through this listener.
    parent->addComponentListener (this);
    parent->addAndMakeVisible (this);
    setBounds (0, 0, parent->getWidth(), parent->getHeight());
    toFront (false);
}

SaveWindow::~SaveWindow()
{
    // The pointer is null if the parent was deleted first.
    if (parent != nullptr)
        parent->removeComponentListener (this);
}

void SaveWindow::open (const juce::String& initialText)
{
    replace = failed = false;
    // Set without a change message, so onTextChange does not run; the flags were already reset
    // above.
    editor.setText (initialText, false);
    editor.selectAll();
    layout();
    // Must come before the focus request, because a hidden component cannot take the focus.
    setVisible (true);
    toFront (false);
    editor.grabKeyboardFocus();
}

void SaveWindow::layout()
{
    const int w = getWidth(), h = getHeight();
    const int ph = panelHeight();
    const int left = (w - 264) / 2, top = (h - ph) / 2;

    editor.setBounds (left + 8, top + 22, 248, 16);
    // The buttons move down 18 units to free the line at top + 46, where paint() writes the
    // question or the failure.
    const int by = replace || failed ? top + 64 : top + 46;
    cancelButton.setBounds (left + 8, by, 52, 14);
    saveButton.setBounds (left + 204, by, 52, 14);

    const juce::String label = replace ? "replace" : "save";
    if (saveButton.text != label)
    {
        saveButton.text = label;
        saveButton.repaint();
    }
    repaint();
}

void SaveWindow::restyle()
{
    const auto& pal = theme.palette;
    styleTextEditor (editor, theme);
    // The window draws the field's box itself.
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, pal.ctlText);
    // A new text colour applies only to text entered later, so the existing text is recoloured
    // too.
    editor.applyColourToAllText (pal.ctlText, true);
    editor.setTextToShowWhenEmpty (noun + " name", pal.textDim.withAlpha ((juce::uint8) 0xb2));
    // Remembered so that paint() can notice a palette change.
    styledFor = pal.ctlText;
}

void SaveWindow::paint (juce::Graphics& g)
{
    const auto& pal = theme.palette;
    // Nothing announces a new theme here; a different ctlText is the sign that the editor's
    // colours must be set again.
    if (pal.ctlText != styledFor)
        restyle();

    const int w = getWidth(), h = getHeight();
    const int ph = panelHeight();
    const int left = (w - 264) / 2, top = (h - ph) / 2;
    const auto l = (float) left, t = (float) top;

    g.fillAll (pal.paper.withAlpha ((juce::uint8) 0xb8));

    // The panel starts 20 units above top, the same origin that layout() uses for the editor and
    // buttons, so the two must change together.
    const juce::Rectangle<float> panel (l, t - 20.0f, 264.0f, (float) ph);
    riso::panelShadow (g, panel, pal.teal);
    g.setColour (pal.panel);
    g.fillRoundedRectangle (panel, 3.0f);
    riso::roughOutline (g, { l + 0.5f, t - 19.5f, 263.0f, (float) ph - 1.0f }, 3.0f, pal.keyInk);

    g.setFont (theme.font (10.89f));
    g.setColour (pal.caption);
    g.drawText (title, left + 8, top - 12, 248, 14, juce::Justification::centredLeft, false);

    g.setFont (theme.font (9.68f));
    g.setColour (pal.label);
    g.drawText ("name", left + 8, top + 8, 248, 10, juce::Justification::centredLeft, true);

    const auto field = editor.getBounds().toFloat();
    g.setColour (pal.ctl);
    g.fillRoundedRectangle (field, 1.5f);
    riso::roughOutline (g, { field.getX() + 0.5f, field.getY() + 0.5f, field.getWidth() - 1.0f, field.getHeight() - 1.0f },
                        1.5f, pal.keyInk);

    if (replace || failed)
    {
        // Shows the cleaned name, which is the one that was looked up, and not the raw text.
        const auto line = replace ? "a " + noun + " called " + clean (editor.getText()) + " already exists"
                                  : "the " + noun + " could not be saved";
        g.setFont (theme.font (9.68f));
        g.setColour (pal.title);
        g.drawText (line, left + 8, top + 46, 248, 10, juce::Justification::centredLeft, true);
    }
}

// Runs for both the Return key and the save button. The first confirm of an existing name only
// raises the question; a second one, with replace set, skips the lookup and saves.
void SaveWindow::confirm()
{
    const auto name = clean (editor.getText());
    if (name.isEmpty())
    {
        editor.grabKeyboardFocus();
        return;
    }

    if (exists != nullptr && ! replace && exists (name))
    {
        replace = true;
        failed = false;
        layout();
        editor.grabKeyboardFocus();
        return;
    }

    // Without an onSave callback the window simply closes, as after a success.
    if (onSave != nullptr && ! onSave (name))
    {
        // Nothing was written: the window stays, with the reason, for another try.
        replace = false;
        // With replace cleared, the button reads "save" again and another try repeats the lookup.
        failed = true;
        layout();
        editor.grabKeyboardFocus();
        return;
    }

    close();
}

void SaveWindow::dismiss()
{
    close();
}

// Shared by cancelling and a successful save, so onDismiss runs after both.
void SaveWindow::close()
{
    setVisible (false);
    replace = failed = false;
    layout();
    if (onDismiss != nullptr)
        onDismiss();
}

bool SaveWindow::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Only a plain Escape closes the window; with a modifier held, the key is left for others to
    // handle.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown()
        && ! mods.isAltDown() && ! mods.isCommandDown())
    {
        dismiss();
        return true;
    }
    return false;
}

void SaveWindow::mouseDown (const juce::MouseEvent&)
{
    // The overlay never closes on an outside click.
    editor.grabKeyboardFocus();
}

void SaveWindow::resized()
{
    layout();
}

void SaveWindow::componentMovedOrResized (juce::Component& c, bool, bool)
{
    if (&c == parent)
        setBounds (0, 0, parent->getWidth(), parent->getHeight());
}

void SaveWindow::componentBeingDeleted (juce::Component& c)
{
    if (&c == parent)
    {
        // Forgetting the parent here keeps the destructor from touching a deleted component.
        parent->removeComponentListener (this);
        parent = nullptr;
    }
}
} // namespace vantle::ui
