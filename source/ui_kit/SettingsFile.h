#pragma once

#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include <juce_data_structures/juce_data_structures.h>

namespace vantle::ui
{
// Keys and values of a settings file, keys compared exactly.
using SettingsValues = std::map<juce::String, juce::String>;

// Far above what the family writes (a few dozen short keys), below what could stall an editor.
constexpr size_t maxSettingsBytes = 8 << 20;

// The settings that a file's bytes hold, when they are one of the forms JUCE's PropertiesFile
// writes (XML, binary or compressed binary) and pass every check: valid UTF-8 throughout,
// a bounded size (also once decompressed) and, for XML, a document its parser reads safely.
// Nothing otherwise.
std::optional<SettingsValues> parseSettings (std::string_view bytes);

// The document JUCE's PropertiesFile writes in its XML form for these settings.
std::unique_ptr<juce::XmlElement> settingsDocument (const SettingsValues& values);

// A properties file that several plug-in instances share. Every write first re-reads the file
// and writes back only the keys this instance changed (removals included) since it last read or
// wrote them, so that what other instances saved meanwhile survives.
//
// JUCE itself never touches the file: its readers hang, overflow the stack or read past a string
// on a damaged file, so the bytes are checked here first. A file that cannot be read leaves
// memory as it is and stays on disk until the first write, which sets it aside (as
// "<name>.unreadable") and starts a new file with only this instance's changes.
//
// save, saveIfNeeded, reload, getFile and isValidFile hide the base class's versions: call them
// through this type.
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

    const juce::File& getFile() const noexcept { return file; }
    // Whether the file could be read when it was last read or written (a missing file can).
    bool isValidFile() const noexcept { return readable; }

private:
    struct Changes
    {
        std::vector<std::pair<juce::String, juce::String>> set;
        std::vector<juce::String> removed;

        bool empty() const noexcept { return set.empty() && removed.empty(); }
    };
    Changes changesSinceSynced() const;

    const juce::File file;
    const Options fileOptions;
    // What this instance last read from or wrote to the file, key by key.
    SettingsValues synced;
    bool readable = true;

    JUCE_DECLARE_NON_COPYABLE (SettingsFile)
};
} // namespace vantle::ui
