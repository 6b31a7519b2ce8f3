#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Theme.h"

namespace vantle::ui
{
// A uni/bi switch: the left half is "uni", the right half "bi". A click on the other half asks
// the owner to change; the owner sets `uni` and repaints.
class PolaritySwitch : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit PolaritySwitch (Theme& theme);
    ~PolaritySwitch() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void (bool)> onChange;
    Theme& theme;
    bool uni = false;

    JUCE_DECLARE_NON_COPYABLE (PolaritySwitch)
};
} // namespace vantle::ui
