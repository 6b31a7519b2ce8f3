#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Theme.h"

namespace vantle::ui
{
// The plug-in's title in the serif italic over its offset shadow; a click calls onClick.
class TitleView : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit TitleView (Theme& theme);
    ~TitleView() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onClick;
    Theme& theme;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE (TitleView)
};
} // namespace vantle::ui
