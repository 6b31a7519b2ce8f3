/*
 * Checks how parameter values become the per-band records that readParams returns, with one
 * FxParams for each slot. The path is the same throughout: set parameters and slot types, call
 * cacheParamPointers so that gliding values arrive, then read a snapshot and look at its fields.
 * The tests cover the conversion of single values, the band and voice fields, and the LFO swing
 * that is added and limited ahead of the conversion.
 */
#include "ProcessorFixture.h"
#include "processor/ProcessorTestSeam.h"

using namespace testing_support;

TEST (Snapshot, EveryConversionOfTheTable)
{
    // The field is reached through a plain function pointer, so each row can name a different
    // member, nested ones included.
    struct Case
    {
        const char* prefix;
        float value;
        float (*field) (const FxParams&);
        float expected;
    };
// A lambda without captures converts to the function pointer in Case. The cast brings integer and
// boolean fields to one type, and the parameter must be called f because the rows use that name.
#define F(expr) [] (const FxParams& f) { return (float) (expr); }
    // The rows show several kinds of conversion. Many knobs become a tenth of their value (7 gives
    // 0.7) and others pass unchanged. rvLen ends at 0.1 and 8, chDetune 10 gives 24, and
    // stuPattern counts from 1 in the parameter but from 0 in the record, so 16 gives 15. rvMode
    // is rounded to the nearest whole number, which the pair 1.5 and 1.499 pins down.
    const Case cases[] = {
        { "wfGain", 7.0f, F (f.wfGain), 0.7f },
        { "wfFold", 3.0f, F (f.wfFold), 0.3f },
        { "wfMix", 10.0f, F (f.wfMix), 1.0f },
        { "rvMix", 4.0f, F (f.rvMix), 0.4f },
        { "rvLen", 0.0f, F (f.rvLen), 0.1f },
        { "rvLen", 10.0f, F (f.rvLen), 8.0f },
        { "rvMod", 2.0f, F (f.rvMod), 0.2f },
        { "rvMode", 1.5f, F (f.rvMode), 2.0f },
        { "rvMode", 1.499f, F (f.rvMode), 1.0f },
        { "chDetune", 10.0f, F (f.chDetune), 24.0f },
        { "chMix", 5.0f, F (f.chMix), 0.5f },
        { "satDrive", 9.0f, F (f.satDrive), 0.9f },
        { "satMix", 1.0f, F (f.satMix), 0.1f },
        { "dlyTime", 3.3f, F (f.dlyTime), 3.3f },
        { "dlyFb", 6.0f, F (f.dlyFb), 0.6f },
        { "dlyMod", 1.0f, F (f.dlyMod), 0.1f },
        { "dlyMix", 8.0f, F (f.dlyMix), 0.8f },
        { "dlyLoop", 1.0f, F (f.dlyLoop), 1.0f },
        { "digRate", 2.0f, F (f.digRate), 0.2f },
        { "digBits", 3.0f, F (f.digBits), 0.3f },
        { "digMix", 4.0f, F (f.digMix), 0.4f },
        { "dblMix", 6.0f, F (f.dblMix), 6.0f },
        { "harmInterval", 19.0f, F (f.harm.harmInterval), 19.0f },
        { "harmMode", 6.0f, F (f.harm.harmMode), 6.0f },
        { "harmDetune", 4.0f, F (f.harm.harmDetune), 4.0f },
        { "harmMix", 2.0f, F (f.harm.harmMix), 2.0f },
        { "stuPattern", 16.0f, F (f.stu.stuPattern), 15.0f },
        { "stuPattern", 1.0f, F (f.stu.stuPattern), 0.0f },
        { "stuRate", 7.0f, F (f.stu.stuRate), 7.0f },
        { "stuMix", 3.0f, F (f.stu.stuMix), 3.0f },
        { "stuSync", 0.0f, F (f.stu.stuSync), 0.0f },
        { "panRate", 2.0f, F (f.panRate), 2.0f },
        { "panDepth", 9.0f, F (f.panDepth), 9.0f },
        { "panSpread", 1.0f, F (f.panSpread), 1.0f },
        { "panMix", 4.0f, F (f.panMix), 4.0f },
        { "panShape", 5.0f, F (f.panShape), 5.0f },
        { "panSync", 1.0f, F (f.panSync), 1.0f },
        { "compThresh", 2.0f, F (f.compThresh), 2.0f },
        { "compRatio", 8.0f, F (f.compRatio), 8.0f },
        { "compGate", 1.0f, F (f.compGate), 1.0f },
        { "compMakeup", 9.0f, F (f.compMakeup), 9.0f },
        { "compFast", 1.0f, F (f.compFast), 1.0f },
        { "sdelayL", 2.5f, F (f.sdelayL), 2.5f },
        { "sdelayR", 7.5f, F (f.sdelayR), 7.5f },
        { "sdelayMix", 3.0f, F (f.sdelayMix), 3.0f },
        { "flngRate", 4.0f, F (f.flng.flngRate), 4.0f },
        { "flngDepth", 6.0f, F (f.flng.flngDepth), 6.0f },
        { "flngFeedback", 1.0f, F (f.flng.flngFeedback), 1.0f },
        { "flngMix", 2.0f, F (f.flng.flngMix), 2.0f },
        { "flngShape", 3.0f, F (f.flng.flngShape), 3.0f },
        { "flngSync", 1.0f, F (f.flng.flngSync), 1.0f },
        { "phsRate", 4.0f, F (f.phs.phsRate), 4.0f },
        { "phsDepth", 1.0f, F (f.phs.phsDepth), 1.0f },
        { "phsFeedback", 9.0f, F (f.phs.phsFeedback), 9.0f },
        { "phsMix", 8.0f, F (f.phs.phsMix), 8.0f },
        { "phsShape", 2.0f, F (f.phs.phsShape), 2.0f },
        { "phsSync", 1.0f, F (f.phs.phsSync), 1.0f },
        { "phsManual", 1.0f, F (f.phs.phsManual), 1.0f },
        { "granSize", 2.0f, F (f.gran.granSize), 2.0f },
        { "granScatter", 6.0f, F (f.gran.granScatter), 6.0f },
        { "granPitch", 36.0f, F (f.gran.granPitch), 36.0f },
        { "granMix", 1.0f, F (f.gran.granMix), 1.0f },
        { "granFreeze", 1.0f, F (f.gran.granFreeze), 1.0f },
        { "granChordMode", 12.0f, F (f.gran.granChordMode), 12.0f },
        { "convWidth", 2.0f, F (f.convWidth), 2.0f },
        { "convMix", 9.0f, F (f.convMix), 9.0f },
        { "envAttack", 3.0f, F (f.envAttack), 3.0f },
        { "envSustain", 4.0f, F (f.envSustain), 4.0f },
        { "envMix", 6.0f, F (f.envMix), 6.0f },
    };
#undef F

    // A slot's record carries the fields of the effect it holds, named by their prefixes.
    const auto holder = [] (std::string_view prefix) {
        // The first match wins. No start in this list is the beginning of another, so their order
        // does not matter; an entry that broke this would have to stand ahead of the shorter one.
        const std::pair<const char*, int> owners[] = {
            { "wf", fxWavefolder }, { "rv", fxReverb },      { "ch", fxChorus },       { "sat", fxSaturation },
            { "dly", fxDelay },     { "dig", fxDigital },    { "dbl", fxDoubler },     { "harm", fxHarmonizer },
            { "stu", fxStutter },   { "pan", fxPanner },     { "comp", fxCompressor }, { "sdelay", fxSampleDelay },
            { "flng", fxFlanger },  { "phs", fxPhaser },     { "gran", fxGranular },   { "conv", fxConvolution },
            { "env", fxEnvelope },
        };
        for (const auto& [start, type] : owners)
            if (prefix.starts_with (start))
                return type;
        // The cast keeps both returns of the lambda at int, which its deduced return type
        // requires. A row whose prefix matches nothing would get an empty slot and so read default
        // fields.
        return (int) fxNone;
    };

    auto p = makePrepared();
    p->slotEditing().setFxType (1, 3, fxDelay);
    // A copy taken before the loop from the same slot number in the neighbouring band. It holds a
    // delay, so its delay fields are live and a value that reached the wrong band would show.
    const auto untouched = ProcessorTestSeam::readParams (*p)[1].fx[3];
    for (const auto& c : cases)
    {
        p->slotEditing().setFxType (2, 3, holder (c.prefix));
        const auto id = MultibandFXProcessor::fxParamId (c.prefix, 2, 3);
        auto* param = p->parameters().getParameter (id);
        setParam (*p, id, c.value);
        ProcessorTestSeam::cacheParamPointers (*p);   // lands glides on their values
        const auto snapshot = ProcessorTestSeam::readParams (*p);
        EXPECT_NEAR (c.field (snapshot[2].fx[3]), c.expected, 1.0e-4f) << c.prefix << " = " << c.value;
        EXPECT_EQ (c.field (snapshot[1].fx[3]), c.field (untouched)) << c.prefix;   // other slots unmoved
        // One slot serves all rows and a change of type keeps its values, so each row puts its
        // parameter back before the next.
        param->setValueNotifyingHost (param->getDefaultValue());
    }
}

TEST (Snapshot, BandFieldsVoicesAndTypes)
{
    auto p = makePrepared();
    setParam (*p, "bandLevel1", 7.5f);
    setParam (*p, "bandMute2", 1.0f);
    setParam (*p, "bandSolo0", 1.0f);
    // These slots are still empty here. The values are stored all the same and reach the record
    // once the types are set below.
    setParam (*p, "dblGain0_4v3", 6.0f);
    setParam (*p, "dblDet0_4v1", 2.0f);
    setParam (*p, "harmMode1_1", 6.49f);
    p->slotEditing().setFxType (1, 1, fxHarmonizer);
    p->slotEditing().setFxType (0, 4, fxDoubler);
    ProcessorTestSeam::cacheParamPointers (*p);

    const auto s = ProcessorTestSeam::readParams (*p);
    EXPECT_FLOAT_EQ (s[1].level, 7.5f);
    EXPECT_TRUE (s[2].mute);
    EXPECT_TRUE (s[0].solo);
    EXPECT_FALSE (s[1].solo);
    EXPECT_FLOAT_EQ (s[0].fx[4].dblGain[3], 6.0f);
    EXPECT_FLOAT_EQ (s[0].fx[4].dblDet[1], 2.0f);
    // This voice's pan was not set, so 5 is its default; the detune written for the same voice
    // must not spill into it.
    EXPECT_FLOAT_EQ (s[0].fx[4].dblPan[1], 5.0f);
    EXPECT_EQ (s[1].fx[1].type, fxHarmonizer);
    EXPECT_EQ (s[1].fx[1].harm.harmMode, 6);   // int parameter: 6.49 is stored as 6
    EXPECT_EQ (s[0].fx[0].type, fxNone);

    // An empty slot carries the default record whatever its parameters hold.
    setParam (*p, "wfGain2_2", 9.0f);
    ProcessorTestSeam::cacheParamPointers (*p);
    // Compared with a freshly made record, so the check follows the struct if its defaults change.
    EXPECT_EQ (ProcessorTestSeam::readParams (*p)[2].fx[2].wfGain, FxParams().wfGain);
}

TEST (Snapshot, AttachedMixStaysInItsRangeBeforeConversion)
{
    auto p = makePrepared();
    p->slotEditing().setFxType (0, 0, fxWavefolder);
    setParam (*p, "wfMix0_0", 8.0f);
    ProcessorTestSeam::cacheParamPointers (*p);
    p->modulation().setAssignments ({ { "wfMix0_0", 1 } });
    // Assignments count LFOs from 1 and these arrays from 0, so LFO 1 is index 0. Full output at
    // full depth moves the 0 to 10 knob by 5: 8 + 5 = 13 is held at 10 and converts to 1.0.
    // Without the limit the field would read 1.3.
    ProcessorTestSeam::lfos (*p).lfoOut[0] = 1.0f;
    ProcessorTestSeam::lfos (*p).lfoDepth[0] = 1.0f;
    EXPECT_FLOAT_EQ (ProcessorTestSeam::readParams (*p)[0].fx[0].wfMix, 1.0f);
    // The swing downwards stays within the range: 8 - 5 = 3, which converts to 0.3.
    ProcessorTestSeam::lfos (*p).lfoOut[0] = -1.0f;
    EXPECT_NEAR (ProcessorTestSeam::readParams (*p)[0].fx[0].wfMix, 0.3f, 1.0e-6f);
}
