#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of the editor's JUCE controls: knob faces, buttons, combo boxes, text editor
// outlines, popup menus, tooltips and the corner resizer. Colours come from the Pal tokens at
// paint time and from the colour ids the editor's theme sets.
class MultibandLAF : public juce::LookAndFeel_V4
{
public:
    MultibandLAF() = default;
    ~MultibandLAF() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void preparePopupMenuWindow (juce::Component& window) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
};

// One editor's tooltips: the shared look's, at the editor's scale. The tooltip window lies over
// the scaled design in the window's own pixels, so it scales its box and text itself; at 1.0 it
// is exactly the shared look.
class ScaledTooltipLAF : public MultibandLAF
{
public:
    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    float scale = 1.0f;
};

// The one shared instance, built on first use and kept until the process ends, so no
// component ever holds a dangling look-and-feel.
MultibandLAF& getMultibandLAF();

// An effect panel's text button: the shared look, and clicks never take the keyboard focus.
void styleButton (juce::TextButton& button);
