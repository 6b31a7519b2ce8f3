/*
 * Moves whole patches between the state and a file or a text. A load hands the bytes to the state
 * first and takes over the name and calls onLoaded only once the restore has succeeded, so a
 * refused patch keeps the old name. A save runs the other way round: the name goes into the state
 * first, because the document is made from that state.
 */
#include "editor/preset_bar/KestrunePresets.h"

#include "KestrunePatches.h"

KestrunePresets::KestrunePresets (juce::AudioProcessorValueTreeState& tree, StateAccess& stateAccess)
    : PresetStore (tree, "Kestrune"), state (stateAccess)
{
    shipped.push_back ({ "kyoto", KestrunePatches::kyoto_patch });
}

KestrunePresets::~KestrunePresets() = default;

juce::String KestrunePresets::current() const
{
    const auto name = state.getPresetName();
    return name.isVoid() ? juce::String ("init") : name.toString();
}

void KestrunePresets::writeCurrent (const juce::String& name)
{
    state.setPresetName (name);
}

bool KestrunePresets::restoreKeepingScale (const void* data, int size)
{
    // The scale belongs to the window, not to the sound.
    const auto scale = state.getUiScale();
    const bool restored = state.restoreState (data, size);
    // Put back whether or not the restore succeeded, so the scale is the same on both paths.
    state.setStateProperty (StateAccess::uiScaleId, scale);
    return restored;
}

void KestrunePresets::loadInit()
{
    state.resetAllParams();
    setCurrent ("init");
    if (onLoaded != nullptr)
        onLoaded();
}

bool KestrunePresets::load (const juce::String& name)
{
    const auto file = fileFor (name);
    if (! isInsideFolder (file))
        return false;

    const auto data = vantle::ui::readPatchFile (file);
    if (! data || ! restoreKeepingScale (data->getData(), (int) data->getSize()))
        return false;

    setCurrent (name);
    rememberFile (file);
    if (onLoaded != nullptr)
        onLoaded();
    return true;
}

bool KestrunePresets::loadText (const juce::String& name, const juce::String& text)
{
    // The bytes up to the terminator, never decoded before they are known to be UTF-8.
    const std::string_view bytes (text.toRawUTF8());
    if (! vantle::ui::isPatchText (bytes) || ! restoreKeepingScale (bytes.data(), (int) bytes.size()))
        return false;

    // Unlike load(), there is no file behind the text, so none is remembered.
    setCurrent (name);
    if (onLoaded != nullptr)
        onLoaded();
    return true;
}

bool KestrunePresets::save (const juce::String& typedName)
{
    // A name with nothing left after cleaning is refused before the disk is touched.
    const auto clean = cleanName (typedName);
    if (clean.isEmpty())
        return false;

    const auto file = fileFor (clean);
    if (! isInsideFolder (file))
        return false;
    file.getParentDirectory().createDirectory();

    // The document carries its own name; a failed write puts the shown one back.
    const auto previous = state.getPresetName();
    setCurrent (clean);
    const auto document = state.getPatchDocument();

    if (! vantle::ui::writePatchFile (file, document.toRawUTF8(), document.getNumBytesAsUTF8(), openStream))
    {
        // Goes straight to the property because previous may be void; passed on as a string it
        // would become an empty name, and current() would no longer answer "init".
        state.setStateProperty (StateAccess::presetNameId, previous);
        return false;
    }

    rememberFile (file);
    return true;
}
