/*
 * Builds one effect record and one band record without assigning anything and compares a selection
 * of their fields with literal values, so a changed default shows up under its field's name.
 */
#include <gtest/gtest.h>

#include "dsp/FxParams.h"

// A default record is what the snapshot makes of default parameters: each knob's default from
// the parameter table, converted as the snapshot converts it.
TEST (FxParams, DefaultRecordIsTheSnapshotOfDefaultParameters)
{
    const FxParams p;
    // Integer and enum fields are cast to float so that one table and one comparison serve them
    // all.
    struct Case { const char* field; float value, expected; };
    // Brackets in a label show the conversion: a detune knob at 0 times 2.4 gives 0, the length
    // has a floor of 0.1, and pattern 1 becomes index 0.
    const Case cases[] = {
        { "type", (float) p.type, fxNone },
        { "wfFold (0 x 0.1)", p.wfFold, 0.0f },
        { "wfMix (0 x 0.1)", p.wfMix, 0.0f },
        { "rvLen (at least 0.1)", p.rvLen, 0.1f },
        { "chDetune (0 x 2.4)", p.chDetune, 0.0f },
        { "dlyTime", p.dlyTime, 0.0f },
        { "dblGain", p.dblGain[2], 0.0f },
        { "dblPan", p.dblPan[3], 5.0f },
        { "harmInterval", p.harm.harmInterval, 12.0f },
        { "stuPattern (1 - 1)", (float) p.stu.stuPattern, 0.0f },
        { "stuSync", (float) p.stu.stuSync, 1.0f },
        { "panRate", p.panRate, 0.0f },
        { "compRatio", p.compRatio, 3.0f },
        { "sdelayMix", p.sdelayMix, 10.0f },
        { "flngRate", p.flng.flngRate, 0.0f },
        { "phsRate", p.phs.phsRate, 0.0f },
        { "phsDepth", p.phs.phsDepth, 7.0f },
        { "granScatter", p.gran.granScatter, 0.0f },
        { "granMix", p.gran.granMix, 5.0f },
        { "envSustain", p.envSustain, 10.0f },
        { "envMix", p.envMix, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.value, c.expected) << c.field;

    const BandParams b;
    EXPECT_FLOAT_EQ (b.level, 10.0f);
    EXPECT_FALSE (b.mute);
    EXPECT_FALSE (b.solo);
}
