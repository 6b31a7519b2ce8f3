#pragma once

#include <functional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

// A row of labelled segments, one selected, with a highlight that slides to a clicked segment.
// The owner sets `labels` and `selected` directly (no onChange) and repaints to show a state.
class SegSwitch : public juce::Component,
                  public juce::SettableTooltipClient,
                  public juce::Timer
{
public:
    SegSwitch() = default;
    ~SegSwitch() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    // Every 16 ms while the highlight moves.
    void timerCallback() override;

    // n + 1 edges for n labels: the labels' widths plus an equal share of the spare width;
    // the last edge is the width.
    static std::vector<float> segEdges (const juce::StringArray& labels, float width);
    // The width the panel gives a switch with these labels.
    static int preferredWidth (const juce::StringArray& labels);

    // The highlight crosses one segment in 140 ms.
    static constexpr float stepPerTick = 0.114285715f;

    juce::StringArray labels;
    int selected = 0;
    float position = -1.0f;   // in segments; below 0 until first shown
    std::function<void (int)> onChange;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegSwitch)
};
