#pragma once

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "ParameterTable.h"
#include "ProcessorSlices.h"
#include "dsp/CrossoverFilter.h"
#include "dsp/FxSlotDSP.h"
#include "dsp/OutputStage.h"
#include "dsp/Glide.h"
#include "dsp/LfoEngine.h"
#include "dsp/OutputLimiter.h"

// One LFO attachment in the form the audio thread scans.
struct ModRoute
{
    ParamPtr param = nullptr;
    float start = 0.0f;
    float end = 1.0f;
    int lfo = 0;
};

// A parameter as the snapshot reads it: its raw value, where its glided value lives (null when
// it has none) and what a non-finite raw value counts as.
struct ParamRef
{
    ParamPtr raw = nullptr;
    const float* glided = nullptr;
    float fallback = 0.0f;
};

class MultibandFXProcessor : public juce::AudioProcessor,
                             public juce::AudioProcessorValueTreeState::Listener,
                             private juce::Timer
{
public:
    MultibandFXProcessor();
    ~MultibandFXProcessor() override;

    const juce::String getName() const override { return "Kestrune"; }

    // Host's preparation call; no audio runs meanwhile.
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}

    // Host audio thread: never waits, never allocates.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 4.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    // Any thread the host chooses.
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Any thread that sets a listened parameter: only raises a request.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
    static juce::String fxParamId (const char* prefix, int band, int slot);
    static juce::String volumeText (float value, int maximumStringLength);

    // The one modulation rule, shared with the editor's knob display: a position taken
    // linearly across the range, moved by the LFO, clamped to 0..1.
    static float modulatedPosition (float linearPosition, float lfoValue, float depth) noexcept;

    //==============================================================================
    // The slices the editor's components take, each with only what its users need.
    juce::AudioProcessorValueTreeState& parameters() noexcept { return apvts; }
    SlotEditing& slotEditing() noexcept { return slotSlice; }
    ModulationView& modulation() noexcept { return modulationSlice; }
    ScopeFeed& scopeFeed() noexcept { return scopeSlice; }
    StateAccess& stateAccess() noexcept { return stateSlice; }
    const juce::AudioProcessorValueTreeState& parameters() const noexcept { return apvts; }
    const SlotEditing& slotEditing() const noexcept { return slotSlice; }
    const ModulationView& modulation() const noexcept { return modulationSlice; }
    const ScopeFeed& scopeFeed() const noexcept { return scopeSlice; }
    const StateAccess& stateAccess() const noexcept { return stateSlice; }

private:
    friend struct ProcessorTestSeam;

    // The restore itself: false when the document was refused, and then nothing changed.
    bool restoreState (const void* data, int sizeInBytes);

    // The state document; without the editor's properties ("uiScale") it is a patch.
    void writeStateDocument (juce::MemoryBlock& destData, bool withEditorProperties);

    // A property of the parameter tree's state ("uiScale", "presetName"), read and written
    // under the guard the state document takes, so that a host saving or restoring on another
    // thread never meets a half-written tree. A void value removes the property.
    juce::var getStateProperty (const juce::Identifier& name) const;
    void setStateProperty (const juce::Identifier& name, const juce::var& value);

    // Slot edits. Message thread, or a host's thread for a restore; each builds what it needs
    // first and holds the processor lock only to swap it in, so that no host block meets the lock
    // taken for long. Each holds slotEditLock throughout.
    void setFxType (int band, int slot, int type);
    void swapFxSlots (int bandA, int slotA, int bandB, int slotB);
    void resetAllParams();

    // Message thread: loads catalogue entry index into a slot's convolution, off the audio thread.
    void loadConvIR (int band, int slot, int index, float decay, bool reverse);
    // Message thread: loads a user's WAV into a slot's convolution; false when it was refused,
    // and the slot keeps what it had.
    bool loadUserIR (int band, int slot, const juce::File& file);
    // Message thread: loads what the slot's "convIR", "convDecay" and "convRev" name.
    void loadConvIRFromParams (int band, int slot);
    // Any thread: asks for the slot's response to be loaded from its parameters on the message
    // thread, as a change of "convIR" does; the three parameters raise such requests themselves.
    void requestResponseLoad (int band, int slot) noexcept;
    // Message thread (the processor's timer calls it): loads the responses asked for, each slot once.
    void serviceResponseRequests();

    // LFO attachments. Message thread; the map is also read by state saves on any thread.
    void toggleAssignment (const juce::String& paramId, int lfo);
    void clearSlotAssignments (int band, int slot);
    // Detaches LFO 1..6 from everything in one step with the map held, so that a restore on
    // another thread meanwhile is never undone.
    void clearLfoAssignments (int lfo);
    std::map<juce::String, int> getAssignments() const;
    void setAssignments (std::map<juce::String, int> newAssignments);

    // Host blocks that found the processor lock taken for longer than they may wait.
    std::atomic<int> silencedBlocks { 0 };
    // Raised by every document setStateInformation takes, so that views can follow host restores.
    std::atomic<int> restoreCount { 0 };

    //==============================================================================
    struct GlobalRefs
    {
        ParamRef bandLevel[3], bandMute[3], bandSolo[3], bandCompThresh[3], bandCompMakeup[3], bandCompOn[3], bandCompSC[3];
        ParamRef volume, slopeLM, slopeMH;
        ParamRef lfoDepth[kNumLfos], lfoShape[kNumLfos], lfoRate[kNumLfos];
    };

    // Everything cacheParamPointers builds: made without the lock, installed under it.
    struct ParamTables
    {
        ParamPtr xoverLM = nullptr, xoverMH = nullptr;
        LfoParamPointers lfo;
        vantle::dsp::Glide registration;   // only its lists
        std::vector<std::pair<ParamPtr, float>> defaults;
        // Per slot, its parameters in the table's order (head, voices voice by voice, tail),
        // pointing into the registration's lists.
        ParamRef slotRefs[params::numBands][params::numSlots][params::paramsPerSlot] {};
        // The same for the band, global and LFO parameters the block loop reads.
        GlobalRefs globalRefs;
        // By host parameter index: the glide item its changes wake (>= 0 a continuous item,
        // <= -2 the switch -2 - value, -1 none).
        std::vector<std::int32_t> glideTargets;
    };

    // The modulation table rebuildMods builds, likewise.
    struct ModTable
    {
        ModRoute routes[128];
        int count = 0;
        int lfoLM = 0, lfoMH = 0;
        std::uint64_t sequence = 0;
    };

    // Any thread; reads only the parameter tree.
    std::unique_ptr<ParamTables> buildParamTables() const;
    void registerForGlide (ParamTables&) const;
    void makeReferences (ParamTables&) const;
    void mapGlideTargets (ParamTables&) const;
    // Under the lock: a few copies and swaps; the tables handed in take the old lists away.
    void installParamTables (ParamTables& tables) noexcept;
    // Takes the lock for the install only.
    void cacheParamPointers();

    ModTable buildMods() const;
    void installMods (const ModTable& table) noexcept;

    void rebuildMods();

    float mv (ParamPtr param) const noexcept;
    float mv (const ParamRef& ref, float missing) const noexcept;
    // The LFO attached to a parameter moves its value; others pass it.
    float modulated (ParamPtr param, float value) const noexcept;
    // What glide.lookup gives for the parameter.
    static float glided (const ParamRef& ref) noexcept
    {
        return ref.glided != nullptr ? *ref.glided : ref.raw->load (std::memory_order_relaxed);
    }
    ProcessorParams readParams() const noexcept;
    void updateCrossoverTargets() noexcept;

    //==============================================================================
    std::atomic<int> lfoPage[3] {};

    juce::AudioProcessorValueTreeState apvts;
    std::array<Band, 3> bands;

    ParamPtr xoverLMParam = nullptr, xoverMHParam = nullptr;
    std::atomic<int> xoverLfoLM { 0 }, xoverLfoMH { 0 };
    std::atomic<float> xoverLiveLM { 0.0f }, xoverLiveMH { 0.0f };
    bool xoverModulated = false;
    std::atomic<bool> xoverRetarget { false };

    ModRoute mods[128];
    std::atomic<int> numMods { 0 };
    std::map<juce::String, int> assignments;
    mutable std::mutex assignmentsMutex;   // never taken by the audio thread

    // Phases, noise, per-sub-block outputs and the values published to the editor.
    LfoEngine lfos;
    LfoParamPointers lfoParams;

    double hostPpq = 0.0;
    bool hostPlaying = false;

    CrossoverFilter crossover[4];
    OutputLimiter limiter;
    double sampleRate = 44100.0;
    // The rate a block that finds the lock taken measures its wait by: it is read before the lock.
    std::atomic<double> lockWaitRate { 44100.0 };
    juce::CriticalSection lock;
    // Orders the slot edits among the threads that make them (the editor's, a host's restoring,
    // the host's preparation): every type change, swap and reset with its engine resets and
    // buffer builds and releases, the slots' part of a restore and the responses' loads, each
    // whole, from its first build to its last release. Taken before `lock`; never by the audio
    // thread, which only tries `lock`.
    juce::CriticalSection slotEditLock;
    std::vector<float> bandBufL[3], bandBufR[3];


    OutputStage outputStage;

    vantle::dsp::Glide glide;
    int appliedSlopeLM = -1, appliedSlopeMH = -1;
    ParamRef slotRefs[params::numBands][params::numSlots][params::paramsPerSlot] {};
    GlobalRefs globalRefs;

    double bpm = 120.0;

    float scopeRing[ScopeFeed::ringSize] {};
    std::atomic<uint32_t> scopeWritten { 0 };
    // Written every block, read by the editor's display.
    std::atomic<float> scopeRate { 44100.0f };


    // One per "convIR", "convDecay" and "convRev" of every slot: it only marks its bit.
    struct ResponseListener : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String&, float) override
        {
            requests->fetch_or (bit, std::memory_order_release);
        }

        std::atomic<std::uint64_t>* requests = nullptr;
        std::uint64_t bit = 0;
    };

    enum ResponseChange { responseIndexChanged = 0, responseDecayChanged = 1, responseReverseChanged = 2 };
    static constexpr int numSlotsInAll = params::numBands * params::numSlots;
    static std::uint64_t responseBit (ResponseChange change, int band, int slot) noexcept
    {
        return std::uint64_t { 1 } << (change * numSlotsInAll + band * params::numSlots + slot);
    }

    // Gives slots new types in two short holds of the lock: first they are emptied, then their
    // engines are cleared without the lock (an empty slot never runs, and slotEditLock, which the
    // caller holds, keeps every other edit out meanwhile), then they take their types together
    // with the new tables. Slots passing their band through for a moment is all the audio thread
    // can notice.
    void retypeSlots (const std::vector<std::pair<FxSlotDSP*, int>>& changes, ParamTables& tables,
                      const ModTable* modTable);

    void timerCallback() override;
    void followResponse (int band, int slot, bool indexChanged);
    // At once on the message thread, from any other thread through a request.
    void loadResponseFromParamsSoon (int band, int slot, bool replacePickedFile);

    ResponseListener responseListeners[3 * numSlotsInAll];

    // One per parameter: marks it changed, so that the glide visits only what moved. The host,
    // the editor and a restore all set parameters through JUCE, which stores the raw value
    // before it calls these.
    struct ChangeListener : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String&, float) override
        {
            word->fetch_or (bit, std::memory_order_release);
        }

        std::atomic<std::uint64_t>* word = nullptr;
        std::uint64_t bit = 0;
    };
    static constexpr int changeWords = (params::totalParams + 63) / 64;
    std::atomic<std::uint64_t> changedParams[changeWords] {};
    std::vector<ChangeListener> changeListeners;
    std::vector<juce::String> changeListenerIds;
    std::vector<std::int32_t> glideTargets;
    // Audio thread: hands the changes marked since the last sub-block to the glide; true if any.
    bool wakeChangedParameters() noexcept;
    // The snapshot the sub-blocks play from, read again only when something it reads may have moved.
    ProcessorParams heldParams {};
    bool heldParamsValid = false, heldParamsModulated = false;
    const ProcessorParams& currentParams (bool anyChange, bool glideWasAtRest) noexcept;
    std::atomic<std::uint64_t> responseRequests { 0 };
    // Hosts may destroy the processor on a thread other than the one its timer runs on, and
    // stopping a timer does not wait for a callback under way: the destructor waits for it here.
    std::mutex responsePollMutex;
    bool responsePollStopped = false;

    static BusesProperties makeBuses();
    float defaultFor (ParamPtr param) const noexcept;
    // The slope setting 0..7 the filters should be built for, as the glide switches it.
    int glidedSlope (const ParamRef& slope) const noexcept;
    void stepLfos (int numSamples) noexcept;
    // The pieces of a restore, in their order; each takes what the document has of it.
    void restoreParameters (const juce::XmlElement& treeElement);
    void restoreSlotTypes (const juce::XmlElement* slotsElement);
    void restoreAssignments (const juce::XmlElement* lfosElement);
    void moveFifthSlotEffects (bool (&responseLoaded)[params::numBands][params::numSlots]);
    // The signal path of one sub-block, in its order.
    void processSubBlock (juce::AudioBuffer<float>& buffer, int offset, int m, double startPpq) noexcept;
    struct Sidechain
    {
        const float* left = nullptr;
        const float* right = nullptr;
    };
    void followCrossovers() noexcept;
    void splitIntoBands (const float* inL, const float* inR, int m) noexcept;
    Sidechain sidechainOf (const juce::AudioBuffer<float>& buffer, int offset, int inChannels) const noexcept;
    void processBand (int band, const BandParams& bp, bool audible, const Sidechain& sidechain, int m) noexcept;
    void runSlots (Band& band, const BandParams& bp, float* left, float* right, const int* live, int count) noexcept;
    void processConvolutionStage (int band, const BandParams& bp, int m) noexcept;
    void applySwitchFade (float* outL, float* outR, int m) noexcept;
    void feedScope (const float* outL, int m) noexcept;
    int mainInputChannels() const noexcept;

    int preparedBlockSize = 0;
    std::vector<std::pair<ParamPtr, float>> defaults;   // sorted by address; for non-finite values
    mutable std::uint64_t modTablesBuilt = 0;            // under assignmentsMutex
    std::uint64_t installedModTable = 0;                 // under the lock
    // JUCE keeps the parameter tree's own lock private: the state's properties are changed on the
    // message thread while a host may copy or replace the tree on another.
    juce::CriticalSection statePropertyGuard;

    // The slices, each a view of this processor.
    struct SlotSlice final : SlotEditing
    {
        explicit SlotSlice (MultibandFXProcessor& owner) noexcept : p (owner) {}
        int fxType (int band, int slot) const noexcept override;
        void setFxType (int band, int slot, int type) override { p.setFxType (band, slot, type); }
        void swapFxSlots (int bandA, int slotA, int bandB, int slotB) override { p.swapFxSlots (bandA, slotA, bandB, slotB); }
        std::uint8_t randomMask (int band, int slot) const noexcept override;
        void loadConvIR (int band, int slot, int index, float decay, bool reverse) override { p.loadConvIR (band, slot, index, decay, reverse); }
        void loadConvIRFromParams (int band, int slot) override { p.loadConvIRFromParams (band, slot); }
        bool loadUserIR (int band, int slot, const juce::File& file) override;
        std::uint32_t restoreCount() const noexcept override { return (std::uint32_t) p.restoreCount.load (std::memory_order_acquire); }
        MultibandFXProcessor& p;
    };

    struct ModulationSlice final : ModulationView
    {
        explicit ModulationSlice (MultibandFXProcessor& owner) noexcept : p (owner) {}
        std::map<juce::String, int> getAssignments() const override { return p.getAssignments(); }
        void setAssignments (std::map<juce::String, int> newAssignments) override { p.setAssignments (std::move (newAssignments)); }
        void toggleAssignment (const juce::String& paramId, int lfo) override { p.toggleAssignment (paramId, lfo); }
        void clearSlotAssignments (int band, int slot) override { p.clearSlotAssignments (band, slot); }
        void clearLfoAssignments (int lfo) override { p.clearLfoAssignments (lfo); }
        std::set<juce::String> playedRoutes (const std::map<juce::String, int>& assignments) const override;
        int lfoPage (int band) const noexcept override;
        void setLfoPage (int band, int page) noexcept override;
        float lfoValue (int lfo) const noexcept override;
        float lfoPhase (int lfo) const noexcept override;
        float lfoDepth (int lfo) const noexcept override;
        float xoverLiveLM() const noexcept override { return p.xoverLiveLM.load (std::memory_order_acquire); }
        float xoverLiveMH() const noexcept override { return p.xoverLiveMH.load (std::memory_order_acquire); }
        int xoverLfoLM() const noexcept override { return p.xoverLfoLM.load (std::memory_order_acquire); }
        int xoverLfoMH() const noexcept override { return p.xoverLfoMH.load (std::memory_order_acquire); }
        MultibandFXProcessor& p;
    };

    struct ScopeSlice final : ScopeFeed
    {
        explicit ScopeSlice (MultibandFXProcessor& owner) noexcept : p (owner) {}
        const float* ring() const noexcept override { return p.scopeRing; }
        std::uint32_t written() const noexcept override { return p.scopeWritten.load (std::memory_order_acquire); }
        float rate() const noexcept override { return p.scopeRate.load (std::memory_order_relaxed); }
        MultibandFXProcessor& p;
    };

    struct StateSlice final : StateAccess
    {
        explicit StateSlice (MultibandFXProcessor& owner) noexcept : p (owner) {}
        juce::var getStateProperty (const juce::Identifier& name) const override { return p.getStateProperty (name); }
        void setStateProperty (const juce::Identifier& name, const juce::var& value) override { p.setStateProperty (name, value); }
        juce::String getStateDocument() const override;
        juce::String getPatchDocument() const override;
        using StateAccess::restoreState;
        bool restoreState (const void* data, int sizeInBytes) override;
        void resetAllParams() override { p.resetAllParams(); }
        MultibandFXProcessor& p;
    };

    SlotSlice slotSlice { *this };
    ModulationSlice modulationSlice { *this };
    ScopeSlice scopeSlice { *this };
    StateSlice stateSlice { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultibandFXProcessor)
};
