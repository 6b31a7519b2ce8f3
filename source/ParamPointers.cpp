/*
 * Resolves parameter IDs to direct value pointers once, so that later reads need no string lookup.
 * buildParamTables fills a separate ParamTables object in three dependent steps, and
 * installParamTables moves the result into the processor under its lock. A parameter's position in
 * getParameters() links this to change tracking: mapGlideTargets stores a glide target at that
 * position, and wakeChangedParameters finds it again from the position of a set change bit.
 */
#include "PluginProcessor.h"

#include <bit>

namespace
{
// The parameters that switch under the output's fade, as the table marks them.
std::vector<ParamPtr> switchedParameters (const juce::AudioProcessorValueTreeState& apvts)
{
    std::vector<ParamPtr> switched;
    const auto add = [&] (const juce::String& id) {
        // An ID the tree does not know gives null and is skipped, so the list holds no null
        // pointers.
        if (auto* p = apvts.getRawParameterValue (id))
            switched.push_back (p);
    };

    for (const auto& row : params::globalRows)
        if (row.change == params::Change::switched)
            add (row.id);

    for (int b = 0; b < params::numBands; ++b)
    {
        for (const auto& row : params::bandRows)
            if (row.change == params::Change::switched)
                add (row.name + juce::String (b));

        for (int s = 0; s < params::numSlots; ++s)
        {
            for (const auto& row : params::slotHeadRows)
                if (row.change == params::Change::switched)
                    add (MultibandFXProcessor::fxParamId (row.prefix, b, s));
            for (const auto& row : params::slotTailRows)
                if (row.change == params::Change::switched)
                    add (MultibandFXProcessor::fxParamId (row.prefix, b, s));
            // A voice row stands for four parameters: in band 1, slot 2, voice 3 the ID is the
            // prefix followed by 1_2v3. The nesting need not follow the reference order here,
            // because the list is sorted afterwards.
            for (const auto& row : params::slotVoiceRows)
                if (row.change == params::Change::switched)
                    for (int v = 0; v < params::numVoices; ++v)
                        add (MultibandFXProcessor::fxParamId (row.prefix, b, s) + "v" + juce::String (v));
        }
    }

    // registerForGlide runs binary_search on this list with the same comparator. std::less gives
    // pointers to unrelated objects a total order, which the built-in comparison does not promise.
    std::sort (switched.begin(), switched.end(), std::less<ParamPtr>());
    return switched;
}
} // namespace

std::unique_ptr<MultibandFXProcessor::ParamTables> MultibandFXProcessor::buildParamTables() const
{
    auto tables = std::make_unique<ParamTables>();
    // This step must come first: makeReferences takes value addresses from the registration and
    // fallbacks from the sorted defaults, and mapGlideTargets asks the registration for indices.
    registerForGlide (*tables);
    makeReferences (*tables);
    mapGlideTargets (*tables);
    return tables;
}

// Each registered item starts from the parameter's value now: glides in progress end.
void MultibandFXProcessor::registerForGlide (ParamTables& t) const
{
    const auto switched = switchedParameters (apvts);
    for (auto* p : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        const ParamPtr value = apvts.getRawParameterValue (ranged->getParameterID());
        if (value == nullptr)
            continue;

        // getDefaultValue is normalised, so it is converted back to the parameter's own units: a
        // band level default of 10 in 0 to 11 is about 0.909 normalised and is stored as 10. The
        // entry is made before the choice below, so a parameter that does not glide still has a
        // fallback.
        t.defaults.emplace_back (value, ranged->convertFrom0to1 (ranged->getDefaultValue()));

        // The table's switched mark is tested first, so slopeLM becomes a switch although it is an
        // integer. Of the rest, only a parameter that is neither discrete nor boolean and steps by
        // less than about one is continuous: a step of 0.001 passes, a step of 1 does not.
        if (std::binary_search (switched.begin(), switched.end(), value, std::less<ParamPtr>()))
            t.registration.addSwitch (value);
        else if (! ranged->isDiscrete() && ! ranged->isBoolean() && ranged->getNormalisableRange().interval < 0.999f)
            t.registration.addContinuous (value);
    }

    // fallbackFor in makeReferences searches this list with lower_bound, which needs it ordered by
    // pointer.
    std::sort (t.defaults.begin(), t.defaults.end(),
               [] (const auto& a, const auto& b) { return std::less<ParamPtr>() (a.first, b.first); });

    // The lookups the audio thread would otherwise repeat every sub-block.
    t.registration.prepareHints();
}

void MultibandFXProcessor::makeReferences (ParamTables& t) const
{
    const auto raw = [this] (const juce::String& id) -> ParamPtr { return apvts.getRawParameterValue (id); };
    const auto fallbackFor = [&t] (ParamPtr p) {
        // lower_bound gives the first entry not below p, which may belong to another parameter or
        // be the end, hence the equality test. No match gives 0.
        auto it = std::lower_bound (t.defaults.begin(), t.defaults.end(), p,
                                    [] (const auto& entry, ParamPtr q) { return std::less<ParamPtr>() (entry.first, q); });
        return (it != t.defaults.end() && it->first == p) ? it->second : 0.0f;
    };
    const auto refFor = [&] (const juce::String& id) {
        const ParamPtr p = raw (id);
        // An unknown ID yields a default ParamRef that still takes its place in the slot array, so
        // the entries after it keep their positions.
        return p != nullptr ? ParamRef { p, t.registration.valueAddress (p), fallbackFor (p) } : ParamRef {};
    };
    for (int b = 0; b < params::numBands; ++b)
    {
        for (int s = 0; s < params::numSlots; ++s)
        {
            // Walks the slot's 82 references in the order that refIndex and voiceRefIndex compute:
            // head, voices, tail. The snapshot reads by those indices, so a change of order here
            // would hand effects the wrong parameters.
            auto* ref = t.slotRefs[b][s];
            for (const auto& row : params::slotHeadRows)
                *ref++ = refFor (fxParamId (row.prefix, b, s));
            // The voice is the outer loop: voice 1's first row must land at the head count plus
            // one full set of voice rows, as voiceRefIndex (1, 0) says.
            for (int v = 0; v < params::numVoices; ++v)
                for (const auto& row : params::slotVoiceRows)
                    *ref++ = refFor (fxParamId (row.prefix, b, s) + "v" + juce::String (v));
            for (const auto& row : params::slotTailRows)
                *ref++ = refFor (fxParamId (row.prefix, b, s));
        }
    }

    auto& g = t.globalRefs;
    for (int b = 0; b < params::numBands; ++b)
    {
        const juce::String bs (b);
        g.bandLevel[b] = refFor ("bandLevel" + bs);
        g.bandMute[b] = refFor ("bandMute" + bs);
        g.bandSolo[b] = refFor ("bandSolo" + bs);
        g.bandCompThresh[b] = refFor ("bandCompThresh" + bs);
        g.bandCompMakeup[b] = refFor ("bandCompMakeup" + bs);
        g.bandCompOn[b] = refFor ("bandCompOn" + bs);
        g.bandCompSC[b] = refFor ("bandCompSC" + bs);
    }
    g.volume = refFor ("volume");
    g.slopeLM = refFor ("slopeLM");
    g.slopeMH = refFor ("slopeMH");
    for (int i = 0; i < params::numLfos; ++i)
    {
        const juce::String is (i);
        g.lfoDepth[i] = refFor ("lfoDepth" + is);
        g.lfoShape[i] = refFor ("lfoShape" + is);
        g.lfoRate[i] = refFor ("lfoRate" + is);

        t.lfo.lfoShapeParam[(size_t) i] = g.lfoShape[i].raw;
        t.lfo.lfoRateParam[(size_t) i] = g.lfoRate[i].raw;
        t.lfo.lfoSyncParam[(size_t) i] = raw ("lfoSync" + is);
        t.lfo.lfoDepthParam[(size_t) i] = g.lfoDepth[i].raw;
        t.lfo.lfoUniParam[(size_t) i] = raw ("lfoUni" + is);
    }

    t.xoverLM = raw (params::xoverLMRow.id);
    t.xoverMH = raw (params::xoverMHRow.id);
}

void MultibandFXProcessor::mapGlideTargets (ParamTables& t) const
{
    const auto& all = getParameters();
    // -1 marks a parameter with nothing to wake, and stays for those that the loop skips or finds
    // in neither list.
    t.glideTargets.assign ((size_t) all.size(), -1);
    for (int i = 0; i < all.size(); ++i)
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        const ParamPtr value = ranged != nullptr ? apvts.getRawParameterValue (ranged->getParameterID()) : nullptr;
        if (value == nullptr)
            continue;
        // One int holds both kinds: a continuous index is stored as it is, a switch index w as -2
        // - w. Switch 0 becomes -2 and switch 3 becomes -5, clear of the -1 mark.
        if (const int c = t.registration.continuousIndex (value); c >= 0)
            t.glideTargets[(size_t) i] = c;
        else if (const int w = t.registration.switchIndex (value); w >= 0)
            t.glideTargets[(size_t) i] = -2 - w;
    }
}

void MultibandFXProcessor::installParamTables (ParamTables& t) noexcept
{
    // Copies the three-dimensional array as one flat run, so both arrays must have the same
    // dimensions.
    std::copy (&t.slotRefs[0][0][0], &t.slotRefs[0][0][0] + std::size (t.slotRefs) * params::numSlots * params::paramsPerSlot,
               &slotRefs[0][0][0]);
    xoverLMParam = t.xoverLM;
    xoverMHParam = t.xoverMH;
    lfoParams = t.lfo;

    // Swaps, not copies: the old lists leave with the tables and are freed outside the lock.
    glide.swapLists (t.registration);
    defaults.swap (t.defaults);
    glideTargets.swap (t.glideTargets);
    globalRefs = t.globalRefs;
}

void MultibandFXProcessor::cacheParamPointers()
{
    // The tables are built before this function takes the lock, and are declared before the
    // ScopedLock so that they are destroyed after it lets go.
    const auto tables = buildParamTables();
    const juce::ScopedLock sl (lock);
    installParamTables (*tables);
}

bool MultibandFXProcessor::wakeChangedParameters() noexcept
{
    bool any = false;
    for (int w = 0; w < changeWords; ++w)
    {
        // A plain load passes over idle words without the cost of an atomic exchange. A bit set
        // just after it stays for the next call.
        if (changedParams[w].load (std::memory_order_relaxed) == 0)
            continue;
        any = true;

        // Takes and clears the whole word in one step, so a change that arrives meanwhile is
        // either in these bits or left for the next call.
        auto bits = changedParams[w].exchange (0, std::memory_order_acquire);
        while (bits != 0)
        {
            // The lowest set bit gives the parameter's position: bit 3 of word 1 is parameter 67.
            // The next line clears that bit, so the loop runs once per changed parameter.
            const int i = w * 64 + std::countr_zero (bits);
            bits &= bits - 1;
            if (i >= (int) glideTargets.size())
                continue;
            // Undoes the coding of mapGlideTargets: -5 gives switch 3, and -1 matches neither
            // branch. Such a change still makes the function return true.
            if (const auto target = glideTargets[(size_t) i]; target >= 0)
                glide.wakeContinuous ((size_t) target);
            else if (target <= -2)
                glide.wakeSwitch ((size_t) (-2 - target));
        }
    }
    return any;
}
