#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/ConvolutionEngine.h"

// The parts of the processor the editor uses, each handed to the components that need it and
// to nothing else, so that the engine behind them can change. The processor implements them;
// its data stays its own. Message thread unless a function says otherwise.

// The slots (five per band; the editor shows 0..3) and their impulse responses. Types are
// FxType numbers 0..17.
class SlotEditing
{
public:
    virtual ~SlotEditing() = default;

    virtual int fxType (int band, int slot) const noexcept = 0;
    virtual void setFxType (int band, int slot, int type) = 0;
    virtual void swapFxSlots (int bandA, int slotA, int bandB, int slotB) = 0;
    // The stutter's current random step mask of a slot (left channel); any thread, lock-free.
    virtual std::uint8_t randomMask (int band, int slot) const noexcept = 0;

    // Loads catalogue entry index into a slot's convolution (nothing for an unknown index).
    virtual void loadConvIR (int band, int slot, int index, float decay, bool reverse) = 0;
    // Loads what the slot's "convIR", "convDecay" and "convRev" name.
    virtual void loadConvIRFromParams (int band, int slot) = 0;
    // A user-picked WAV file, whole and forwards; false (the slot keeps its response) when it
    // is no file or the loader refused it.
    virtual bool loadUserIR (int band, int slot, const juce::File& file) = 0;
    // Raised by every state document the host restores (setStateInformation), which may retype
    // every slot: views of the slots follow it. Any thread.
    virtual std::uint32_t restoreCount() const noexcept = 0;

    // A slot parameter's ID: prefix, band, "_", slot ("wfGain0_3").
    static juce::String fxParamId (const char* prefix, int band, int slot);
    // Impulse responses: the built-ins, then the user folder's WAV files.
    static std::vector<ConvolutionEngine::IrEntry> listIRs() { return ConvolutionEngine::listIRs(); }
    // The folder whose WAV files the catalogue lists after the built-ins.
    static juce::File userIRFolder() { return ConvolutionEngine::userFolder(); }
};

// The LFOs' attachments and pages, and what the LFOs and the crossovers play, for display.
class ModulationView
{
public:
    virtual ~ModulationView() = default;

    // LFO attachments: parameter ID -> LFO 1..6. The map is read as a copy, since a host may
    // restore state on another thread; change it only through these calls.
    virtual std::map<juce::String, int> getAssignments() const = 0;
    virtual void setAssignments (std::map<juce::String, int> newAssignments) = 0;
    // Attaches the LFO, or detaches it when the parameter already carries it.
    virtual void toggleAssignment (const juce::String& paramId, int lfo) = 0;
    virtual void clearSlotAssignments (int band, int slot) = 0;
    virtual void clearLfoAssignments (int lfo) = 0;
    // The processor plays only the first routes of its modulation table (in the map's order):
    // the IDs among them for a given map.
    virtual std::set<juce::String> playedRoutes (const std::map<juce::String, int>& assignments) const = 0;
    // Whether one ID is among the routes played now.
    bool isRoutePlayed (const juce::String& paramId) const { return playedRoutes (getAssignments()).count (paramId) > 0; }

    // LFO pages per band (0 = the band's first LFO shows, 1 = its second); atomics.
    virtual int lfoPage (int band) const noexcept = 0;
    virtual void setLfoPage (int band, int page) noexcept = 0;

    // What the LFOs published for the editor, per LFO 0..5; atomics.
    virtual float lfoValue (int lfo) const noexcept = 0;
    virtual float lfoPhase (int lfo) const noexcept = 0;
    virtual float lfoDepth (int lfo) const noexcept = 0;

    // Crossovers as the audio thread plays them, and the LFO (1..6, 0 none) moving each; atomics.
    virtual float xoverLiveLM() const noexcept = 0;
    virtual float xoverLiveMH() const noexcept = 0;
    virtual int xoverLfoLM() const noexcept = 0;
    virtual int xoverLfoMH() const noexcept = 0;
};

// The left output's last samples, written by the audio thread; what the spectrum reads.
class ScopeFeed
{
public:
    virtual ~ScopeFeed() = default;

    static constexpr int ringSize = 4096;
    // Read the write count first (acquire), then the ring. The reader keeps its own read count.
    virtual const float* ring() const noexcept = 0;
    virtual std::uint32_t written() const noexcept = 0;
    virtual float rate() const noexcept = 0;
};

// The state document and the properties the editor and the patches keep in it.
class StateAccess
{
public:
    virtual ~StateAccess() = default;

    static inline const juce::Identifier uiScaleId { "uiScale" };
    static inline const juce::Identifier presetNameId { "presetName" };
    // Under the state's guard; void when absent.
    virtual juce::var getStateProperty (const juce::Identifier& name) const = 0;
    // A void value removes the property; listeners hear only of a real change.
    virtual void setStateProperty (const juce::Identifier& name, const juce::var& value) = 0;

    juce::var getUiScale() const { return getStateProperty (uiScaleId); }
    void setUiScale (double scale) { setStateProperty (uiScaleId, scale); }
    juce::var getPresetName() const { return getStateProperty (presetNameId); }
    void setPresetName (const juce::String& name) { setStateProperty (presetNameId, name); }

    // The whole state document as text (what the host saves).
    virtual juce::String getStateDocument() const = 0;
    // The same without the editor's properties: the content of a patch file.
    virtual juce::String getPatchDocument() const = 0;
    // Restores a state document (a patch load); false, with nothing changed, when the data is no
    // state document. Not counted as a host restore.
    virtual bool restoreState (const void* data, int sizeInBytes) = 0;
    bool restoreState (const juce::String& text) { return restoreState (text.toRawUTF8(), (int) text.getNumBytesAsUTF8()); }
    // Every parameter to its default, every slot empty, no attachments.
    virtual void resetAllParams() = 0;
};
