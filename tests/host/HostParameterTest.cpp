// Parameter values and state as they travel through the VST3 and LV2 wrappers.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "HostSupport.h"

using namespace host_support;

namespace
{
// Parameterised by format, so each TEST_P body below runs once per wrapper and may not assume one
// wrapper's state layout.
class HostedParameters : public ::testing::TestWithParam<Format>
{
};

// Becomes part of the test name, where gtest accepts only letters, digits and underscores.
std::string formatLabel (const ::testing::TestParamInfo<Format>& info)
{
    return formatName (info.param);
}

// A second instance, prepared, that the host has given the first one's saved state.
std::unique_ptr<juce::AudioPluginInstance> reloadedCopy (juce::AudioPluginInstance& source, Format format)
{
    juce::MemoryBlock saved;
    source.getStateInformation (saved);

    auto target = host().createOrFail (format);
    if (target != nullptr)
    {
        prepare (*target, 48000.0, 256);
        target->setStateInformation (saved.getData(), (int) saved.getSize());
        settle (*target);
    }
    return target;
}

struct SteppedCase
{
    const char* name;
    const char* id;
    // Both ends are inclusive plain values and must differ, because normalisedFor divides by their
    // distance.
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

// Linear map from the plain range to 0..1: slopeLM at 5 gives 5/7, about 0.714, and stuPattern0_0
// at 11 gives (11 - 1) / (16 - 1), about 0.667. Without the casts the integer division would give
// 0 for every value below the maximum.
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

    // Two rounds with different targets: a parameter that ignores changes can match one of them by
    // its default, but not both.
    for (bool firstRound : { true, false })
    {
        for (const auto& c : steppedCases)
        {
            auto* p = findParameter (*instance, c.name);
            ASSERT_NE (p, nullptr) << c.name;
            // All cases are set before the single settle, so a value landing on a neighbouring
            // parameter shows up as well.
            p->setValue (normalisedFor (c, firstRound ? c.first : c.second));
        }

        settle (*instance);
        // Read from the saved state, so the check sees what the processor stored and not just the
        // host's own copy of the value.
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
            // The finest step among the cases is 1/15, about 0.067, so this tolerance allows
            // rounding but not a wrong step.
            EXPECT_NEAR (p->getValue(), normalisedFor (c, wanted), 1.0e-4f) << c.id;
            const auto text = p->getText (p->getValue(), 64);
            // Bools show words. For the others getFloatValue reads the leading number, so a unit
            // after it would not fail the check.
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

    const auto sourceDocument = processorDocument (*source, GetParam());
    ASSERT_NE (sourceDocument, nullptr);

    auto target = reloadedCopy (*source, GetParam());
    ASSERT_NE (target, nullptr);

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

namespace
{
struct NonFiniteCase
{
    const char* name;
    const char* id;
    float minimum, maximum, fallback;   // plain values: the range and the default
};

// A knob of a playing phaser, a crossover, the skewed volume, a stepped slope and a switch that
// is on by default, so that neither end of a range passes for the default.
const NonFiniteCase nonFiniteCases[] = {
    { "phsdepth B1 fx2", "phsDepth1_2", 0.0f, 10.0f, 7.0f },
    { "mid/high freq", "xoverMH", 500.0f, 18000.0f, 3000.0f },
    { "volume", "volume", -36.0f, 6.0f, 0.0f },
    { "lm slope", "slopeLM", 0.0f, 7.0f, 3.0f },
    { "stusync B2 fx0", "stuSync2_0", 0.0f, 1.0f, 1.0f },
};

constexpr int phaserType = 14;

int typeOfSlot (const juce::XmlElement& document, int band, int slot)
{
    if (auto* slots = document.getChildByName ("SLOTS"))
        for (auto* e : slots->getChildWithTagNameIterator ("SLOT"))
            if (e->getIntAttribute ("b") == band && e->getIntAttribute ("fx") == slot)
                return e->getIntAttribute ("type");
    return -1;
}

// Returns whether the hosted plug-in took it.
bool putPhaserInto (juce::AudioPluginInstance& instance, Format format, int band, int slot)
{
    auto document = processorDocument (instance, format);
    auto* slots = document != nullptr ? document->getChildByName ("SLOTS") : nullptr;
    if (slots == nullptr)
        return false;
    for (auto* e : slots->getChildWithTagNameIterator ("SLOT"))
        if (e->getIntAttribute ("b") == band && e->getIntAttribute ("fx") == slot)
            e->setAttribute ("type", phaserType);

    const auto state = wrapProcessorDocument (instance, format, *document);
    instance.setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages (50);

    const auto restored = processorDocument (instance, format);
    return restored != nullptr && typeOfSlot (*restored, band, slot) == phaserType;
}

int nonFiniteSamplesWithNoise (juce::AudioPluginInstance& instance, int blocks)
{
    const int channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, 256);
    juce::MidiBuffer midi;
    juce::Random random (7);
    int nonFinite = 0;
    for (int i = 0; i < blocks; ++i)
    {
        fillNoise (buffer, random, 0.5f);
        instance.processBlock (buffer, midi);
        nonFinite += checkSamples (buffer, buffer.getNumSamples()).nonFinite;
    }
    return nonFinite;
}

// Every stored value is a number: JUCE cannot write NaN, and "inf" comes back as a fallback.
void expectOnlyFiniteValues (const juce::XmlElement& document, const juce::String& what)
{
    int values = 0;
    for (auto* tree : document.getChildWithTagNameIterator ("STATE"))
    {
        for (auto* param : tree->getChildWithTagNameIterator ("PARAM"))
        {
            const auto text = param->getStringAttribute ("value");
            EXPECT_TRUE (std::isfinite (text.getDoubleValue()) && ! text.containsAnyOf ("nNiI"))
                << what << ": " << param->getStringAttribute ("id") << " = " << text;
            ++values;
        }
    }
    EXPECT_EQ (values, 1286) << what;
}
} // namespace

// A host or a broken automation lane sends NaN or an infinity: NaN gives the default, an
// infinity the end of the range it points to, in the plug-in, its saved state and a reload.
TEST_P (HostedParameters, NonFiniteValuesBecomeTheDefaultOrARangeEnd)
{
    auto source = host().createOrFail (GetParam());
    ASSERT_NE (source, nullptr);
    prepare (*source, 48000.0, 256);
    ASSERT_TRUE (putPhaserInto (*source, GetParam(), 1, 2));

    struct Round { const char* what; float value; };
    const Round rounds[] = {
        { "NaN", std::numeric_limits<float>::quiet_NaN() },
        { "+inf", std::numeric_limits<float>::infinity() },
        { "-inf", -std::numeric_limits<float>::infinity() },
    };

    for (const auto& round : rounds)
    {
        const auto expected = [&round] (const NonFiniteCase& c) {
            return std::isnan (round.value) ? c.fallback : (round.value > 0.0f ? c.maximum : c.minimum);
        };

        // Away from the default and both ends first, so that an ignored value shows.
        for (const auto& c : nonFiniteCases)
        {
            auto* p = findParameter (*source, c.name);
            ASSERT_NE (p, nullptr) << c.name;
            p->setValue (0.25f);
        }
        settle (*source);

        for (const auto& c : nonFiniteCases)
            findParameter (*source, c.name)->setValue (round.value);
        settle (*source);
        EXPECT_EQ (nonFiniteSamplesWithNoise (*source, 20), 0) << round.what;

        const auto document = processorDocument (*source, GetParam());
        ASSERT_NE (document, nullptr);
        expectOnlyFiniteValues (*document, round.what);
        for (const auto& c : nonFiniteCases)
        {
            const auto stored = paramValue (*document, c.id);
            ASSERT_TRUE (stored.has_value()) << c.id;
            EXPECT_NEAR (*stored, expected (c), 1.0e-3f) << c.id << " after " << round.what;
        }

        auto target = reloadedCopy (*source, GetParam());
        ASSERT_NE (target, nullptr);

        const auto restored = processorDocument (*target, GetParam());
        ASSERT_NE (restored, nullptr);
        for (const auto& c : nonFiniteCases)
        {
            const auto value = paramValue (*restored, c.id);
            ASSERT_TRUE (value.has_value()) << c.id;
            EXPECT_NEAR (*value, expected (c), 1.0e-3f) << c.id << " restored after " << round.what;

            // What the host shows after the reload.
            auto* p = findParameter (*target, c.name);
            const float normalised = std::isnan (round.value) ? p->getDefaultValue() : (round.value > 0.0f ? 1.0f : 0.0f);
            EXPECT_NEAR (p->getValue(), normalised, 1.0e-4f) << c.id << " restored after " << round.what;
        }
        EXPECT_EQ (nonFiniteSamplesWithNoise (*target, 20), 0) << round.what;
    }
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
        // A statement without its closing mark gives -1 here; stopping keeps the search from
        // starting over at the top.
        ASSERT_GT (end, pos);
        const auto statement = ttl.substring (pos, end);
        // Resumes at the terminator, not after it: its line break may be the very one that the
        // next "\nplug:" match begins with.
        pos = end;
        if (! statement.contains ("a lv2:Parameter"))
            continue;
        ++parameters;

        const auto id = statement.fromFirstOccurrenceOf ("plug:", false, false).upToFirstOccurrenceOf ("\n", false, false);
        // Reads the number after the first occurrence of the key. A missing key leaves an empty
        // string, which reads as 0.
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
        // Each pass cuts the text just behind the next rdf:value, so the points are collected in
        // file order and the loop ends when none is left.
        while (rest.contains ("rdf:value"))
        {
            rest = rest.fromFirstOccurrenceOf ("rdf:value", false, false);
            points.add (rest.trimStart().getFloatValue());
        }

        ASSERT_GE (points.size(), 2) << id;
        // Relies on the points being listed in ascending order, with both ends of the range among
        // them.
        EXPECT_FLOAT_EQ (points.getFirst(), minimum) << id;
        EXPECT_FLOAT_EQ (points.getLast(), maximum) << id;
        for (float v : points)
            EXPECT_TRUE (v >= minimum && v <= maximum) << id << " point " << v;
    }

    EXPECT_EQ (parameters, 1286);
    // Without one enumerated parameter the point checks above would never have run.
    EXPECT_GT (enumerated, 0);
}
