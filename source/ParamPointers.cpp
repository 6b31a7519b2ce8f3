#include "PluginProcessor.h"

namespace
{
bool isSteppedId (const juce::String& id)
{
    if (id == "slopeLM" || id == "slopeMH")
        return true;

    for (const char* prefix : { "rvMode", "harmMode", "granChordMode", "chVoices", "convRev", "bandCompOn" })
        if (id.startsWith (prefix))
            return true;

    return false;
}
} // namespace

void MultibandFXProcessor::cacheParamPointers()
{
    const auto raw = [this] (const juce::String& id) -> ParamPtr { return apvts.getRawParameterValue (id); };

    for (int b = 0; b < params::numBands; ++b)
    {
        const juce::String bs (b);
        bandLevelParam[b] = raw ("bandLevel" + bs);
        bandMuteParam[b] = raw ("bandMute" + bs);
        bandSoloParam[b] = raw ("bandSolo" + bs);
        bandCompThreshParam[b] = raw ("bandCompThresh" + bs);
        bandCompMakeupParam[b] = raw ("bandCompMakeup" + bs);
        bandCompOnParam[b] = raw ("bandCompOn" + bs);
        bandCompSCParam[b] = raw ("bandCompSC" + bs);

        for (int s = 0; s < params::numSlots; ++s)
        {
#define KESTRUNE_RESOLVE(name, kind, min, max, def) slotParams.name[b][s] = raw (fxParamId (#name, b, s));
#define KESTRUNE_RESOLVE_VOICE(name, kind, min, max, def)                                           \
    for (int v = 0; v < params::numVoices; ++v)                                                     \
        slotParams.name[b][s][v] = raw (fxParamId (#name, b, s) + "v" + juce::String (v));
            KESTRUNE_SLOT_PARAMS_HEAD (KESTRUNE_RESOLVE)
            KESTRUNE_SLOT_VOICE_PARAMS (KESTRUNE_RESOLVE_VOICE)
            KESTRUNE_SLOT_PARAMS_TAIL (KESTRUNE_RESOLVE)
#undef KESTRUNE_RESOLVE
#undef KESTRUNE_RESOLVE_VOICE
        }
    }

    volumeParam = raw ("volume");
    glide.clear();
    defaults.clear();
    slopeLMParam = raw ("slopeLM");
    slopeMHParam = raw ("slopeMH");

    for (auto* p : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        const auto id = ranged->getParameterID();
        const ParamPtr value = raw (id);
        if (value == nullptr)
            continue;

        defaults.emplace_back (value, ranged->convertFrom0to1 (ranged->getDefaultValue()));

        if (isSteppedId (id))
            glide.addSwitch (value);
        else if (! ranged->isDiscrete() && ! ranged->isBoolean() && ranged->getNormalisableRange().interval < 0.999f)
            glide.addContinuous (value);
    }

    std::sort (defaults.begin(), defaults.end(),
               [] (const auto& a, const auto& b) { return std::less<ParamPtr>() (a.first, b.first); });

    for (int i = 0; i < params::numLfos; ++i)
    {
        const juce::String is (i);
        lfoParams.lfoShapeParam[(size_t) i] = raw ("lfoShape" + is);
        lfoParams.lfoRateParam[(size_t) i] = raw ("lfoRate" + is);
        lfoParams.lfoSyncParam[(size_t) i] = raw ("lfoSync" + is);
        lfoParams.lfoDepthParam[(size_t) i] = raw ("lfoDepth" + is);
        lfoParams.lfoUniParam[(size_t) i] = raw ("lfoUni" + is);
    }

    xoverLMParam = raw ("xoverLM");
    xoverMHParam = raw ("xoverMH");
}
