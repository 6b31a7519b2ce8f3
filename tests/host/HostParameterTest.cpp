// Parameter values and state as they travel through the VST3 and LV2 wrappers.
#include <gtest/gtest.h>

#include "HostSupport.h"

using namespace host_support;

namespace
{
class HostedParameters : public ::testing::TestWithParam<Format>
{
};

std::string formatLabel (const ::testing::TestParamInfo<Format>& info)
{
    return formatName (info.param);
}

struct SteppedCase
{
    const char* name;
    const char* id;
    int minimum, maximum;
    bool isBool;
    int first, second;   // two plain targets, set one after the other
};

// int ranges 0..7 and 1..16 and bools with either default: the wrappers' scale conversions.
const SteppedCase steppedCases[] = {
    { "lm slope", "slopeLM", 0, 7, false, 5, 0 },
    { "harmmode B0 fx0", "harmMode0_0", 0, 7, false, 7, 2 },
    { "stupattern B0 fx0", "stuPattern0_0", 1, 16, false, 11, 16 },
    { "stupattern B2 fx3", "stuPattern2_3", 1, 16, false, 2, 1 },
    { "band1 mute", "bandMute1", 0, 1, true, 1, 0 },
    { "stusync B0 fx0", "stuSync0_0", 0, 1, true, 0, 1 },
};

float normalisedFor (const SteppedCase& c, int plain)
{
    return (float) (plain - c.minimum) / (float) (c.maximum - c.minimum);
}
} // namespace

TEST_P (HostedParameters, SteppedValuesArriveAsTheirPlainValues)
{
    auto instance = host().createOrFail (GetParam());
    ASSERT_NE (instance, nullptr);
    prepare (*instance, 48000.0, 256);

    for (bool firstRound : { true, false })
    {
        for (const auto& c : steppedCases)
        {
            auto* p = findParameter (*instance, c.name);
            ASSERT_NE (p, nullptr) << c.name;
            p->setValue (normalisedFor (c, firstRound ? c.first : c.second));
        }

        settle (*instance);
        const auto document = processorDocument (*instance, GetParam());
        ASSERT_NE (document, nullptr) << "no processor state found in the " << formatName (GetParam()) << " state";

        for (const auto& c : steppedCases)
        {
            const int wanted = firstRound ? c.first : c.second;
            const auto stored = paramValue (*document, c.id);
            ASSERT_TRUE (stored.has_value()) << c.id;
            EXPECT_FLOAT_EQ (*stored, (float) wanted) << c.id << (firstRound ? " first" : " second");

            // What the host shows reads the same value back.
            auto* p = findParameter (*instance, c.name);
            EXPECT_NEAR (p->getValue(), normalisedFor (c, wanted), 1.0e-4f) << c.id;
            const auto text = p->getText (p->getValue(), 64);
            if (c.isBool)
                EXPECT_EQ (text, wanted != 0 ? "On" : "Off") << c.id;
            else
                EXPECT_FLOAT_EQ (text.getFloatValue(), (float) wanted) << c.id << " shows " << text;
        }
    }
}

TEST_P (HostedParameters, StateSavedByOneInstanceRestoresIntoAnother)
{
    auto source = host().createOrFail (GetParam());
    ASSERT_NE (source, nullptr);
    prepare (*source, 48000.0, 256);

    // One of each kind, away from its default.
    const std::pair<const char*, float> changes[] = {
        { "low/mid freq", 0.61f },      { "mh slope", 1.0f / 7.0f },     { "band2 level", 0.25f },
        { "band0 solo", 1.0f },         { "stusync B1 fx2", 0.0f },      { "dlytime B2 fx1", 0.375f },
        { "harmmode B1 fx3", 4.0f / 7.0f }, { "volume", 0.2f },          { "lfo1a depth", 0.9f },
        { "convir B0 fx0", 5.0f / 127.0f },
    };
    for (const auto& [name, value] : changes)
    {
        auto* p = findParameter (*source, name);
        ASSERT_NE (p, nullptr) << name;
        p->setValue (value);
    }
    settle (*source);

    juce::MemoryBlock saved;
    source->getStateInformation (saved);
    const auto sourceDocument = processorDocument (*source, GetParam());
    ASSERT_NE (sourceDocument, nullptr);

    auto target = host().createOrFail (GetParam());
    ASSERT_NE (target, nullptr);
    prepare (*target, 48000.0, 256);
    target->setStateInformation (saved.getData(), (int) saved.getSize());
    settle (*target);

    const auto targetDocument = processorDocument (*target, GetParam());
    ASSERT_NE (targetDocument, nullptr);

    for (const auto& [name, value] : changes)
    {
        auto* from = findParameter (*source, name);
        auto* to = findParameter (*target, name);
        ASSERT_NE (to, nullptr) << name;
        EXPECT_NEAR (to->getValue(), from->getValue(), 1.0e-4f) << name;
    }

    // Every parameter of the document, not only the ones set here.
    int compared = 0;
    for (auto* e : sourceDocument->getChildWithTagNameIterator ("STATE"))
    {
        for (auto* param : e->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = param->getStringAttribute ("id");
            const auto restored = paramValue (*targetDocument, id);
            ASSERT_TRUE (restored.has_value()) << id;
            EXPECT_FLOAT_EQ (*restored, (float) param->getDoubleAttribute ("value")) << id;
            ++compared;
        }
    }
    EXPECT_EQ (compared, 1286);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedParameters, ::testing::Values (Format::vst3, Format::lv2), formatLabel);

//==============================================================================
// Hosts that offer a stepped LV2 parameter as a list send the value of the chosen point, so
// every point has to lie on the plain scale the parameter declares.
TEST (HostedLv2Description, EnumerationPointsLieOnThePlainScale)
{
    const auto ttl = lv2Bundle().getChildFile ("dsp.ttl").loadFileAsString();
    ASSERT_TRUE (ttl.isNotEmpty());

    int parameters = 0, enumerated = 0;
    // Each parameter is one Turtle statement from "plug:<id>" to its closing " .".
    int pos = 0;
    while ((pos = ttl.indexOf (pos, "\nplug:")) >= 0)
    {
        const int end = ttl.indexOf (pos, " .\n");
        ASSERT_GT (end, pos);
        const auto statement = ttl.substring (pos, end);
        pos = end;
        if (! statement.contains ("a lv2:Parameter"))
            continue;
        ++parameters;

        const auto id = statement.fromFirstOccurrenceOf ("plug:", false, false).upToFirstOccurrenceOf ("\n", false, false);
        const auto number = [&] (const char* key)
        {
            return statement.fromFirstOccurrenceOf (key, false, false).trimStart().getFloatValue();
        };
        const float minimum = number ("lv2:minimum"), maximum = number ("lv2:maximum");

        if (! statement.contains ("lv2:scalePoint"))
            continue;
        ++enumerated;

        juce::Array<float> points;
        auto rest = statement;
        while (rest.contains ("rdf:value"))
        {
            rest = rest.fromFirstOccurrenceOf ("rdf:value", false, false);
            points.add (rest.trimStart().getFloatValue());
        }

        ASSERT_GE (points.size(), 2) << id;
        EXPECT_FLOAT_EQ (points.getFirst(), minimum) << id;
        EXPECT_FLOAT_EQ (points.getLast(), maximum) << id;
        for (float v : points)
            EXPECT_TRUE (v >= minimum && v <= maximum) << id << " point " << v;
    }

    EXPECT_EQ (parameters, 1286);
    EXPECT_GT (enumerated, 0);
}
