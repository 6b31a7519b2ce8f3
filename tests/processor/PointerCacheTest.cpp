/*
 * Checks the pointers that the processor caches for its parameters and how its glide object sorts
 * them. A prepared processor must have a raw pointer in each slot, band and global reference
 * tested, and its parameters are either continuous, switches or in neither list. The second test
 * rebuilds the cache while a glide is running, to show that entries are replaced and not added.
 * The expected counts depend on the parameter layout and change with it.
 */
#include "ProcessorFixture.h"
#include "processor/ProcessorTestSeam.h"

using namespace testing_support;

namespace
{
// Compares the address of the stored value, not its content, so two parameters that happen to hold
// equal values are not confused.
bool inList (const std::vector<vantle::dsp::Glide::Item>& list, ParamPtr p)
{
    return std::any_of (list.begin(), list.end(), [p] (const auto& item) { return item.param == p; });
}
} // namespace

TEST (PointerCache, EveryTableIsFilledAndTheGlideClassifiesAllParameters)
{
    auto p = makePrepared();
    // The knob and floating rows of the layout, without rvMode, come to 64 per slot: 15 * 64 =
    // 960. Two crossovers, nine band values, volume and 18 LFO values add 30, which makes 990.
    EXPECT_EQ (ProcessorTestSeam::glide (*p).getContinuous().size(), 990u);
    EXPECT_EQ (ProcessorTestSeam::glide (*p).getSwitches().size(), 80u);

    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 5; ++s)
            for (int k = 0; k < params::paramsPerSlot; ++k)
                ASSERT_NE (ProcessorTestSeam::slotRefs (*p)[b][s][k].raw, nullptr) << b << " " << s << " " << k;
    const auto& g = ProcessorTestSeam::globalRefs (*p);
    for (int b = 0; b < 3; ++b)
        for (const auto* ref : { &g.bandLevel[b], &g.bandMute[b], &g.bandSolo[b], &g.bandCompThresh[b],
                                 &g.bandCompMakeup[b], &g.bandCompOn[b], &g.bandCompSC[b] })
            EXPECT_NE (ref->raw, nullptr);
    for (const auto* ref : { &g.volume, &g.slopeLM, &g.slopeMH })
        EXPECT_NE (ref->raw, nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_NE (ProcessorTestSeam::lfoParams (*p).lfoUniParam[(size_t) i], nullptr);
    // Voices sit voice by voice between the head and the tail.
    const int dblGain = (int) (std::find_if (std::begin (params::slotVoiceRows), std::end (params::slotVoiceRows),
                                             [] (const auto& row) { return std::string_view (row.prefix) == "dblGain"; })
                               - std::begin (params::slotVoiceRows));
    // Comparing with the pointer looked up by id proves the index arithmetic: a non-null entry
    // alone could still belong to another voice or slot.
    EXPECT_EQ (ProcessorTestSeam::slotRefs (*p)[1][0][params::voiceRefIndex (2, dblGain)].raw, p->parameters().getRawParameterValue ("dblGain1_0v2"));
    EXPECT_EQ (ProcessorTestSeam::slotRefs (*p)[2][3][params::refIndex ("envMix")].raw, p->parameters().getRawParameterValue ("envMix2_3"));

    const auto& cont = ProcessorTestSeam::glide (*p).getContinuous();
    const auto& sw = ProcessorTestSeam::glide (*p).getSwitches();
    const auto raw = [&] (const char* id) { return p->parameters().getRawParameterValue (id); };
    EXPECT_TRUE (inList (sw, raw ("bandCompOn1")));
    // Not every parameter is in a list: the sidechain switch and, below, stuPattern are in
    // neither, while rvMode counts as a switch although its type is float.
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
    const auto* level = ProcessorTestSeam::globalRefs (*p).bandLevel[0].raw;
    // The level started at its default of 10 and heads for 2. One 64-sample render leaves it on
    // the way, which the rebuild below needs in order to have a glide to end.
    EXPECT_GT (ProcessorTestSeam::glide (*p).lookup (level), 2.0f);

    // Called twice on a processor that already holds a cache: if the lists were appended to and
    // not cleared, the counts below would grow.
    ProcessorTestSeam::cacheParamPointers (*p);
    ProcessorTestSeam::cacheParamPointers (*p);
    EXPECT_EQ (ProcessorTestSeam::glide (*p).getContinuous().size(), 990u);
    EXPECT_EQ (ProcessorTestSeam::glide (*p).getSwitches().size(), 80u);
    // Exact equality, because after the rebuild the lookup must give the target itself and not a
    // value close to it.
    EXPECT_EQ (ProcessorTestSeam::glide (*p).lookup (level), 2.0f);
}
