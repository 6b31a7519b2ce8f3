#pragma once

#include <functional>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "ui_kit/PatchFile.h"

namespace vantle::ui
{
// The kit's patch store: where a plug-in keeps its patches, how a typed name becomes a file,
// which patch is current, loading and saving, and the morph that glides the continuous
// parameters into a newly loaded patch. Message thread only.
class PresetStore
{
public:
    struct Shipped
    {
        juce::String name;
        const char* text = nullptr;
    };

    struct ExtraFolder
    {
        juce::String label;
        juce::File dir;
    };

    // Folder levels the patch menu lists below the patches folder; deeper names are refused.
    static constexpr int maxFolderDepth = 6;

    PresetStore (juce::AudioProcessorValueTreeState& tree, juce::String pluginName);
    virtual ~PresetStore();

    virtual juce::File pluginFolder() const;
    virtual juce::StringArray factoryNames() const;
    virtual void loadFactory (int index);
    virtual juce::String current() const;
    virtual void loadInit();
    virtual bool load (const juce::String& name);
    virtual bool loadText (const juce::String& name, const juce::String& text);
    virtual bool save (const juce::String& typedName);

    // Empty when nothing usable is left or the name is nested deeper than the menu lists.
    static juce::String cleanName (const juce::String& typed);
    // An invalid file for a name that would lead outside the patches folder.
    juce::File fileFor (const juce::String& name) const;
    bool isInsideFolder (const juce::File& file) const;
    void setCurrent (const juce::String& name);
    // The patches folder; the first call of each store migrates the older layout.
    juce::File folder() const;
    void morph (const std::function<void()>& load);

    // Whether this store itself loaded or saved the file of this name since it was made, so
    // a save over it needs no question.
    bool ownsFile (const juce::String& name) const;

    std::vector<Shipped> shipped;
    std::function<void (juce::ValueTree&)> beforeSave;
    std::function<void (const juce::ValueTree&)> afterLoad;
    std::vector<ExtraFolder> extraFolders;
    // The stream patches are written through; empty means the real file.
    PatchStreamOpener openStream;

    class Morpher : public juce::Timer
    {
    public:
        struct Item
        {
            juce::RangedAudioParameter* param = nullptr;
            float start = 0.0f;
            float target = 0.0f;
            float written = 0.0f;   // what the glide last set, read back from the parameter
        };

        ~Morpher() override;
        void timerCallback() override;
        // Sets the targets and ends the gestures of every glide still ours.
        void finish();

        std::vector<Item> pending;
        float progress = 0.0f;

    private:
        void set (Item& item, float value);
        // Someone else (a host restore, automation, a drag) moved it since the glide wrote it.
        static bool takenOver (const Item& item);
        void release (Item& item);
    };

protected:
    // Stores "presetName"; a product may route it through its processor.
    virtual void writeCurrent (const juce::String& name);
    void rememberFile (const juce::File& file);
    juce::AudioProcessor* processorOf() const;

    juce::AudioProcessorValueTreeState* apvts = nullptr;
    juce::String pluginName;
    mutable bool migrated = false;

public:
    Morpher morpher;

private:
    void migrate (const juce::File& target) const;
    juce::Array<juce::File> touched;

    JUCE_DECLARE_NON_COPYABLE (PresetStore)
};
} // namespace vantle::ui
