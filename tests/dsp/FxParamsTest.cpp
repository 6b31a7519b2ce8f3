#include <gtest/gtest.h>

#include "dsp/FxParams.h"

TEST (FxParams, DefaultRecordHoldsTheDocumentedDefaults)
{
    const FxParams p;
    EXPECT_EQ (p.type, fxNone);
    EXPECT_FLOAT_EQ (p.wfFold, 0.5f);
    EXPECT_FLOAT_EQ (p.rvLen, 1.5f);
    EXPECT_FLOAT_EQ (p.chDetune, 0.3f);
    EXPECT_FLOAT_EQ (p.dblPan[3], 5.0f);
    EXPECT_FLOAT_EQ (p.harm.harmInterval, 12.0f);
    EXPECT_TRUE (p.stu.stuSync);
    EXPECT_FLOAT_EQ (p.flng.flngRate, 3.0f);
    EXPECT_FLOAT_EQ (p.phs.phsDepth, 7.0f);
    EXPECT_FLOAT_EQ (p.gran.granMix, 7.0f);
    EXPECT_FLOAT_EQ (p.sdelayMix, 10.0f);

    const BandParams b;
    EXPECT_FLOAT_EQ (b.level, 1.0f);
    EXPECT_FALSE (b.mute);
}
