/*
 * Turns patch names into files below one folder, loads and saves the parameter state as XML, and
 * glides parameters from old values to new. A load goes from fileFor() through loadText() to the
 * parameters, then sets the current name and calls afterLoad; a save runs cleanName(), fileFor(),
 * a copy of the state and writePatchFile(). The current name lives in the plug-in's state tree,
 * not in the store. morph() wraps a load: it lets it set the parameters, puts the continuous ones
 * back and leaves the Morpher's timer to walk them to the new values.
 */
#include "ui_kit/PresetStore.h"

#include "platform/MakerFolder.h"
#include "ui_kit/Motion.h"

namespace vantle::ui
{
namespace
{
constexpr const char* nameProperty = "presetName";
// In normalised units: a parameter that moves by less than this jumps instead of gliding.
constexpr float glideThreshold = 0.0005f;
// Progress per 16 ms tick, so a glide takes about 20 ticks, roughly a third of a second.
constexpr float glideStep = 0.05f;

bool isOldPatch (const juce::File& f)
{
    return f.hasFileExtension ("preset;qerlpreset");   // any case, as on macOS
}

// Old files below a folder get ".patch", never over a file that has that name already;
// links are not followed, so the walk stays inside the folder and ends.
void renameOldPatches (const juce::File& dir, int depth)
{
    if (depth > 64)
        return;

    for (const auto& child : dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                 juce::File::FollowSymlinks::no))
    {
        // The search lists links even though it does not follow them, and isDirectory() is true
        // for a link to a folder.
        if (child.isSymbolicLink())
            continue;

        if (child.isDirectory())
        {
            renameOldPatches (child, depth + 1);
        }
        else if (isOldPatch (child))
        {
            const auto renamed = child.withFileExtension (".patch");
            // exists() is false for a link whose target is gone, hence the second test.
            if (! renamed.exists() && ! renamed.isSymbolicLink())
                child.moveFileTo (renamed);
        }
    }
}

void applyNormalised (juce::RangedAudioParameter& p, float v)
{
    p.beginChangeGesture();
    p.setValueNotifyingHost (v);
    p.endChangeGesture();
}
} // namespace

PresetStore::PresetStore (juce::AudioProcessorValueTreeState& tree, juce::String name)
    : apvts (&tree), pluginName (std::move (name))
{
}

PresetStore::~PresetStore()
{
    // A glide cut off here ends on its targets with its gestures closed. The tree must outlive the
    // store, because finish() still writes to its parameters.
    morpher.stopTimer();
    morpher.finish();
}

juce::AudioProcessor* PresetStore::processorOf() const
{
    return apvts != nullptr ? &apvts->processor : nullptr;
}

juce::File PresetStore::pluginFolder() const
{
    return vantle::makerFolder().getChildFile (pluginName);
}

juce::StringArray PresetStore::factoryNames() const
{
    juce::StringArray names ("init");
    for (const auto& s : shipped)
        names.add (s.name);
    return names;
}

void PresetStore::loadFactory (int index)
{
    // factoryNames() puts "init" at index 0, so index 1 is shipped[0]. An index out of range, or a
    // text that loadText() refuses, ends in loadInit() too.
    if (index >= 1 && index <= (int) shipped.size())
    {
        const auto& entry = shipped[(size_t) (index - 1)];
        if (loadText (entry.name, juce::String::fromUTF8 (entry.text != nullptr ? entry.text : "")))
            return;
    }
    loadInit();
}

juce::String PresetStore::current() const
{
    return apvts->state.getProperty (nameProperty, "init").toString();
}

void PresetStore::setCurrent (const juce::String& name)
{
    if (apvts->state.isValid())
        writeCurrent (name);
}

void PresetStore::writeCurrent (const juce::String& name)
{
    // No undo manager is passed, so the name change is not an undo step.
    apvts->state.setProperty (nameProperty, name, nullptr);
}

// Mends what it can instead of refusing: "..\Bass / ~Sub" splits into "..", "Bass " and " ~Sub";
// the first is stripped to nothing and dropped, and the result is "Bass/Sub".
juce::String PresetStore::cleanName (const juce::String& typed)
{
    juce::StringArray parts;
    parts.addTokens (typed.replaceCharacter ('\\', '/'), "/", "");

    juce::StringArray kept;
    for (const auto& raw : parts)
    {
        // The second trim catches spaces left by a removed character: "Sub ?" first becomes "Sub "
        // with its space.
        auto part = juce::File::createLegalFileName (raw.trim()).trim();
        // A leading "~" makes the path absolute (the home folder), dots climb or hide.
        while (part.startsWithChar ('~') || part.startsWithChar ('.'))
            part = part.substring (1).trimStart();
        if (part.isNotEmpty())
            kept.add (part);
    }

    // Six folders and the file make seven parts, the most that is accepted.
    if (kept.size() > maxFolderDepth + 1)
        return {};   // the menu could never show it
    return kept.joinIntoString ("/");
}

// Refuses what cleanName() would mend, since a name can also arrive with a host project: an empty
// part as in "a//b", a dot step, a leading "~" or a backslash gives an invalid file. "Bass/Sub"
// becomes Bass/Sub.patch below the patches folder.
juce::File PresetStore::fileFor (const juce::String& name) const
{
    juce::StringArray parts;
    parts.addTokens (name, "/", "");
    if (parts.isEmpty())
        return {};

    auto file = folder();
    for (int i = 0; i < parts.size(); ++i)
    {
        const auto& part = parts[i];
        if (part.isEmpty() || part == "." || part == ".." || part.startsWithChar ('~') || part.containsChar ('\\'))
            return {};
        // The ending is appended, not set as an extension, so "Sub 1.5" becomes "Sub 1.5.patch"
        // and keeps its ".5".
        file = file.getChildFile (i == parts.size() - 1 ? part + ".patch" : part);
    }
    if (! isInsideFolder (file))
        return {};

    // The menu lists ".patch" in any case, as macOS would; a name finds the file it listed.
    if (! file.exists())
        for (const auto& f : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, parts[parts.size() - 1] + ".*"))
            if (f.hasFileExtension ("patch") && f.getFileNameWithoutExtension() == parts[parts.size() - 1])
                return f;
    // Returned even when no such file exists, because save() asks here for the file it is about to
    // create.
    return file;
}

bool PresetStore::isInsideFolder (const juce::File& file) const
{
    return file != juce::File() && file.isAChildOf (folder());
}

juce::File PresetStore::folder() const
{
    const auto target = pluginFolder().getChildFile ("patches");
    // Done on first use: in the constructor, pluginFolder() would be the base version, not an
    // override.
    if (! migrated)
    {
        migrated = true;
        migrate (target);
    }
    return target;
}

void PresetStore::migrate (const juce::File& target) const
{
    // The old folder moves only when nothing holds the new name; with both present it stays as it
    // is. Files in the new folder are renamed either way.
    const auto old = pluginFolder().getChildFile ("presets");
    if (old.isDirectory() && ! old.isSymbolicLink() && ! target.exists() && ! target.isSymbolicLink())
        old.moveFileTo (target);

    if (target.isDirectory())
        renameOldPatches (target, 0);
}

void PresetStore::rememberFile (const juce::File& file)
{
    touched.addIfNotAlreadyThere (file);
}

bool PresetStore::ownsFile (const juce::String& name) const
{
    const auto file = fileFor (name);
    return file != juce::File() && touched.contains (file);
}

void PresetStore::loadInit()
{
    if (auto* proc = processorOf())
        for (auto* p : proc->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                applyNormalised (*ranged, ranged->getDefaultValue());

    setCurrent ("init");
    if (afterLoad != nullptr)
        afterLoad (juce::ValueTree ("init"));
}

bool PresetStore::load (const juce::String& name)
{
    const auto file = fileFor (name);
    // The size is tested before the read, so an oversized file is not pulled into memory.
    if (! isInsideFolder (file) || ! file.existsAsFile() || file.getSize() > maxPatchFileBytes)
        return false;

    if (! loadText (name, file.loadFileAsString()))
        return false;
    rememberFile (file);
    return true;
}

// Every refusal comes before the first parameter is set, so false means that the parameters and
// the name are unchanged and afterLoad was not called. PresetBar's notice for a refused file
// relies on this.
bool PresetStore::loadText (const juce::String& name, const juce::String& text)
{
    if (text.isEmpty() || ! isShallowXml (text))
        return false;

    const auto xml = juce::XmlDocument::parse (text);
    if (xml == nullptr)
        return false;

    const auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return false;

    if (auto* proc = processorOf())
    {
        for (auto* p : proc->getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (ranged == nullptr)
                continue;

            const auto id = ranged->getParameterID();
            const auto entry = tree.getChildWithProperty ("id", id);
            if (entry.isValid())
            {
                // Patches hold plain values: 25 in a linear range of 0 to 100 becomes 0.25. NaN
                // and infinity are skipped, and the parameter keeps its value.
                const auto v = (float) entry.getProperty ("value");
                if (std::isfinite (v))
                    applyNormalised (*ranged, ranged->convertTo0to1 (v));
            }
            else if (id.endsWith ("Uni"))
            {
                // Other parameters missing from the patch keep their present value; these go to
                // their default, so the previous patch's setting does not carry over.
                applyNormalised (*ranged, ranged->getDefaultValue());
            }
        }
    }

    setCurrent (name);
    if (afterLoad != nullptr)
        afterLoad (tree);
    return true;
}

bool PresetStore::save (const juce::String& typedName)
{
    const auto clean = cleanName (typedName);
    if (clean.isEmpty())
        return false;

    const auto file = fileFor (clean);
    if (! isInsideFolder (file))
        return false;
    file.getParentDirectory().createDirectory();

    // Only the copy carries the new name until the file is there, so a failed write leaves
    // the shown name as it was.
    auto tree = apvts->copyState();
    if (! tree.isValid())
        return false;
    tree.setProperty (nameProperty, clean, nullptr);
    // Removed from the copy only; the live state keeps them.
    for (auto* editorProperty : { "editorSize", "editorWidth", "uiScale" })
        tree.removeProperty (editorProperty, nullptr);
    if (beforeSave != nullptr)
        beforeSave (tree);

    const auto xml = tree.createXml();
    if (xml == nullptr)
        return false;

    juce::MemoryOutputStream out;
    xml->writeTo (out, {});
    if (! writePatchFile (file, out.getData(), out.getDataSize(), openStream))
        return false;

    setCurrent (clean);
    // From here on ownsFile() is true for this name, so saving it again needs no question.
    rememberFile (file);
    return true;
}

void PresetStore::morph (const std::function<void()>& load)
{
    // A glide still running is brought to its targets first. Otherwise its half-way values would
    // be noted as starting points, and gestures still open would be begun a second time.
    morpher.stopTimer();
    morpher.finish();

    if (Motion::reduced())
    {
        if (load != nullptr)
            load();
        return;
    }

    struct Before
    {
        juce::RangedAudioParameter* param;
        float value;
    };
    // Discrete and boolean parameters are left out, so they switch at once with the load.
    std::vector<Before> before;
    if (auto* proc = processorOf())
        for (auto* p : proc->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (! ranged->isDiscrete() && ! ranged->isBoolean())
                    before.push_back ({ ranged, ranged->getValue() });

    if (load != nullptr)
        load();

    for (const auto& b : before)
    {
        // What the load has set is the target. A refused load changed nothing, so no entry passes
        // the threshold and no timer starts.
        const float target = b.param->getValue();
        if (std::abs (target - b.value) < glideThreshold)
            continue;

        // Stays open for the whole glide; release() ends it.
        b.param->beginChangeGesture();
        b.param->setValueNotifyingHost (b.value);
        // The last field is read back because a parameter may snap what it is given, and
        // takenOver() compares with what it really holds.
        morpher.pending.push_back ({ b.param, b.value, target, b.param->getValue() });
    }

    morpher.progress = 0.0f;
    if (! morpher.pending.empty())
        morpher.startTimer (16);
}

//==============================================================================
PresetStore::Morpher::~Morpher()
{
    stopTimer();
    finish();
}

bool PresetStore::Morpher::takenOver (const Item& item)
{
    return std::abs (item.param->getValue() - item.written) > 1.0e-6f;
}

void PresetStore::Morpher::set (Item& item, float value)
{
    item.param->setValueNotifyingHost (value);
    item.written = item.param->getValue();
}

void PresetStore::Morpher::release (Item& item)
{
    item.param->endChangeGesture();
    // Null marks the entry as done; erasing it here would break the loops that call this.
    item.param = nullptr;
}

// An entry that someone else has moved keeps that value and only has its gesture ended. The list
// is empty afterwards, so the second call, from ~Morpher() after ~PresetStore(), does nothing.
void PresetStore::Morpher::finish()
{
    for (auto& item : pending)
    {
        if (item.param == nullptr)
            continue;
        if (! takenOver (item))
            set (item, item.target);
        release (item);
    }
    pending.clear();
}

void PresetStore::Morpher::timerCallback()
{
    progress += glideStep;
    if (progress >= 1.0f)
    {
        stopTimer();
        finish();
        return;
    }

    // Eases out: at progress 0.5, u is 0.5 and e is 1 - 0.125 = 0.875, so a glide from 0.2 to 0.8
    // already stands at 0.725.
    const float p = juce::jlimit (0.0f, 1.0f, progress);
    const float u = 1.0f - p;
    const float e = 1.0f - u * u * u;

    for (auto& item : pending)
    {
        if (item.param == nullptr)
            continue;
        if (takenOver (item))
            release (item);   // the new owner keeps it; its gesture is ours to close
        else
            set (item, item.start + (item.target - item.start) * e);
    }

    pending.erase (std::remove_if (pending.begin(), pending.end(), [] (const Item& i) { return i.param == nullptr; }),
                   pending.end());
    // Once every parameter has been taken over, nothing is left to glide.
    if (pending.empty())
        stopTimer();
}
} // namespace vantle::ui
