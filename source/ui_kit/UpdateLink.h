#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Theme.h"
#include "Updates.h"

namespace vantle::ui
{
// "update available": shown only while the process's checker knows a newer version; a click
// opens the maker's downloads page.
class UpdateLink : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    static constexpr float fontHeight = 8.47f;
    static constexpr int pollMs = 1000;

    explicit UpdateLink (Theme& theme);
    ~UpdateLink() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Places the link so that its text ends 82 pixels left of x.
    void placeBeside (int x, int y, int h);

    // The ink for the current look and hover state.
    juce::Colour ink() const;

    Theme& theme;
    juce::SharedResourcePointer<vantle::Updates> updates;
    juce::String text { "update available" };
    int anchorX = 0, anchorY = 0, anchorHeight = 16;
    bool hover = false;

private:
    bool textApplied = false;

    JUCE_DECLARE_NON_COPYABLE (UpdateLink)
};
} // namespace vantle::ui
