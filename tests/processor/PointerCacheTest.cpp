/*
 * Checks the cached raw-value pointers and the two lists the glide builds from them, one for
 * continuous parameters and one for switches. Values are found by pointer identity, so a wrong or
 * empty entry would read another parameter or none. Rebuilding the cache must give the same lists
 * and end any glide in progress.
 */
#include "ProcessorFixture.h"

using namespace testing_support;

namespace
{
bool inList (const std::vector<vantle::dsp::Glide::Item>& list, ParamPtr p)
{
    return std::any_of (list.begin(), list.end(), [p] (const auto& item) { return item.param == p; });
}
} // namespace

TEST (PointerCache, EveryTableIsFilledAndTheGlideClassifiesAllParameters)
{
    auto p = makePrepared();
    // The two lists hold 1070 entries, fewer than the layout has parameters: some, such as
    // bandCompSC1 and stuPattern0_0, are in neither.
    EXPECT_EQ (p->glide.getContinuous().size(), 990u);
    EXPECT_EQ (p->glide.getSwitches().size(), 80u);

    // Reads the struct as one flat array, which works only while SlotParamPtrs holds nothing but
    // ParamPtr members.
    const auto* slots = reinterpret_cast<const ParamPtr*> (&p->slotParams);
    for (size_t i = 0; i < sizeof (SlotParamPtrs) / sizeof (ParamPtr); ++i)
        ASSERT_NE (slots[i], nullptr) << i;
    for (int b = 0; b < 3; ++b)
        for (auto* table : { p->bandLevelParam, p->bandMuteParam, p->bandSoloParam, p->bandCompThreshParam,
                             p->bandCompMakeupParam, p->bandCompOnParam, p->bandCompSCParam })
            EXPECT_NE (table[b], nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_NE (p->lfoParams.lfoUniParam[(size_t) i], nullptr);
    // Pins the index order: band, slot, voice.
    EXPECT_EQ (p->slotParams.dblGain[1][0][2], p->apvts.getRawParameterValue ("dblGain1_0v2"));

    const auto& cont = p->glide.getContinuous();
    const auto& sw = p->glide.getSwitches();
    const auto raw = [&] (const char* id) { return p->apvts.getRawParameterValue (id); };
    EXPECT_TRUE (inList (sw, raw ("bandCompOn1")));
    EXPECT_FALSE (inList (sw, raw ("bandCompSC1")) || inList (cont, raw ("bandCompSC1")));
    EXPECT_TRUE (inList (sw, raw ("rvMode0_0")));
    EXPECT_TRUE (inList (cont, raw ("harmInterval0_0")));
    EXPECT_FALSE (inList (sw, raw ("stuPattern0_0")) || inList (cont, raw ("stuPattern0_0")));
    EXPECT_TRUE (inList (sw, raw ("slopeMH")));
    EXPECT_TRUE (inList (cont, raw ("volume")));
}

TEST (PointerCache, RebuildIsIdempotentAndEndsGlidesInProgress)
{
    auto p = makePrepared();
    setParam (*p, "bandLevel0", 2.0f);
    render (*p, sine (100.0f, 48000.0f, 64, 0.1f));
    const auto* level = p->bandLevelParam[0];
    // The level starts at its default 10 and is still on its way down after 64 samples.
    EXPECT_GT (p->glide.lookup (level), 2.0f);

    p->cacheParamPointers();
    p->cacheParamPointers();
    EXPECT_EQ (p->glide.getContinuous().size(), 990u);
    EXPECT_EQ (p->glide.getSwitches().size(), 80u);
    EXPECT_EQ (p->glide.lookup (level), 2.0f);
}
