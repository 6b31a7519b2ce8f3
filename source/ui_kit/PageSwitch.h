#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Theme.h"

namespace vantle::ui
{
// An a/b switch whose indicator slides to the owner's current page. A click only asks the
// owner to switch.
class PageSwitch : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    explicit PageSwitch (Theme& theme);
    ~PageSwitch() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    std::function<int()> getPage;
    std::function<void (int)> onPick;
    std::function<bool (int)> hasContent;
    std::function<juce::Colour (int)> colourOf;
    Theme& theme;
    float pos = -1.0f;

    JUCE_DECLARE_NON_COPYABLE (PageSwitch)
};
} // namespace vantle::ui
