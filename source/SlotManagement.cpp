#include "PluginProcessor.h"

namespace
{
// A swap notifies the host voice by voice first, then of the others in layout order.
static_assert (std::size (params::slotHeadRows) + std::size (params::slotTailRows)
                   + std::size (params::slotVoiceRows) * params::numVoices
               == params::paramsPerSlot);

bool isSlotIndex (int band, int slot) noexcept
{
    return band >= 0 && band < params::numBands && slot >= 0 && slot < params::numSlots;
}

// A value that cannot be handed on as it is counts as the default.
float finiteOrDefault (const juce::RangedAudioParameter& param, float value)
{
    return std::isfinite (value) ? value : param.convertFrom0to1 (param.getDefaultValue());
}
} // namespace

void MultibandFXProcessor::setFxType (int band, int slot, int type)
{
    if (! isSlotIndex (band, slot))
        return;

    // Only the known types are ever stored: consumers are defined for those alone.
    if (type < fxNone || type >= numFxTypes)
        type = fxNone;

    const juce::ScopedLock edit (slotEditLock);

    // Everything that takes time is done before the lock or after it, so that the audio thread,
    // which only tries the lock, never finds it taken for longer than a few copies: the new
    // effect's buffers are built and the old ones freed outside it, the tables are built before it.
    auto& fx = bands[(size_t) band].slots[slot];
    fx.prepareBuffersFor (type);
    clearSlotAssignments (band, slot);
    const auto tables = buildParamTables();
    retypeSlots ({ { &fx, type } }, *tables, nullptr);
    fx.releaseUnusedBuffers();

    // What the slot's parameters name is what it plays (an engine that kept a picked file keeps it).
    if (type == fxConvolution)
        loadResponseFromParamsSoon (band, slot, false);
}

void MultibandFXProcessor::swapFxSlots (int bandA, int slotA, int bandB, int slotB)
{
    if (! isSlotIndex (bandA, slotA) || ! isSlotIndex (bandB, slotB))
        return;

    const juce::ScopedLock edit (slotEditLock);

    const auto swapPair = [this] (const juce::String& idA, const juce::String& idB) {
        auto* paramA = apvts.getParameter (idA);
        auto* paramB = apvts.getParameter (idB);
        const auto* rawA = apvts.getRawParameterValue (idA);
        const auto* rawB = apvts.getRawParameterValue (idB);
        if (paramA == nullptr || paramB == nullptr || rawA == nullptr || rawB == nullptr)
            return;

        const float vA = finiteOrDefault (*paramA, rawA->load());
        const float vB = finiteOrDefault (*paramB, rawB->load());
        paramA->setValueNotifyingHost (paramA->convertTo0to1 (vB));
        paramB->setValueNotifyingHost (paramB->convertTo0to1 (vA));

        const std::lock_guard<std::mutex> guard (assignmentsMutex);
        const auto lfoOf = [this] (const juce::String& id) {
            const auto it = assignments.find (id);
            return it != assignments.end() ? it->second : 0;
        };
        const int lA = lfoOf (idA);
        const int lB = lfoOf (idB);
        if (lB >= 1) assignments[idA] = lB; else assignments.erase (idA);
        if (lA >= 1) assignments[idB] = lA; else assignments.erase (idB);
    };

    auto& fxA = bands[(size_t) bandA].slots[slotA];
    auto& fxB = bands[(size_t) bandB].slots[slotB];
    const int typeA = fxA.getType();
    const int typeB = fxB.getType();
    fxA.prepareBuffersFor (typeB);
    fxB.prepareBuffersFor (typeA);

    // The values and attachments move first, without the lock: hosts hear of every value, which
    // can take a while. Until the types follow, the glide moves the playing effects smoothly.
    for (const auto& row : params::slotVoiceRows)
        for (int v = 0; v < params::numVoices; ++v)
            swapPair (fxParamId (row.prefix, bandA, slotA) + "v" + juce::String (v),
                      fxParamId (row.prefix, bandB, slotB) + "v" + juce::String (v));

    for (const auto rows : { std::span<const params::SlotRow> (params::slotHeadRows),
                              std::span<const params::SlotRow> (params::slotTailRows) })
        for (const auto& row : rows)
            swapPair (fxParamId (row.prefix, bandA, slotA), fxParamId (row.prefix, bandB, slotB));

    const auto tables = buildParamTables();
    const auto modTable = std::make_unique<ModTable> (buildMods());
    if (&fxA == &fxB)
        retypeSlots ({ { &fxA, typeA } }, *tables, modTable.get());
    else
        retypeSlots ({ { &fxA, typeB }, { &fxB, typeA } }, *tables, modTable.get());

    fxA.releaseUnusedBuffers();
    fxB.releaseUnusedBuffers();

    // The responses follow the moved "convIR" values; loading is message-thread work.
    if (bands[(size_t) bandA].slots[slotA].getType() == fxConvolution)
        loadResponseFromParamsSoon (bandA, slotA, true);
    if ((bandB != bandA || slotB != slotA) && bands[(size_t) bandB].slots[slotB].getType() == fxConvolution)
        loadResponseFromParamsSoon (bandB, slotB, true);
}

void MultibandFXProcessor::retypeSlots (const std::vector<std::pair<FxSlotDSP*, int>>& changes, ParamTables& tables,
                                        const ModTable* modTable)
{
    {
        const juce::ScopedLock sl (lock);
        for (const auto& [fx, type] : changes)
            fx->setType (fxNone);
    }

    for (const auto& [fx, type] : changes)
        fx->reset();

    const juce::ScopedLock sl (lock);
    for (const auto& [fx, type] : changes)
        fx->setType (type);
    installParamTables (tables);
    if (modTable != nullptr)
        installMods (*modTable);
}

void MultibandFXProcessor::resetAllParams()
{
    const juce::ScopedLock edit (slotEditLock);

    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    {
        const std::lock_guard<std::mutex> guard (assignmentsMutex);
        assignments.clear();
    }

    // All fifteen slots empty in one short hold of the lock; the engines are cleared after it,
    // as no empty slot runs.
    const auto tables = buildParamTables();
    const auto modTable = std::make_unique<ModTable> (buildMods());
    {
        const juce::ScopedLock sl (lock);
        for (auto& band : bands)
            for (auto& fx : band.slots)
                fx.setType (fxNone);
        installParamTables (*tables);
        installMods (*modTable);
    }

    for (auto& band : bands)
    {
        for (auto& fx : band.slots)
        {
            fx.reset();
            fx.releaseUnusedBuffers();
        }
    }
}
