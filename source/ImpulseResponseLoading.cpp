#include "PluginProcessor.h"

void MultibandFXProcessor::loadConvIR (int band, int slot, int index, float decay, bool reverse)
{
    if (band < 0 || band > 2 || slot < 0 || slot > 4)
        return;

    const auto catalogue = ConvolutionEngine::listIRs();
    // Loads take turns with the edits that prepare and release the engine and read what it loaded.
    const juce::ScopedLock edit (slotEditLock);
    if (index >= 0 && index < (int) catalogue.size())
        bands[(size_t) band].slots[slot].conv.loadIR (catalogue[(size_t) index], index, sampleRate, decay, reverse);
}

bool MultibandFXProcessor::loadUserIR (int band, int slot, const juce::File& file)
{
    if (band < 0 || band > 2 || slot < 0 || slot > 4 || ! file.existsAsFile())
        return false;

    // A host restoring on its own thread reads and replaces the same engine and its record.
    const juce::ScopedLock edit (slotEditLock);
    auto& conv = bands[(size_t) band].slots[slot].conv;
    const auto previousKey = conv.loadedKey;
    // Forgotten first, so that picking the same file again reloads it.
    conv.loadedKey = {};
    conv.loadIR ({ file.getFileNameWithoutExtension(), -1, file }, -1, sampleRate, 10.0f, false);

    if (! conv.isPrepared())
        return true;   // taken for the next preparation
    if (conv.loadedKey == file.getFullPathName())
        return true;

    conv.loadedKey = previousKey;
    return false;
}

void MultibandFXProcessor::loadConvIRFromParams (int band, int slot)
{
    if (band < 0 || band > 2 || slot < 0 || slot > 4)
        return;

    const auto raw = [this] (const char* prefix, int b, int s, float fallback) {
        const auto* p = apvts.getRawParameterValue (fxParamId (prefix, b, s));
        const float v = p != nullptr ? p->load() : fallback;
        return std::isfinite (v) ? v : fallback;
    };

    loadConvIR (band, slot, (int) raw ("convIR", band, slot, 0.0f), raw ("convDecay", band, slot, 10.0f),
                raw ("convRev", band, slot, 0.0f) > 0.5f);
}

void MultibandFXProcessor::requestResponseLoad (int band, int slot) noexcept
{
    if (band >= 0 && band < params::numBands && slot >= 0 && slot < params::numSlots)
        responseRequests.fetch_or (responseBit (responseIndexChanged, band, slot), std::memory_order_release);
}

void MultibandFXProcessor::serviceResponseRequests()
{
    // Many changes between two polls (a knob drag, a restore) coalesce into one load per slot.
    const auto requests = responseRequests.exchange (0, std::memory_order_acq_rel);
    if (requests == 0)
        return;

    for (int b = 0; b < params::numBands; ++b)
    {
        for (int s = 0; s < params::numSlots; ++s)
        {
            const bool index = (requests & responseBit (responseIndexChanged, b, s)) != 0;
            const bool shape = (requests & (responseBit (responseDecayChanged, b, s) | responseBit (responseReverseChanged, b, s))) != 0;
            if (index || shape)
                followResponse (b, s, index);
        }
    }
}

void MultibandFXProcessor::followResponse (int band, int slot, bool indexChanged)
{
    // The type and the loaded record are those no other edit is changing.
    const juce::ScopedLock edit (slotEditLock);
    auto& fx = bands[(size_t) band].slots[slot];
    if (fx.getType() != fxConvolution)
        return;   // the slot loads its response when it is given the convolution

    // A file the user picked is not described by the parameters: only choosing a response
    // from the catalogue replaces it; decay and reverse leave it alone.
    const bool playsPickedFile = fx.conv.loadedIndex < 0 && fx.conv.loadedKey.isNotEmpty();
    if (playsPickedFile && ! indexChanged)
        return;

    // The loader itself skips a decay that moved less than it tolerates.
    loadConvIRFromParams (band, slot);
}

void MultibandFXProcessor::loadResponseFromParamsSoon (int band, int slot, bool replacePickedFile)
{
    // Without a message loop at all, the caller's thread is the only one there is.
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || messages->isThisTheMessageThread())
        followResponse (band, slot, replacePickedFile);
    else
        responseRequests.fetch_or (responseBit (replacePickedFile ? responseIndexChanged : responseDecayChanged, band, slot),
                                   std::memory_order_release);
}
