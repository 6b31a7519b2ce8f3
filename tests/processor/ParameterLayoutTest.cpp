#include <gtest/gtest.h>

#include <set>

#include "PluginProcessor.h"

namespace
{
struct Expected
{
    juce::String id;
    juce::String name;
    params::Kind kind;
    float min, max, def;
};

// The whole table, rebuilt independently of the layout code from the documented rules.
std::vector<Expected> expectedTable()
{
    std::vector<Expected> t;
    t.push_back ({ "xoverLM", "low/mid freq", params::Kind::floating, 80, 4000, 500 });
    t.push_back ({ "xoverMH", "mid/high freq", params::Kind::floating, 500, 18000, 3000 });
    t.push_back ({ "slopeLM", "lm slope", params::Kind::integer, 0, 7, 3 });
    t.push_back ({ "slopeMH", "mh slope", params::Kind::integer, 0, 7, 3 });

    for (int b = 0; b < 3; ++b)
        for (const auto& r : params::bandRows)
            t.push_back ({ juce::String (r.name) + juce::String (b), "band" + juce::String (b) + r.hostWord, r.kind, r.min, r.max, r.def });

    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 5; ++s)
        {
            const juce::String suffix = juce::String (b) + "_" + juce::String (s);
            const juce::String nameSuffix = " B" + juce::String (b) + " fx" + juce::String (s);
            auto add = [&] (const params::SlotRow& r) {
                t.push_back ({ r.prefix + suffix, juce::String (r.prefix).toLowerCase() + nameSuffix, r.kind, r.min, r.max, r.def });
            };
            for (const auto& r : params::slotHeadRows)
                add (r);
            for (int v = 0; v < 4; ++v)
                for (const auto& r : params::slotVoiceRows)
                    t.push_back ({ r.prefix + suffix + "v" + juce::String (v),
                                   juce::String (r.prefix).toLowerCase() + nameSuffix + juce::String (v), r.kind, r.min, r.max, r.def });
            for (const auto& r : params::slotTailRows)
                add (r);
        }

    t.push_back ({ "volume", "volume", params::Kind::floating, -36, 6, 0 });
    const char* words[] = { "shape", "rate", "sync", "depth" };
    const params::Kind kinds[] = { params::Kind::floating, params::Kind::floating, params::Kind::boolean, params::Kind::floating };
    const float mins[] = { 0, 0, 0, -1 }, defs[] = { 0, 0.34f, 0, 0.5f };
    const char* ids[] = { "lfoShape", "lfoRate", "lfoSync", "lfoDepth" };
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 4; ++k)
            t.push_back ({ ids[k] + juce::String (i), "lfo" + juce::String (i % 3) + (i < 3 ? "a " : "b ") + words[k], kinds[k], mins[k], 1, defs[k] });
    for (int i = 0; i < 6; ++i)
        t.push_back ({ "lfoUni" + juce::String (i), "lfo" + juce::String (i % 3) + (i < 3 ? "a " : "b ") + "unipolar", params::Kind::boolean, 0, 1, 0 });
    return t;
}
} // namespace

class ParameterLayout : public ::testing::Test
{
protected:
    MultibandFXProcessor processor;
};

TEST_F (ParameterLayout, EveryParameterHasItsIdNameKindRangeAndDefaultInOrder)
{
    const auto& list = processor.getParameters();
    const auto expected = expectedTable();
    ASSERT_EQ (list.size(), 1286);
    ASSERT_EQ ((int) expected.size(), 1286);

    std::set<juce::String> ids;
    for (int i = 0; i < list.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (p, nullptr);
        const auto& e = expected[(size_t) i];
        SCOPED_TRACE (("position " + juce::String (i) + " " + e.id).toStdString());

        EXPECT_EQ (p->getParameterID(), e.id);
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_TRUE (ids.insert (p->getParameterID()).second);
        EXPECT_EQ (p->getVersionHint(), e.id == "volume" ? 1 : 0);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.min);
        EXPECT_FLOAT_EQ (range.end, e.max);
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), e.def, 1.0e-4f);

        switch (e.kind)
        {
            case params::Kind::knob:
                EXPECT_FLOAT_EQ (range.start, 0.0f);
                EXPECT_FLOAT_EQ (range.end, 10.0f);
                [[fallthrough]];
            case params::Kind::floating:
                ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
                if (e.id.startsWith ("lfo") || e.id == "volume")
                    EXPECT_EQ (range.interval, 0.0f);
                else
                    EXPECT_FLOAT_EQ (range.interval, 0.001f);
                EXPECT_FLOAT_EQ (range.skew, e.id == "volume" ? 1.6f : 1.0f);
                break;
            case params::Kind::integer: EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (p), nullptr); break;
            case params::Kind::boolean: EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr); break;
        }
    }
}

TEST_F (ParameterLayout, FixedPositionsAndComposedNames)
{
    const auto& list = processor.getParameters();
    const auto idAt = [&] (int i) { return dynamic_cast<juce::RangedAudioParameter*> (list[i])->getParameterID(); };

    EXPECT_EQ (idAt (1255), "volume");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (idAt (1280 + i), "lfoUni" + juce::String (i));

    EXPECT_EQ (MultibandFXProcessor::fxParamId ("wfGain", 0, 2), "wfGain0_2");
    EXPECT_EQ (idAt (25 + 82 * 2), "wfGain0_2");
    EXPECT_EQ (list[25 + 82 * 2]->getName (100), "wfgain B0 fx2");
    EXPECT_EQ (MultibandFXProcessor::fxParamId ("x", -1, 3), "x-1_3");

    EXPECT_EQ (processor.apvts.getParameter ("dblGain0_2v3")->getName (100), "dblgain B0 fx23");
    EXPECT_EQ (idAt (25 + 82 * 5 + 26), "dblGain1_0v2");
    EXPECT_EQ (processor.apvts.getParameter ("lfoShape4")->getName (100), "lfo1b shape");
    EXPECT_EQ (processor.apvts.getParameter ("lfoUni4")->getName (100), "lfo1b unipolar");
}

TEST_F (ParameterLayout, VolumeTextAndSwitchDefaults)
{
    auto* volume = processor.apvts.getParameter ("volume");
    const auto text = [volume] (float db) { return volume->getText (volume->convertTo0to1 (db), 100); };
    EXPECT_EQ (MultibandFXProcessor::volumeText (0.05f, 0), "0.1 db");
    EXPECT_EQ (MultibandFXProcessor::volumeText (0.06f, 0), "+0.1 drive");
    EXPECT_EQ (MultibandFXProcessor::volumeText (-36.0f, 0), "-36.0 db");
    EXPECT_EQ (MultibandFXProcessor::volumeText (0.0f, 0), "0.0 db");
    EXPECT_EQ (text (3.2f), "+3.2 drive");

    for (auto* p : processor.getParameters())
    {
        if (auto* b = dynamic_cast<juce::AudioParameterBool*> (p))
        {
            EXPECT_EQ (b->get(), b->getParameterID().startsWith ("stuSync")) << b->getParameterID();
        }
    }
}
