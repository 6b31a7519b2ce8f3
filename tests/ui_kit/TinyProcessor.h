/*
 * Supplies the smallest set of real objects needed to test preset storage: a silent processor with
 * a parameter tree, a store whose folder is chosen by the test, and a temporary folder that
 * removes itself. A test makes the folder and the processor, then gives the processor's apvts and
 * a path to the store. Parameter values are set and read in their own units, while the tree and
 * host work with 0 to 1.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui_kit/PresetStore.h"

namespace kit_test
{
// A processor with one parameter of each kind the patch store treats differently.
class TinyProcessor : public juce::AudioProcessor
{
public:
    // layout() can be called here, before the object is complete, because it is static and uses no
    // member. The null argument means there is no undo manager.
    TinyProcessor() : apvts (*this, nullptr, "STATE", layout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        // Steps of 0.001 make stored gains snap to that grid, while mix below has no step.
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "gain",
                                                            juce::NormalisableRange<float> (0.0f, 10.0f, 0.001f), 5.0f));
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "mix", 1 }, "mix",
                                                            juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        l.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "on", 1 }, "on", false));
        l.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "mode",
                                                             juce::StringArray { "a", "b", "c" }, 0));
        // The ID and the name differ here, so a lookup by "uni" finds nothing; parameters are
        // found by ID.
        l.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "shapeUni", 1 }, "uni", false));
        return l;
    }

    // The ID must exist, because an unknown one gives a null pointer that is dereferenced here. A
    // choice reads as its index and a bool as 0 or 1.
    float plain (const juce::String& id) { return apvts.getRawParameterValue (id)->load(); }
    void setPlain (const juce::String& id, float v)
    {
        auto* p = apvts.getParameter (id);
        // The host side expects 0 to 1, so a gain of 5 in the range 0 to 10 is sent as 0.5, and
        // mode 2 of three choices as 1.
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }
    juce::RangedAudioParameter& param (const juce::String& id) { return *apvts.getParameter (id); }

    const juce::String getName() const override { return "tiny"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    // Left empty, so state passes only through apvts and not through the host's save and load
    // calls.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState apvts;
};

// A store whose plug-in folder is a private temporary folder.
class FolderStore : public vantle::ui::PresetStore
{
public:
    FolderStore (juce::AudioProcessorValueTreeState& tree, juce::File folderForPlugin)
        : PresetStore (tree, "Tiny"), base (std::move (folderForPlugin)) {}

    juce::File pluginFolder() const override { return base; }

    juce::File base;
};

// A fresh folder for one test, removed afterwards. Named uniquely: the suite's processes run at
// the same time, and a folder name checked free and then made could be taken by two of them.
struct TempDir
{
    TempDir() { dir.createDirectory(); }
    ~TempDir() { dir.deleteRecursively(); }
    // Only names the file; nothing is created until something writes to it.
    juce::File settings() const { return dir.getChildFile ("family.settings"); }
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("kestrune-kit-" + juce::Uuid().toString());
};
} // namespace kit_test
