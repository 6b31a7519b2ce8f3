#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui_kit/SmallButton.h"
#include "ui_kit/Theme.h"

namespace vantle::ui
{
// The overlay in which a name is typed for saving. It covers its parent, asks before it
// replaces another file, and stays open with a message when the save fails.
class SaveWindow : public juce::Component, private juce::ComponentListener
{
public:
    SaveWindow (Theme& theme, juce::Component& parent, const juce::String& title, const juce::String& noun);
    ~SaveWindow() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    void layout();
    void restyle();
    // Saves the typed name, or first asks when it would replace another file.
    void confirm();
    // Closes without saving.
    void dismiss();
    // Opens with a name typed in and selected.
    void open (const juce::String& initialText);

    std::function<void()> onDismiss;
    std::function<juce::String (const juce::String&)> clean = [] (const juce::String& s) { return s.trim(); };
    std::function<bool (const juce::String&)> exists;
    // True when the file was written.
    std::function<bool (const juce::String&)> onSave;

    Theme& theme;
    juce::Component* parent = nullptr;
    juce::String title, noun;
    juce::TextEditor editor;
    SmallButton cancelButton, saveButton;
    juce::Colour styledFor;
    bool replace = false;
    bool failed = false;   // the last save could not write its file

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component&) override;
    void close();
    int panelHeight() const { return replace || failed ? 106 : 88; }

    JUCE_DECLARE_NON_COPYABLE (SaveWindow)
};
} // namespace vantle::ui
