// The processor's slices: the views of it the editor's components take.
#include "PluginProcessor.h"

namespace
{
// Slot 4 passes too, although the editor shows only 0..3. The slot calls here test this before
// they index the bands.
bool isSlot (int band, int slot) noexcept
{
    return band >= 0 && band < params::numBands && slot >= 0 && slot < params::numSlots;
}

// Counts from 0, unlike the assignments, whose LFO numbers start at 1.
bool isLfo (int lfo) noexcept
{
    return lfo >= 0 && lfo < kNumLfos;
}
} // namespace

juce::String SlotEditing::fxParamId (const char* prefix, int band, int slot)
{
    // The class name is needed: a bare fxParamId here would call itself without end.
    return MultibandFXProcessor::fxParamId (prefix, band, slot);
}

//==============================================================================
int MultibandFXProcessor::SlotSlice::fxType (int band, int slot) const noexcept
{
    return isSlot (band, slot) ? p.bands[(size_t) band].slots[slot].getType() : 0;
}

std::uint8_t MultibandFXProcessor::SlotSlice::randomMask (int band, int slot) const noexcept
{
    if (! isSlot (band, slot))
        return 0;
    return p.bands[(size_t) band].slots[slot].effect<StutterEffect>().stutterL.randomMask.load (std::memory_order_relaxed);
}

bool MultibandFXProcessor::SlotSlice::loadUserIR (int band, int slot, const juce::File& file)
{
    // A bad index gives false before the file is looked at, the same answer as a refused file.
    return isSlot (band, slot) && p.loadUserIR (band, slot, file);
}

//==============================================================================
std::set<juce::String> MultibandFXProcessor::ModulationSlice::playedRoutes (const std::map<juce::String, int>& assignments) const
{
    // The walk by which the processor fills its table: the map's order, valid entries only.
    const size_t capacity = std::size (p.mods);
    std::set<juce::String> played;
    for (const auto& [id, lfo] : assignments)
    {
        // Only accepted entries use up capacity, so an unknown ID early in the map costs no later
        // route its place. Once the table is full, the IDs that sort last drop out.
        if (played.size() >= capacity)
            break;
        if (lfo >= 1 && lfo <= kNumLfos && p.apvts.getParameter (id) != nullptr
            && p.apvts.getRawParameterValue (id) != nullptr)
            played.insert (id);
    }
    return played;
}

int MultibandFXProcessor::ModulationSlice::lfoPage (int band) const noexcept
{
    return band >= 0 && band < params::numBands ? p.lfoPage[band].load (std::memory_order_acquire) : 0;
}

void MultibandFXProcessor::ModulationSlice::setLfoPage (int band, int page) noexcept
{
    // The page is stored as given, but a saved document keeps only its lowest bit: page 2 would
    // come back as 0.
    if (band >= 0 && band < params::numBands)
        p.lfoPage[band].store (page, std::memory_order_release);
}

float MultibandFXProcessor::ModulationSlice::lfoValue (int lfo) const noexcept
{
    // Value, phase and depth are loaded separately, so one repaint may mix two updates.
    return isLfo (lfo) ? p.lfos.uiLfoValue[(size_t) lfo].load (std::memory_order_acquire) : 0.0f;
}

float MultibandFXProcessor::ModulationSlice::lfoPhase (int lfo) const noexcept
{
    return isLfo (lfo) ? p.lfos.uiLfoPhase[(size_t) lfo].load (std::memory_order_acquire) : 0.0f;
}

float MultibandFXProcessor::ModulationSlice::lfoDepth (int lfo) const noexcept
{
    return isLfo (lfo) ? p.lfos.uiLfoDepth[(size_t) lfo].load (std::memory_order_acquire) : 0.0f;
}

//==============================================================================
juce::String MultibandFXProcessor::StateSlice::getStateDocument() const
{
    juce::MemoryBlock block;
    p.writeStateDocument (block, true);
    return block.toString();
}

juce::String MultibandFXProcessor::StateSlice::getPatchDocument() const
{
    juce::MemoryBlock block;
    // Leaves out "uiScale", "editorSize" and "editorWidth"; the preset name stays in.
    p.writeStateDocument (block, false);
    return block.toString();
}

bool MultibandFXProcessor::StateSlice::restoreState (const void* data, int sizeInBytes)
{
    // The processor's restoreState takes a negative size to mean text up to the first zero byte.
    // Callers of the slice never reach that mode, so they must give the real length.
    if (data == nullptr || sizeInBytes <= 0)
        return false;
    return p.restoreState (data, sizeInBytes);
}
