#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/ConvolutionEngine.h"
#include "editor/ParameterGestures.h"

class MultibandFXProcessor;

// The editor's one way to the processor. Every editor component that needs the processor is
// handed one of these (a cheap copy: it only points at the processor) and never touches the
// processor's members itself, so the engine can change behind it.
//
// Message thread unless a function says otherwise.
class EditorModel
{
public:
    explicit EditorModel (MultibandFXProcessor& processor) noexcept : proc (&processor) {}

    //==============================================================================
    // Parameters: attachments bind to the tree; lookups return null for an unknown ID.
    juce::AudioProcessorValueTreeState& apvts() const noexcept;
    juce::RangedAudioParameter* getParameter (const juce::String& paramId) const;
    // The value 0..1 of a parameter (0 when there is none).
    float normalisedValue (const juce::String& paramId) const;
    // The raw value in the parameter's own units, lock-free (fallback when there is none).
    float rawValue (const juce::String& paramId, float fallback = 0.0f) const;
    // A slot parameter's ID: prefix, band, "_", slot ("wfGain0_3").
    static juce::String fxParamId (const char* prefix, int band, int slot);
    // The one way a component writes a parameter outside an attachment.
    ParameterGestures gestures() const noexcept { return ParameterGestures (apvts()); }

    //==============================================================================
    // Slots (five per band; the editor shows 0..3). Types are FxType numbers 0..17.
    int getFxType (int band, int slot) const noexcept;
    void setFxType (int band, int slot, int type);
    void swapFxSlots (int bandA, int slotA, int bandB, int slotB);
    // Every parameter to its default, every slot empty, no attachments.
    void resetAllParams();
    // The stutter's current random step mask of a slot (left channel); any thread, lock-free.
    std::uint8_t randomMask (int band, int slot) const noexcept;

    //==============================================================================
    // LFO attachments: parameter ID -> LFO 1..6. The map is read as a copy, since a host may
    // restore state on another thread; change it only through these calls.
    std::map<juce::String, int> getAssignments() const;
    void setAssignments (std::map<juce::String, int> newAssignments);
    // Attaches the LFO, or detaches it when the parameter already carries it.
    void toggleAssignment (const juce::String& paramId, int lfo);
    void clearSlotAssignments (int band, int slot);
    void clearLfoAssignments (int lfo);
    void rebuildMods();
    // The processor plays only the first routes of its modulation table (in the map's order):
    // the IDs among them for a given map, and whether one ID is among them now.
    std::set<juce::String> playedRoutes (const std::map<juce::String, int>& assignments) const;
    bool isRoutePlayed (const juce::String& paramId) const;

    //==============================================================================
    // LFO pages per band (0 = the band's first LFO shows, 1 = its second); atomics.
    int lfoPage (int band) const noexcept;
    void setLfoPage (int band, int page) noexcept;

    // What the LFOs published for the editor, per LFO 0..5; atomics.
    float uiLfoValue (int lfo) const noexcept;
    float uiLfoPhase (int lfo) const noexcept;
    float uiLfoDepth (int lfo) const noexcept;

    //==============================================================================
    // Crossovers as the audio thread plays them, and the LFO (1..6, 0 none) moving each; atomics.
    float xoverLiveLM() const noexcept;
    float xoverLiveMH() const noexcept;
    int xoverLfoLM() const noexcept;
    int xoverLfoMH() const noexcept;

    //==============================================================================
    // The spectrum ring: the left output's last samples, written by the audio thread.
    static constexpr int scopeRingSize = 4096;
    // Read the write count first (acquire), then the ring.
    const float* scopeRing() const noexcept;
    std::uint32_t scopeWritten() const noexcept;
    // The display is the only reader, and the only writer of the read count.
    std::uint32_t& scopeRead() const noexcept;
    float scopeRate() const noexcept;

    //==============================================================================
    // Impulse responses: the built-ins, then the user folder's WAV files.
    static std::vector<ConvolutionEngine::IrEntry> listIRs();
    // Loads catalogue entry index into a slot's convolution (nothing for an unknown index).
    void loadConvIR (int band, int slot, int index, float decay, bool reverse);
    // Loads what the slot's "convIR", "convDecay" and "convRev" name.
    void loadConvIRFromParams (int band, int slot);
    // A user-picked WAV file, whole and forwards; false (the slot keeps its response) when it
    // is no file or the loader refused it.
    bool loadUserIR (int band, int slot, const juce::File& file);
    double sampleRate() const noexcept;

    //==============================================================================
    // Properties of the state the editor and the patches keep, under the state's guard.
    static inline const juce::Identifier uiScaleId { "uiScale" };
    static inline const juce::Identifier presetNameId { "presetName" };
    // Void when absent.
    juce::var getStateProperty (const juce::Identifier& name) const;
    // A void value removes the property; listeners hear only of a real change.
    void setStateProperty (const juce::Identifier& name, const juce::var& value);

    juce::var getUiScale() const { return getStateProperty (uiScaleId); }
    void setUiScale (double scale) { setStateProperty (uiScaleId, scale); }
    juce::var getPresetName() const { return getStateProperty (presetNameId); }
    void setPresetName (const juce::String& name) { setStateProperty (presetNameId, name); }

    //==============================================================================
    // The whole state document as text (what the host saves).
    juce::String getStateDocument() const;
    // The same without the editor's properties: the content of a patch file.
    juce::String getPatchDocument() const;
    // Restores a state document (a patch load); false, with nothing changed, when the data is no
    // state document. Not counted as a host restore.
    bool restoreState (const void* data, int sizeInBytes);
    bool restoreState (const juce::String& text);
    // Raised by every state document the host restores (setStateInformation); any thread.
    std::uint32_t restoreCount() const noexcept;

    //==============================================================================
    // Added for the slot panels.
    // The folder whose WAV files the catalogue lists after the built-ins.
    static juce::File userIRFolder();

private:
    MultibandFXProcessor* proc;
};
