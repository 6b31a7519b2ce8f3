/*
 * A text button whose owner sets the look through public fields and reacts through three optional
 * callbacks.
 */
#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Theme.h"

namespace vantle::ui
{
// The kit's text button: a riso face that shrinks a little while pressed.
class SmallButton : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    SmallButton (Theme& theme, const juce::String& text);
    ~SmallButton() override;

    void setAccent (bool shouldBeAccent);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // onPress runs on mouse down and onRelease on every mouse up. onClick follows onRelease, but
    // only if the pointer was still inside and the button still exists.
    std::function<void()> onClick, onPress, onRelease;
    // Changing this or the other plain fields does not repaint; setAccent does.
    float fontHeight = 8.47f;
    juce::Justification justification = juce::Justification::centred;
    Theme& theme;
    juce::String text;
    bool accent = false;
    bool hover = false;
    bool down = false;
    // Animated press depth, from 0 at rest to 1 fully down.
    float press = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (SmallButton)
};
} // namespace vantle::ui
