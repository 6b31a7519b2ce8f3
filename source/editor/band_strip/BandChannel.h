#pragma once

#include <array>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ProcessorSlices.h"
#include "editor/ParameterAccess.h"
#include "editor/knob/KnobContext.h"
#include "editor/knob/QuibKnob.h"
#include "editor/lfo/LfoModule.h"

namespace vantle::ui { class Theme; }

// One band's column: its name, level and band-compressor knobs, mute, solo, compressor and
// sidechain buttons, its LFO box (two LfoModules in one place) and its effect slot rows.
class BandChannel : public juce::Component
{
public:
    static constexpr int shownSlots = 4;   // the processor's fifth slot has no row

    BandChannel (ParameterAccess parameters, SlotEditing& slotEditing, ModulationView& modulation, KnobContext& knobs,
                 vantle::ui::Theme& theme, int band, juce::String name);
    ~BandChannel() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // Mute, compressor and sidechain show their parameters; nothing is sent.
    void syncButtons();
    // After a patch load or a reset: every slot row rebuilt from its slot, then the buttons.
    void refreshAllSlots();

    static juce::String threshText (double value);
    static juce::String makeupText (double value);

    ParameterAccess parameters;
    SlotEditing& slotEditing;
    ModulationView& modulation;
    KnobContext& knobContext;
    const int band;
    const juce::String name;

    QuibKnob levelKnob { knobContext, "level" }, threshKnob { knobContext, "thresh" }, makeupKnob { knobContext, "makeup" };
    juce::TextButton muteButton { "mute" }, soloButton { "solo" }, compButton { "compressor" }, scButton { "sidechain" };
    LfoModule lfoA, lfoB;

    // Slot rows 0..3 (FxSlot) at their places in the strip; entry 4 is never built.
    std::array<std::unique_ptr<juce::Component>, 5> slots;

private:
    std::unique_ptr<juce::Component> makeSlotRow (int slot);
    void refreshSlotRow (int slot);

    void onComp();
    void onSidechain();
    void onMute();
    void onSolo();

    juce::String id (const char* stem) const { return stem + juce::String (band); }
    bool isOn (const char* stem) const { return parameters.rawValue (id (stem)) > 0.5f; }
    void write (const juce::String& paramId, float plainValue);

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> levelAttachment, threshAttachment, makeupAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> soloAttachment;
    juce::Path frame;   // the outline's rounded rectangle at the current size
    bool soloBusy = false;
    // The solo button's state as of its last click message: a message that finds the state
    // changed is the attachment echoing a parameter change (host automation, a restore, the
    // write of another strip), not a click.
    bool soloShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandChannel)
};
