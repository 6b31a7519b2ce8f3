#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui_kit/Theme.h"

namespace vantle::ui
{
// Makes JUCE's stock widgets (text buttons, popup menus, alert windows, text editors,
// tooltips, corner resizers) look like the rest of the kit. Reads the theme's palette at every
// call; `refresh` copies it into JUCE's colour ids for what JUCE paints itself.
class KitLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit KitLookAndFeel (Theme& theme);
    ~KitLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& name) override;
    juce::Font getPopupMenuFont() override;
    void preparePopupMenuWindow (juce::Component& window) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> mouse,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    // Copies the current palette into JUCE's colour ids; call it before showing a menu.
    void refresh();

private:
    Theme& theme;

    JUCE_DECLARE_NON_COPYABLE (KitLookAndFeel)
};
} // namespace vantle::ui
