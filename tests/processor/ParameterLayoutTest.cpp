/*
 * Pins the processor's whole parameter list against a table typed by hand, so that a changed id,
 * order, range or default shows as a failure. expectedTable() expands the row templates into 1286
 * entries; the first test walks them beside getParameters() index by index, and the last one takes
 * the wanted default and range ends from them. The two tests between check composed ids, fixed
 * indices, volume texts and switch defaults against literals. Since entries are matched by
 * position, the loops in expectedTable() must emit rows in the order in which the processor lists
 * its parameters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "FiniteParameter.h"
#include "PluginProcessor.h"

namespace
{
// One finished entry, with id and display name already composed. The limits and the default are
// plain values, not normalised ones, so the tests convert a parameter's default before comparing.
struct Expected
{
    juce::String id;
    juce::String name;
    params::Kind kind;
    float min, max, def;
};

// Template for a slot parameter. The prefix gains band and slot to form the id and, in lower case,
// the display name, so one row stands for 15 parameters, or for 60 when it is a voice row.
struct Row
{
    const char* prefix;
    params::Kind kind;
    float min, max, def;
};

constexpr auto knob = params::Kind::knob, real = params::Kind::floating, whole = params::Kind::integer,
               onOff = params::Kind::boolean;

// The 82 rows of one slot as the documented layout gives them, typed here rather than taken
// from the rows under test. The doubler's three voice rows stand where voice 0 starts.
const Row slotHead[] = {
    { "wfGain", knob, 0, 10, 0 },      { "wfFold", knob, 0, 10, 0 },    { "wfMix", knob, 0, 10, 0 },
    { "rvMix", knob, 0, 10, 0 },       { "rvLen", knob, 0, 10, 0 },     { "rvMod", knob, 0, 10, 0 },
    { "rvMode", real, 0, 2, 0 },       { "chVoices", whole, 1, 8, 1 },  { "chDetune", knob, 0, 10, 0 },
    { "chMix", knob, 0, 10, 0 },       { "satDrive", knob, 0, 10, 0 },  { "satMix", knob, 0, 10, 0 },
    { "dlyTime", knob, 0, 10, 0 },     { "dlyFb", knob, 0, 10, 0 },     { "dlyMod", knob, 0, 10, 0 },
    { "dlyMix", knob, 0, 10, 0 },      { "dlyLoop", onOff, 0, 1, 0 },   { "digRate", knob, 0, 10, 0 },
    { "digBits", knob, 0, 10, 0 },     { "digMix", knob, 0, 10, 0 },
};
// Repeated for voices 0 to 3, which makes 12 entries. With 20 rows in slotHead and 50 in slotTail
// a slot comes to 20 + 12 + 50 = 82.
const Row slotVoice[] = { { "dblGain", knob, 0, 10, 0 }, { "dblPan", knob, 0, 10, 5 }, { "dblDet", knob, 0, 10, 5 } };
// Starts at offset 32 within a slot, after the last voice. Moving a row between this table and
// slotHead would shift the doubler voices and every position checked by number.
const Row slotTail[] = {
    { "dblMix", knob, 0, 10, 5 },         { "harmInterval", real, 0, 24, 12 }, { "harmDetune", knob, 0, 10, 5 },
    { "harmMix", knob, 0, 10, 5 },        { "harmMode", whole, 0, 7, 0 },      { "stuRate", knob, 0, 10, 5 },
    { "stuPattern", whole, 1, 16, 1 },    { "stuMix", knob, 0, 10, 5 },        { "stuSync", onOff, 0, 1, 1 },
    { "panRate", knob, 0, 10, 0 },        { "panDepth", knob, 0, 10, 5 },      { "panSpread", knob, 0, 10, 5 },
    { "panMix", knob, 0, 10, 5 },         { "panShape", whole, 0, 5, 0 },      { "panSync", onOff, 0, 1, 0 },
    { "compThresh", knob, 0, 10, 5 },     { "compRatio", knob, 0, 10, 3 },     { "compGate", knob, 0, 10, 0 },
    { "compMakeup", knob, 0, 10, 5 },     { "compFast", onOff, 0, 1, 0 },      { "sdelayL", knob, 0, 10, 0 },
    { "sdelayR", knob, 0, 10, 0 },        { "sdelayMix", knob, 0, 10, 10 },    { "flngRate", knob, 0, 10, 0 },
    { "flngDepth", knob, 0, 10, 5 },      { "flngFeedback", knob, 0, 10, 5 },  { "flngMix", knob, 0, 10, 5 },
    { "flngShape", whole, 0, 5, 0 },      { "flngSync", onOff, 0, 1, 0 },      { "phsRate", knob, 0, 10, 0 },
    { "phsDepth", knob, 0, 10, 7 },       { "phsFeedback", knob, 0, 10, 5 },   { "phsMix", knob, 0, 10, 5 },
    { "phsShape", whole, 0, 5, 0 },       { "phsSync", onOff, 0, 1, 0 },       { "phsManual", onOff, 0, 1, 0 },
    { "granSize", knob, 0, 10, 5 },       { "granScatter", knob, 0, 10, 0 },   { "granPitch", real, 0, 48, 24 },
    { "granMix", knob, 0, 10, 5 },        { "granFreeze", onOff, 0, 1, 0 },    { "granChordMode", whole, 0, 12, 0 },
    { "convIR", whole, 0, 127, 0 },       { "convDecay", knob, 0, 10, 10 },    { "convWidth", knob, 0, 10, 5 },
    { "convMix", knob, 0, 10, 5 },        { "convRev", onOff, 0, 1, 0 },       { "envAttack", knob, 0, 10, 0 },
    { "envSustain", knob, 0, 10, 10 },    { "envMix", knob, 0, 10, 0 },
};

// Band names carry spaces that lower-casing the id cannot give, so the word is stored beside it:
// bandCompSC for band 1 becomes id "bandCompSC1" and name "band1 comp sc".
struct NamedRow
{
    const char* name;
    const char* word;
    params::Kind kind;
    float min, max, def;
};

const NamedRow bandTable[] = {
    { "bandLevel", " level", real, 0, 11, 10 },           { "bandMute", " mute", onOff, 0, 1, 0 },
    { "bandSolo", " solo", onOff, 0, 1, 0 },              { "bandCompThresh", " comp thresh", real, -60, 0, -20 },
    { "bandCompMakeup", " comp makeup", real, 0, 20, 0 }, { "bandCompOn", " comp on", onOff, 0, 1, 0 },
    { "bandCompSC", " comp sc", onOff, 0, 1, 0 },
};

// Builds the list front to back: 4 crossover entries, 3 x 7 band entries, 15 x 82 slot entries,
// volume, 6 x 4 LFO entries and 6 unipolar switches, 4 + 21 + 1230 + 1 + 24 + 6 = 1286.
std::vector<Expected> expectedTable()
{
    std::vector<Expected> t;
    t.push_back ({ "xoverLM", "low/mid freq", real, 80, 4000, 500 });
    t.push_back ({ "xoverMH", "mid/high freq", real, 500, 18000, 3000 });
    t.push_back ({ "slopeLM", "lm slope", whole, 0, 7, 3 });
    t.push_back ({ "slopeMH", "mh slope", whole, 0, 7, 3 });

    // A band's seven rows stay together, so bandLevel1 sits at 4 + 7 = 11 and the first slot
    // begins at 4 + 21 = 25.
    for (int b = 0; b < 3; ++b)
        for (const auto& r : bandTable)
            t.push_back ({ juce::String (r.name) + juce::String (b), "band" + juce::String (b) + r.word, r.kind, r.min, r.max, r.def });

    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 5; ++s)
        {
            // Band 1, slot 3 gives "1_3" for the id and " B1 fx3" for the name, so wfGain turns
            // into "wfGain1_3" and "wfgain B1 fx3".
            const juce::String suffix = juce::String (b) + "_" + juce::String (s);
            const juce::String nameSuffix = " B" + juce::String (b) + " fx" + juce::String (s);
            auto add = [&] (const Row& r) {
                t.push_back ({ r.prefix + suffix, juce::String (r.prefix).toLowerCase() + nameSuffix, r.kind, r.min, r.max, r.def });
            };
            for (const auto& r : slotHead)
                add (r);
            // The voice loop is the outer one: gain, pan and detune of voice 0 come before those
            // of voice 1. The id gets a "v" before the voice number, while the name gets the bare
            // digit.
            for (int v = 0; v < 4; ++v)
                for (const auto& r : slotVoice)
                    t.push_back ({ r.prefix + suffix + "v" + juce::String (v),
                                   juce::String (r.prefix).toLowerCase() + nameSuffix + juce::String (v), r.kind, r.min, r.max, r.def });
            for (const auto& r : slotTail)
                add (r);
        }

    // Lands at index 25 + 15 * 82 = 1255, which FixedPositionsAndComposedNames checks as a
    // literal.
    t.push_back ({ "volume", "volume", real, -36, 6, 0 });
    const char* words[] = { "shape", "rate", "sync", "depth" };
    const params::Kind kinds[] = { real, real, onOff, real };
    // Read in step with kinds, ids and words through the index k. The upper limit is 1 for all
    // four, so only the depth is bipolar, running from -1 to 1.
    const float mins[] = { 0, 0, 0, -1 }, defs[] = { 0, 0.34f, 0, 0.5f };
    const char* ids[] = { "lfoShape", "lfoRate", "lfoSync", "lfoDepth" };
    // Six LFOs share three numbers: 0 to 2 are the "a" set and 3 to 5 the "b" set. For i = 4 the
    // id ends in 4, but the name begins with "lfo1b", as 4 % 3 = 1.
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 4; ++k)
            t.push_back ({ ids[k] + juce::String (i), "lfo" + juce::String (i % 3) + (i < 3 ? "a " : "b ") + words[k], kinds[k], mins[k], 1, defs[k] });
    // Kept out of the loop above because these switches come after all the other LFO parameters,
    // at 1280 to 1285, and not beside the LFO they belong to.
    for (int i = 0; i < 6; ++i)
        t.push_back ({ "lfoUni" + juce::String (i), "lfo" + juce::String (i % 3) + (i < 3 ? "a " : "b ") + "unipolar", onOff, 0, 1, 0 });
    return t;
}
} // namespace

// GoogleTest constructs the fixture anew for each test, so values set in one test do not reach the
// defaults read in another.
class ParameterLayout : public ::testing::Test
{
protected:
    MultibandFXProcessor processor;
};

TEST_F (ParameterLayout, EveryParameterHasItsIdNameKindRangeAndDefaultInOrder)
{
    const auto& list = processor.getParameters();
    const auto expected = expectedTable();
    // Both sizes are settled before the loop, since it indexes the two lists with the same i and a
    // shorter table would be read past its end.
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
        // insert() reports false for an id that is already in the set, so a duplicate fails here
        // at its second position.
        EXPECT_TRUE (ids.insert (p->getParameterID()).second);
        // The version hint is part of what JUCE builds an Audio Unit parameter's identity and
        // order from, so a changed hint matters even when the id stays the same.
        EXPECT_EQ (p->getVersionHint(), e.id == "volume" ? 1 : 0);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.min);
        EXPECT_FLOAT_EQ (range.end, e.max);
        // getDefaultValue() is normalised. Mapping it back through range and skew can cost a few
        // float bits, hence a tolerance and not equality.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), e.def, 1.0e-4f);

        // Every parameter is a JUCE parameter of its kind behind the finite-value check.
        auto* finite = dynamic_cast<FiniteParameter*> (p);
        ASSERT_NE (finite, nullptr);
        const auto* juceParameter = &finite->getWrapped();

        switch (e.kind)
        {
            // A knob is a float parameter with a fixed 0 to 10 range; after checking that, it
            // shares the type, step and skew checks of the floating kind.
            case params::Kind::knob:
                EXPECT_FLOAT_EQ (range.start, 0.0f);
                EXPECT_FLOAT_EQ (range.end, 10.0f);
                [[fallthrough]];
            case params::Kind::floating:
                ASSERT_NE (dynamic_cast<const juce::AudioParameterFloat*> (juceParameter), nullptr);
                // Volume and the float LFO parameters are stepless; the other float parameters
                // snap to 0.001. lfoSync and lfoUni are boolean and do not get here.
                if (e.id.startsWith ("lfo") || e.id == "volume")
                    EXPECT_EQ (range.interval, 0.0f);
                else
                    EXPECT_FLOAT_EQ (range.interval, 0.001f);
                EXPECT_FLOAT_EQ (range.skew, e.id == "volume" ? 1.6f : 1.0f);
                break;
            case params::Kind::integer: EXPECT_NE (dynamic_cast<const juce::AudioParameterInt*> (juceParameter), nullptr); break;
            case params::Kind::boolean: EXPECT_NE (dynamic_cast<const juce::AudioParameterBool*> (juceParameter), nullptr); break;
        }
    }
}

// Uses literal positions and strings, independent of expectedTable(), so a mistake made in both
// the table and the processor still has a second check to pass.
TEST_F (ParameterLayout, FixedPositionsAndComposedNames)
{
    const auto& list = processor.getParameters();
    const auto idAt = [&] (int i) { return dynamic_cast<juce::RangedAudioParameter*> (list[i])->getParameterID(); };

    EXPECT_EQ (idAt (1255), "volume");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (idAt (1280 + i), "lfoUni" + juce::String (i));

    EXPECT_EQ (MultibandFXProcessor::fxParamId ("wfGain", 0, 2), "wfGain0_2");
    // Slots start at 25 and take 82 entries each; wfGain is the first row, so band 0, slot 2
    // begins at 25 + 164 = 189.
    EXPECT_EQ (idAt (25 + 82 * 2), "wfGain0_2");
    EXPECT_EQ (list[25 + 82 * 2]->getName (100), "wfgain B0 fx2");
    // The id is composed from the numbers as they are, without a range check: band -1 gives text
    // that names no parameter.
    EXPECT_EQ (MultibandFXProcessor::fxParamId ("x", -1, 3), "x-1_3");

    // Slot 2 and voice 3 stand together without a separator, so "fx23" means voice 3 of slot 2 and
    // not slot 23.
    EXPECT_EQ (processor.parameters().getParameter ("dblGain0_2v3")->getName (100), "dblgain B0 fx23");
    // Band 1, slot 0 is the sixth slot, hence 82 * 5. Offset 26 is the 20 head rows plus two
    // voices of three rows, which is the gain row of voice 2.
    EXPECT_EQ (idAt (25 + 82 * 5 + 26), "dblGain1_0v2");
    EXPECT_EQ (processor.parameters().getParameter ("lfoShape4")->getName (100), "lfo1b shape");
    EXPECT_EQ (processor.parameters().getParameter ("lfoUni4")->getName (100), "lfo1b unipolar");
}

TEST_F (ParameterLayout, VolumeTextAndSwitchDefaults)
{
    auto* volume = processor.parameters().getParameter ("volume");
    const auto text = [volume] (float db) { return volume->getText (volume->convertTo0to1 (db), 100); };
    // These two lines fix the switch of wording: 0.05 still reads as decibels without a sign,
    // while 0.06 gets the plus sign and the word "drive", although both round to 0.1.
    EXPECT_EQ (MultibandFXProcessor::volumeText (0.05f, 0), "0.1 db");
    EXPECT_EQ (MultibandFXProcessor::volumeText (0.06f, 0), "+0.1 drive");
    EXPECT_EQ (MultibandFXProcessor::volumeText (-36.0f, 0), "-36.0 db");
    EXPECT_EQ (MultibandFXProcessor::volumeText (0.0f, 0), "0.0 db");
    // Goes through the parameter itself, so it also proves that volumeText is what a host gets,
    // after 3.2 has passed through the skewed range and back.
    EXPECT_EQ (text (3.2f), "+3.2 drive");

    for (auto* p : processor.getParameters())
    {
        auto* finite = dynamic_cast<FiniteParameter*> (p);
        ASSERT_NE (finite, nullptr);
        if (auto* b = dynamic_cast<const juce::AudioParameterBool*> (&finite->getWrapped()))
        {
            // Only the 15 stuSync switches start on. Both sides are booleans, so a switch that is
            // wrongly on fails just as one that is wrongly off.
            EXPECT_EQ (b->get(), b->getParameterID().startsWith ("stuSync")) << b->getParameterID();
        }
    }
}

// A host or an automation lane may send NaN or an infinity, normalised (VST3) or as a plain
// value that the wrapper normalises (LV2): NaN gives the default, an infinity the end of the
// range it points to, for every parameter of every kind.
TEST_F (ParameterLayout, NonFiniteValuesBecomeTheDefaultOrARangeEnd)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const auto expected = expectedTable();
    const auto& list = processor.getParameters();
    ASSERT_EQ ((int) expected.size(), list.size());

    for (int i = 0; i < list.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (p, nullptr);
        const auto& e = expected[(size_t) i];
        // The stored plain value that belongs to the id. Reading it here shows that the
        // replacement value has reached the parameter state and not just the parameter's own
        // getValue().
        const auto* raw = processor.parameters().getRawParameterValue (e.id);
        ASSERT_NE (raw, nullptr);

        // The second pass runs the value through convertTo0to1 first, so the conversion has to
        // cope with NaN and infinities as well as the setter.
        for (bool plain : { false, true })
        {
            // The wanted value also picks the starting end. For bandLevel, 0 to 11 with default
            // 10, the middle is 5.5: NaN and +infinity start from 0, and -infinity, which wants 0,
            // starts from 1.
            for (const auto& [sent, wanted] : { std::pair { nan, e.def }, std::pair { inf, e.max }, std::pair { -inf, e.min } })
            {
                // From the far end first, so that a value left alone shows.
                p->setValueNotifyingHost (wanted >= 0.5f * (e.min + e.max) ? 0.0f : 1.0f);
                p->setValueNotifyingHost (plain ? p->convertTo0to1 (sent) : sent);

                const auto what = e.id + (plain ? " plain " : " normalised ") + juce::String (sent);
                EXPECT_NEAR (raw->load(), wanted, 1.0e-4f) << what;
                // A NaN would fail the comparisons as well; the finite check comes first to state
                // the rule for what a host may read back.
                EXPECT_TRUE (std::isfinite (p->getValue()) && p->getValue() >= 0.0f && p->getValue() <= 1.0f) << what;
            }
        }
    }
}
