#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vantle::ui
{
// A properties file that several plug-in instances share. Every write first re-reads the file
// and writes back only the keys this instance changed (removals included) since it last read or
// wrote them, so that what other instances saved meanwhile survives. A file that exists but
// cannot be read is left as it is.
//
// save, saveIfNeeded and reload hide the base class's versions: call them through this type.
class SettingsFile : public juce::PropertiesFile
{
public:
    SettingsFile (const juce::File& file, const Options& options);
    ~SettingsFile() override;

    // Merges this instance's changes into the file as it is on disk now.
    bool save();
    bool saveIfNeeded();
    // Takes every key the file holds; keys held only in memory stay as they are.
    bool reload();

    // True when memory holds a change of this instance that the file has not received.
    bool hasUnsavedChanges() const;

private:
    bool readDisk (juce::StringPairArray& into) const;

    const Options fileOptions;
    // What this instance last read from or wrote to the file, key by key.
    juce::StringPairArray synced { false };

    JUCE_DECLARE_NON_COPYABLE (SettingsFile)
};
} // namespace vantle::ui
