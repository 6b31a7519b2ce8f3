/*
 * A small clickable label that takes its colour and font from the theme at each paint.
 */
#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Theme.h"

namespace vantle::ui
{
// The maker's signature "vantle.music"; a click calls onClick.
class SignatureView : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit SignatureView (Theme& theme);
    ~SignatureView() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // May stay empty; the click is then ignored.
    std::function<void()> onClick;
    // Held by reference, so the theme must outlive the view.
    Theme& theme;

    JUCE_DECLARE_NON_COPYABLE (SignatureView)
};
} // namespace vantle::ui
