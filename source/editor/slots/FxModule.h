#pragma once

#include <array>
#include <functional>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "NameMenu.h"
#include "PanelTable.h"
#include "SegSwitch.h"
#include "ProcessorSlices.h"
#include "editor/ParameterAccess.h"
#include "editor/knob/KnobContext.h"
#include "editor/knob/QuibKnob.h"

// The panel a slot row shows while its slot holds an effect: the type's knobs, switches,
// choice box and buttons bound to the slot's parameters, the name box and "remove".
// A throwaway view: the row builds a new one whenever its slot changes, and it keeps no state
// the processor lacks but the doubler voice it shows and the name of a file it loaded.
class FxModule : public juce::Component, public juce::Timer
{
public:
    FxModule (ParameterAccess parameters, SlotEditing& slotEditing, KnobContext& knobs, int band, int slot, int type);
    ~FxModule() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    // Every 50 ms: the random stutter pattern's preview follows the audio thread.
    void timerCallback() override;

    // Every control's tooltip from the type and the knobs' current names.
    void refreshTips();

    // The stutter preview: whether step 0..7 plays, as drawn now.
    bool previewStepPlays (int step) const;
    // The pattern number the preview shows (0..14 fixed, 15 and above random).
    int previewPattern() const;

    std::function<void()> onRemove;
    // Set by the row that shows the panel: after the name menu gave the slot another type (the
    // row then replaces the panel), and when a drag starts to move the effect elsewhere.
    std::function<void()> onRetyped;
    std::function<void()> onDragOut;
    ParameterAccess parameters;
    SlotEditing& slotEditing;
    KnobContext& knobContext;
    const int band, slot;
    const int type;

    juce::TextButton removeButton { "remove" };
    NameMenu nameMenu;
    juce::TextButton toggleButton { "loop" };
    juce::TextButton loadButton { "load" };
    QuibKnob knob1 { knobContext, {} }, knob2 { knobContext, {} }, knob3 { knobContext, {} }, knob4 { knobContext, {} };
    SegSwitch modeSwitch, manualSwitch;
    bool dragging = false;
    int voice = 0;
    juce::ComboBox choiceBox;
    bool syncMode = true;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 4> attachments;
    // Said under "load" for a while when a picked file is refused; empty otherwise.
    juce::String notice;

    static constexpr const char* fileRefusedNotice = "the file could not be loaded";
    // Ticks of the 50 ms timer a notice stays: four seconds.
    static constexpr int noticeTicks = 80;

    // Where the remove corner ends: presses there never move the panel.
    static constexpr int removeCornerBottom = 27, removeCornerWidth = 56;
    static constexpr int dragThreshold = 6;

private:
    std::array<QuibKnob*, 4> knobs() noexcept { return { &knob1, &knob2, &knob3, &knob4 }; }
    juce::String paramId (const char* prefix) const;
    juce::String voiceParamId (const char* prefix, int v) const;
    float raw (const char* prefix, float fallback = 0.0f) const;
    // A control's write: one host gesture around the new plain value.
    void write (const char* prefix, float plainValue);

    void bindKnob (QuibKnob&, size_t index, const slots::KnobSpec&);
    void setUpToggle();
    void setUpChoice();
    void setUpModeSwitch();
    void setUpManualSwitch();
    void showVoice (int v);
    void reloadResponseSoon();
    void loadPickedFile (const juce::File&);
    void showNotice (const juce::String&);
    juce::Rectangle<int> noticeArea() const { return { getWidth() - 124, 77, 116, 10 }; }

    slots::texts::Context textContext() const;

    const slots::PanelSpec& spec;
    bool reloadPending = false;
    int shownMask = -1;   // the random pattern last drawn
    int noticeTicksLeft = 0;
    static inline const juce::Rectangle<int> previewArea { 160, 34, 16, 46 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxModule)
};
