#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The effect menu's look: the editor's popup menus with a narrower text inset.
class QuibMenuLAF : public juce::LookAndFeel_V4
{
public:
    QuibMenuLAF() = default;
    ~QuibMenuLAF() override = default;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void preparePopupMenuWindow (juce::Component& window) override;
};

// The one instance, built on first use: a namespace-scope object would be built before JUCE
// starts and destroyed after it stops.
QuibMenuLAF& quibMenuLAF();
