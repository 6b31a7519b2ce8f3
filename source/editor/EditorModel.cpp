#include "editor/EditorModel.h"

#include "PluginProcessor.h"

namespace
{
bool isSlot (int band, int slot) noexcept
{
    return band >= 0 && band < params::numBands && slot >= 0 && slot < params::numSlots;
}

bool isLfo (int lfo) noexcept
{
    return lfo >= 0 && lfo < kNumLfos;
}
} // namespace

juce::AudioProcessorValueTreeState& EditorModel::apvts() const noexcept
{
    return proc->apvts;
}

juce::RangedAudioParameter* EditorModel::getParameter (const juce::String& paramId) const
{
    return paramId.isEmpty() ? nullptr : proc->apvts.getParameter (paramId);
}

float EditorModel::normalisedValue (const juce::String& paramId) const
{
    const auto* param = getParameter (paramId);
    return param != nullptr ? param->getValue() : 0.0f;
}

float EditorModel::rawValue (const juce::String& paramId, float fallback) const
{
    const auto* value = paramId.isEmpty() ? nullptr : proc->apvts.getRawParameterValue (paramId);
    return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
}

juce::String EditorModel::fxParamId (const char* prefix, int band, int slot)
{
    return MultibandFXProcessor::fxParamId (prefix, band, slot);
}

//==============================================================================
int EditorModel::getFxType (int band, int slot) const noexcept
{
    return isSlot (band, slot) ? proc->bands[(size_t) band].slots[slot].getType() : 0;
}

void EditorModel::setFxType (int band, int slot, int type)
{
    proc->setFxType (band, slot, type);
}

void EditorModel::swapFxSlots (int bandA, int slotA, int bandB, int slotB)
{
    proc->swapFxSlots (bandA, slotA, bandB, slotB);
}

void EditorModel::resetAllParams()
{
    proc->resetAllParams();
}

std::uint8_t EditorModel::randomMask (int band, int slot) const noexcept
{
    if (! isSlot (band, slot))
        return 0;
    return proc->bands[(size_t) band].slots[slot].stutter.stutterL.randomMask.load (std::memory_order_relaxed);
}

//==============================================================================
std::map<juce::String, int> EditorModel::getAssignments() const
{
    return proc->getAssignments();
}

void EditorModel::setAssignments (std::map<juce::String, int> newAssignments)
{
    proc->setAssignments (std::move (newAssignments));
}

void EditorModel::clearLfoAssignments (int lfo)
{
    proc->clearLfoAssignments (lfo);
}

void EditorModel::toggleAssignment (const juce::String& paramId, int lfo)
{
    proc->toggleAssignment (paramId, lfo);
}

void EditorModel::clearSlotAssignments (int band, int slot)
{
    proc->clearSlotAssignments (band, slot);
}

void EditorModel::rebuildMods()
{
    proc->rebuildMods();
}

std::set<juce::String> EditorModel::playedRoutes (const std::map<juce::String, int>& assignments) const
{
    // The walk by which the processor fills its table: the map's order, valid entries only.
    const size_t capacity = std::size (proc->mods);
    std::set<juce::String> played;
    for (const auto& [id, lfo] : assignments)
    {
        if (played.size() >= capacity)
            break;
        if (lfo >= 1 && lfo <= kNumLfos && proc->apvts.getParameter (id) != nullptr
            && proc->apvts.getRawParameterValue (id) != nullptr)
            played.insert (id);
    }
    return played;
}

bool EditorModel::isRoutePlayed (const juce::String& paramId) const
{
    return playedRoutes (getAssignments()).count (paramId) > 0;
}

//==============================================================================
int EditorModel::lfoPage (int band) const noexcept
{
    return band >= 0 && band < params::numBands ? proc->lfoPage[band].load (std::memory_order_acquire) : 0;
}

void EditorModel::setLfoPage (int band, int page) noexcept
{
    if (band >= 0 && band < params::numBands)
        proc->lfoPage[band].store (page, std::memory_order_release);
}

float EditorModel::uiLfoValue (int lfo) const noexcept
{
    return isLfo (lfo) ? proc->lfos.uiLfoValue[(size_t) lfo].load (std::memory_order_acquire) : 0.0f;
}

float EditorModel::uiLfoPhase (int lfo) const noexcept
{
    return isLfo (lfo) ? proc->lfos.uiLfoPhase[(size_t) lfo].load (std::memory_order_acquire) : 0.0f;
}

float EditorModel::uiLfoDepth (int lfo) const noexcept
{
    return isLfo (lfo) ? proc->lfos.uiLfoDepth[(size_t) lfo].load (std::memory_order_acquire) : 0.0f;
}

//==============================================================================
float EditorModel::xoverLiveLM() const noexcept { return proc->xoverLiveLM.load (std::memory_order_acquire); }
float EditorModel::xoverLiveMH() const noexcept { return proc->xoverLiveMH.load (std::memory_order_acquire); }
int EditorModel::xoverLfoLM() const noexcept { return proc->xoverLfoLM.load (std::memory_order_acquire); }
int EditorModel::xoverLfoMH() const noexcept { return proc->xoverLfoMH.load (std::memory_order_acquire); }

//==============================================================================
const float* EditorModel::scopeRing() const noexcept
{
    static_assert (std::size (decltype (MultibandFXProcessor::scopeRing) {}) == (size_t) scopeRingSize);
    return proc->scopeRing;
}

std::uint32_t EditorModel::scopeWritten() const noexcept
{
    return proc->scopeWritten.load (std::memory_order_acquire);
}

std::uint32_t& EditorModel::scopeRead() const noexcept
{
    return proc->scopeRead;
}

float EditorModel::scopeRate() const noexcept
{
    return proc->scopeRate.load (std::memory_order_relaxed);
}

//==============================================================================
std::vector<ConvolutionEngine::IrEntry> EditorModel::listIRs()
{
    return ConvolutionEngine::listIRs();
}

void EditorModel::loadConvIR (int band, int slot, int index, float decay, bool reverse)
{
    proc->loadConvIR (band, slot, index, decay, reverse);
}

void EditorModel::loadConvIRFromParams (int band, int slot)
{
    proc->loadConvIRFromParams (band, slot);
}

bool EditorModel::loadUserIR (int band, int slot, const juce::File& file)
{
    return isSlot (band, slot) && proc->loadUserIR (band, slot, file);
}

double EditorModel::sampleRate() const noexcept
{
    return proc->sampleRate;
}

//==============================================================================
juce::var EditorModel::getStateProperty (const juce::Identifier& name) const
{
    return proc->getStateProperty (name);
}

void EditorModel::setStateProperty (const juce::Identifier& name, const juce::var& value)
{
    proc->setStateProperty (name, value);
}

juce::String EditorModel::getStateDocument() const
{
    juce::MemoryBlock block;
    proc->writeStateDocument (block, true);
    return block.toString();
}

juce::String EditorModel::getPatchDocument() const
{
    juce::MemoryBlock block;
    proc->writeStateDocument (block, false);
    return block.toString();
}

bool EditorModel::restoreState (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return false;
    return proc->restoreState (data, sizeInBytes);
}

bool EditorModel::restoreState (const juce::String& text)
{
    return restoreState (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
}

std::uint32_t EditorModel::restoreCount() const noexcept
{
    return (std::uint32_t) proc->restoreCount.load (std::memory_order_acquire);
}

//==============================================================================
juce::File EditorModel::userIRFolder()
{
    return ConvolutionEngine::userFolder();
}
