#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

// The effect's name box: a click opens the effect menu, a drag is handed to the panel,
// which moves the effect.
class NameMenu : public juce::Component, public juce::SettableTooltipClient
{
public:
    NameMenu() = default;
    ~NameMenu() override = default;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::String name;
    bool hover = false;
    std::function<void()> onClick;
    bool dragging = false;   // moved more than 5 px since the last press

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NameMenu)
};
