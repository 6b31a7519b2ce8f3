#pragma once

#include <functional>

#include "ProcessorSlices.h"
#include "ui_kit/PresetStore.h"

// The product's patch store: a patch is the processor's whole state document (slot types,
// LFO attachments and pages as well as the parameters), without the editor's scale.
// Message thread only.
class KestrunePresets : public vantle::ui::PresetStore
{
public:
    KestrunePresets (juce::AudioProcessorValueTreeState& tree, StateAccess& state);
    ~KestrunePresets() override;

    juce::String current() const override;
    void loadInit() override;
    bool load (const juce::String& name) override;
    bool loadText (const juce::String& name, const juce::String& text) override;
    bool save (const juce::String& typedName) override;

    // After every successful load and after init; the editor rebuilds its slot panels.
    std::function<void()> onLoaded;

protected:
    void writeCurrent (const juce::String& name) override;

private:
    // Restores a document and keeps the editor's scale as it was.
    bool restoreKeepingScale (const void* data, int size);

    StateAccess& state;
};
