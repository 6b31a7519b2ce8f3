#pragma once

#include <array>
#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui_kit/SmallButton.h"
#include "ui_kit/Theme.h"

namespace vantle::ui
{
// Lets the user retype the nine colour tokens of both looks as hex. An edit applies at once
// (settings in memory, palette, `onChange`); "save" writes the shared settings file.
class PalettePanel : public juce::Component
{
public:
    explicit PalettePanel (Theme& theme);
    ~PalettePanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Writes the stored colours of both looks into the fields.
    void fill();
    // Takes what the settings file holds now, so fields, palette and editor agree, then
    // re-themes through `onChange`.
    void reloadSettings();
    juce::Rectangle<int> rowBounds (int token) const;

    std::function<void()> onChange;
    std::function<void()> onClose;
    Theme& theme;
    SmallButton saveButton, resetButton, closeButton;
    std::array<std::unique_ptr<juce::TextEditor>, numTokens> darkEditors, lightEditors;
    bool filling = false;

private:
    void edited (bool light, int token);
    void resetColours();

    JUCE_DECLARE_NON_COPYABLE (PalettePanel)
};
} // namespace vantle::ui
