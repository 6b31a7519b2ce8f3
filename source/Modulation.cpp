/*
 * Applies LFO movement to parameter values and maintains the table of which LFO drives which
 * parameter. Edits change the assignments map under its mutex; rebuildMods then resolves the map
 * into a fixed table of routes and installs it under the processor lock. On the reading side, mv
 * takes the gliding value, falls back to the default if it is not finite, and passes it through
 * the installed routes.
 */
#include "PluginProcessor.h"

// Full depth swings the position by half the range each way, and the ends clip: 0.8 with the LFO
// at 1 and depth 0.6 would reach 1.1 and gives 1.
float MultibandFXProcessor::modulatedPosition (float linearPosition, float lfoValue, float depth) noexcept
{
    const float x = linearPosition + lfoValue * depth * 0.5f;
    if (! (x > 0.0f)) return 0.0f;   // also catches NaN
    return x < 1.0f ? x : 1.0f;
}

// Binary search by address, so the list must be sorted with the same std::less. A parameter that
// is not listed gives 0.
float MultibandFXProcessor::defaultFor (ParamPtr param) const noexcept
{
    auto it = std::lower_bound (defaults.begin(), defaults.end(), param,
                                [] (const auto& entry, ParamPtr p) { return std::less<ParamPtr>() (entry.first, p); });
    return (it != defaults.end() && it->first == param) ? it->second : 0.0f;
}

float MultibandFXProcessor::mv (ParamPtr param) const noexcept
{
    if (param == nullptr)
        return 0.0f;

    // A damaged document or a host can hand over NaN: it counts as the default.
    float v = std::isfinite (param->load (std::memory_order_acquire)) ? glide.lookup (param) : defaultFor (param);
    // The test above looked at the stored value; this one looks at what came back from the glide.
    if (! std::isfinite (v))
        v = defaultFor (param);

    return modulated (param, v);
}

// The same reading as above, with the lookups made when the tables were built.
float MultibandFXProcessor::mv (const ParamRef& ref, float missing) const noexcept
{
    if (ref.raw == nullptr)
        return missing;

    float v = std::isfinite (ref.raw->load (std::memory_order_acquire)) ? glided (ref) : ref.fallback;
    if (! std::isfinite (v))
        v = ref.fallback;

    return modulated (ref.raw, v);
}

float MultibandFXProcessor::modulated (ParamPtr param, float v) const noexcept
{
    // The acquire pairs with the release in installMods: whoever sees the new count also sees the
    // routes copied before it.
    const int n = numMods.load (std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
    {
        const auto& route = mods[i];
        if (route.param != param)
            continue;

        // Works on the linear position in the range, without any skew. In a range of 20 to 120, a
        // value of 30 sits at 0.1; an LFO at 1 with depth 0.4 moves it to 0.3, which is 50. An
        // empty range returns early to avoid dividing by zero.
        const float span = route.end - route.start;
        if (span == 0.0f)
            return v;
        const float x = modulatedPosition ((v - route.start) / span, lfos.lfoOut[(size_t) route.lfo], lfos.lfoDepth[(size_t) route.lfo]);
        return route.start + x * span;
    }
    return v;
}

// Choosing the LFO a parameter already has removes the assignment; choosing another replaces it,
// so a parameter has one LFO at most.
void MultibandFXProcessor::toggleAssignment (const juce::String& paramId, int lfo)
{
    if (apvts.getParameter (paramId) == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> guard (assignmentsMutex);
        auto it = assignments.find (paramId);
        if (it != assignments.end() && it->second == lfo)
            assignments.erase (it);
        else
            assignments[paramId] = lfo;
    }

    // Must stay outside the block above: buildMods locks the same mutex, which is not recursive.
    rebuildMods();
}

void MultibandFXProcessor::clearSlotAssignments (int band, int slot)
{
    // For band 1 and slot 2 this is "1_2": ids ending in it belong to the slot itself, and ids
    // containing "1_2v" to its voices.
    const juce::String suffix = juce::String (band) + "_" + juce::String (slot);
    bool removed = false;
    {
        const std::lock_guard<std::mutex> guard (assignmentsMutex);
        for (auto it = assignments.begin(); it != assignments.end();)
        {
            const auto& id = it->first;
            const bool global = id.startsWith ("band") || id.startsWith ("lfo") || id == "volume";
            if (! global && (id.endsWith (suffix) || id.contains (suffix + "v")))
            {
                it = assignments.erase (it);
                removed = true;
            }
            else
            {
                ++it;
            }
        }
    }
    if (removed)
        rebuildMods();
}

void MultibandFXProcessor::clearLfoAssignments (int lfo)
{
    {
        const std::lock_guard<std::mutex> guard (assignmentsMutex);
        std::erase_if (assignments, [lfo] (const auto& entry) { return entry.second == lfo; });
    }
    rebuildMods();
}

std::map<juce::String, int> MultibandFXProcessor::getAssignments() const
{
    // Hands out a copy, so the caller can walk through it without holding the mutex.
    const std::lock_guard<std::mutex> guard (assignmentsMutex);
    return assignments;
}

void MultibandFXProcessor::setAssignments (std::map<juce::String, int> newAssignments)
{
    {
        const std::lock_guard<std::mutex> guard (assignmentsMutex);
        assignments = std::move (newAssignments);
    }
    rebuildMods();
}

MultibandFXProcessor::ModTable MultibandFXProcessor::buildMods() const
{
    ModTable table;
    const std::lock_guard<std::mutex> guard (assignmentsMutex);
    // Taken under the map's guard: a later table has seen the map at least as new.
    table.sequence = ++modTablesBuilt;

    for (const auto& [id, number] : assignments)
    {
        // When the table is full, the remaining assignments, in the map's order of ids, get no
        // route.
        if (table.count >= (int) std::size (table.routes))
            break;

        auto* param = apvts.getParameter (id);
        const auto* value = apvts.getRawParameterValue (id);
        // LFO numbers run from 1 to 6 in the map but from 0 to 5 in a route, where they index the
        // LFO arrays directly.
        if (param == nullptr || value == nullptr || number < 1 || number > 6)
            continue;

        const auto& range = param->getNormalisableRange();
        table.routes[table.count++] = { value, range.start, range.end, number - 1 };
    }

    // The crossover keeps its LFO numbers counted from 1, with 0 for none, as
    // updateCrossoverTargets expects. They are read outside the loop, so a full table does not
    // affect them.
    if (auto it = assignments.find ("xoverLM"); it != assignments.end())
        table.lfoLM = juce::jlimit (0, 6, it->second);
    if (auto it = assignments.find ("xoverMH"); it != assignments.end())
        table.lfoMH = juce::jlimit (0, 6, it->second);
    return table;
}

// Expects the caller to hold the processor lock. If table 8 is installed before table 7, the late
// table 7 is dropped here.
void MultibandFXProcessor::installMods (const ModTable& table) noexcept
{
    // Two threads may rebuild at once; the table that saw the older map must not win.
    if (table.sequence < installedModTable)
        return;
    installedModTable = table.sequence;

    std::copy (table.routes, table.routes + table.count, mods);
    numMods.store (table.count, std::memory_order_release);
    xoverLfoLM.store (table.lfoLM, std::memory_order_release);
    xoverLfoMH.store (table.lfoMH, std::memory_order_release);
}

void MultibandFXProcessor::rebuildMods()
{
    // The lookups are made first; the lock is held only for the copy.
    const auto table = std::make_unique<ModTable> (buildMods());
    const juce::ScopedLock sl (lock);
    installMods (*table);
}
