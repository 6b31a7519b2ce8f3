#pragma once

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/lfo/AssignMode.h"
#include "ui_kit/SliderMotion.h"

class KnobContext;

// The editor's knob: a rotary slider with its name above, a value text that fades in while the
// pointer is near, a double-click glide back to the default, a typed value on the strip below,
// and the LFO side (tint, modulation arc, assign clicks).
//
// Owners bind `slider` with an attachment, set `paramId` when the knob may carry an LFO, `format`
// when the value needs its own text, and the tooltip with setTip. The editor's knobs are made
// with its KnobContext, which gives them their parameter, the assign mode they follow and the
// assign clicks; a knob made without one has no LFO side. Message thread.
class QuibKnob : public juce::Component,
                 public juce::SettableTooltipClient,
                 private AssignMode::Listener
{
public:
    QuibKnob (KnobContext& context, const juce::String& name);
    explicit QuibKnob (const juce::String& name);
    ~QuibKnob() override;

    // From the editor's refresh: the LFO attached to paramId (0 none) and the modulated
    // position 0..1.
    void refreshModulation (int lfo, float pos);
    void setTip (const juce::String& text);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    juce::Slider slider;
    // The inline value editor, while one is open or closing. Owned here: a parent deletes no child.
    std::unique_ptr<juce::TextEditor> valueEditor;
    std::function<juce::String (double)> format;
    juce::String name;
    juce::String paramId;
    bool editing = false;
    bool assignMode = false;
    vantle::ui::SliderMotion motion;
    int tint = 0;
    float modPos = 0.0f;

    static constexpr int valueStripHeight = 12;

private:
    QuibKnob (KnobContext* context, const juce::String& name);
    void assignModeChanged (int lfo) override;
    void showAssignMode (bool assign);

    KnobContext* const context;
    void hoverRefresh();
    void openValueEditor();
    void finishEdit (bool commit);
    void clearEditorCallbacks();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuibKnob)
};
