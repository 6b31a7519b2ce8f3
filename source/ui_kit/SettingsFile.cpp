/*
 * Compares three states of the settings: the properties in memory, the synced snapshot and the
 * file on disk. Saving finds where memory differs from synced, replays just those differences onto
 * a fresh read of the file, and moves synced forward once the write succeeds. Reloading copies the
 * file into both memory and synced. The public methods hold the properties' lock, which is
 * re-entrant, so saveIfNeeded can call the others while holding it.
 */
#include "SettingsFile.h"

namespace vantle::ui
{
SettingsFile::SettingsFile (const juce::File& f, const Options& o)
    : juce::PropertiesFile (f, o), fileOptions (o)
{
    // The base class has just read the file.
    if (isValidFile())
        synced = getAllProperties();
}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
    // Whatever could not be merged must not be written whole by the base class.
    setNeedsToBeSaved (false);
}

bool SettingsFile::readDisk (juce::StringPairArray& into) const
{
    // A missing file reads as empty and counts as success, so a first run is not an error.
    if (! getFile().exists())
    {
        into.clear();
        return true;
    }

    auto readOptions = fileOptions;
    readOptions.doNotSave = true;
    juce::PropertiesFile reader (getFile(), readOptions);
    if (! reader.isValidFile())
        return false;
    into = reader.getAllProperties();
    return true;
}

bool SettingsFile::hasUnsavedChanges() const
{
    const juce::ScopedLock sl (getLock());
    const auto& memory = const_cast<SettingsFile*> (this)->getAllProperties();

    for (const auto& key : memory.getAllKeys())
        if (! synced.containsKey (key) || synced[key] != memory[key])
            return true;

    for (const auto& key : synced.getAllKeys())
        if (! memory.containsKey (key))
            return true;

    return false;
}

bool SettingsFile::save()
{
    const juce::ScopedLock sl (getLock());

    if (fileOptions.doNotSave)
        return false;

    const auto& memory = getAllProperties();
    juce::StringArray changed, removed;

    for (const auto& key : memory.getAllKeys())
        if (! synced.containsKey (key) || synced[key] != memory[key])
            changed.add (key);

    for (const auto& key : synced.getAllKeys())
        if (! memory.containsKey (key))
            removed.add (key);

    if (changed.isEmpty() && removed.isEmpty())
    {
        setNeedsToBeSaved (false);
        return true;
    }

    // JUCE's own reader and writer: the file's current keys plus this instance's changes.
    auto writeOptions = fileOptions;
    writeOptions.millisecondsBeforeSaving = -1;
    juce::PropertiesFile writer (getFile(), writeOptions);
    if (! writer.isValidFile())
        return false;

    // With A=1, B=2 in synced, A=3 in memory and B=5 on disk, only A is written and the file ends
    // as A=3, B=5. Memory and synced both keep B=2 until a reload, so B is not mistaken for a
    // change.
    for (const auto& key : changed)
        writer.getAllProperties().set (key, memory[key]);
    for (const auto& key : removed)
        writer.getAllProperties().remove (juce::StringRef (key));

    const bool ok = writer.save();
    writer.setNeedsToBeSaved (false);
    if (! ok)
        return false;

    // A failed write returns before this point, so the next save finds the same differences again.
    for (const auto& key : changed)
        synced.set (key, memory[key]);
    for (const auto& key : removed)
        synced.remove (juce::StringRef (key));

    setNeedsToBeSaved (false);
    return true;
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    if (! needsToBeSaved() && ! hasUnsavedChanges())
        return true;
    return save();
}

bool SettingsFile::reload()
{
    const juce::ScopedLock sl (getLock());

    juce::StringPairArray disk { false };
    if (! readDisk (disk))
        return false;

    // Setting values on the array directly raises no change notification. An unsaved edit is lost
    // here if the file holds the same key.
    auto& memory = getAllProperties();
    for (const auto& key : disk.getAllKeys())
    {
        memory.set (key, disk[key]);
        synced.set (key, disk[key]);
    }
    return true;
}
} // namespace vantle::ui
