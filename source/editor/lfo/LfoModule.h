#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ProcessorSlices.h"
#include "editor/ParameterAccess.h"
#include "editor/knob/KnobContext.h"
#include "editor/knob/QuibKnob.h"
#include "ui_kit/PageSwitch.h"
#include "ui_kit/PixelLayer.h"
#include "ui_kit/PolaritySwitch.h"

namespace vantle::ui { class Theme; }

// The panel of one LFO: shape, rate and depth, polarity and sync, the editor's assign mode
// for this LFO, and a preview of the wave with a dot at the LFO's live phase. A band strip
// holds two of them in one place and shows the one its page names. The editor's assign mode
// and refresh come with the knobs' context.
class LfoModule : public juce::Component,
                  private juce::Timer,
                  private AssignMode::Listener
{
public:
    LfoModule (ParameterAccess parameters, ModulationView& modulation, KnobContext& knobs, vantle::ui::Theme& theme, int lfoIndex);
    ~LfoModule() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    int getLfo() const noexcept { return lfo; }

    // The LFO numbers (bit n for LFO n, 1..6) that carry attachments, from the editor's one
    // reading of the map per refresh; the page switch colours a page's label by it.
    void setLfosInUse (unsigned mask);

    // The texts of the knobs' values; the rate reads as a note length while sync is on.
    static juce::String shapeText (double value);
    juce::String rateText (double value) const;
    static juce::String depthText (double value);

    // The preview box's area; the timer repaints only this while the LFO moves.
    juce::Rectangle<int> previewArea() const;

    ParameterAccess parameters;
    ModulationView& modulation;
    KnobContext& knobContext;
    const int lfo;   // 0..5
    const int band;  // lfo % 3, the strip that holds the box

    QuibKnob shapeKnob { knobContext, "shape" }, rateKnob { knobContext, "rate" }, depthKnob { knobContext, "depth" };
    vantle::ui::PageSwitch pageSwitch;
    vantle::ui::PolaritySwitch polaritySwitch;
    juce::TextButton syncButton { "sync" }, assignButton { "assign" }, clearButton { "clear" };

private:
    void timerCallback() override;
    void assignModeChanged (int assigned) override;

    // The page switch picked page p of the band's box.
    void onPick (int page);
    void onPolarity (bool uni);
    void onSyncState();
    void onAssign();
    void onClear();

    bool isUnipolar() const;
    bool hasContent (int page) const;

    // What the preview last drew, so that a resting LFO costs no repaint.
    struct Drawn
    {
        float shape = -1.0f, phase = -1.0f, value = 0.0f;
        bool uni = false, negative = false;
        bool operator== (const Drawn&) const = default;
    };
    Drawn drawn;
    juce::Rectangle<int> playheadArea (const Drawn&) const;
    unsigned lfosInUse = 0;
    juce::Path previewFrame;   // the preview's rounded rectangle at the current size
    vantle::ui::PixelLayer boxLayer;

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> shapeAttachment, rateAttachment, depthAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoModule)
};
