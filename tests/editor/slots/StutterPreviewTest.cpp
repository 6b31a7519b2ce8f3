/*
 * Checks the stutter preview without opening a window: panels for band 2, slot 1 are built in
 * memory and asked for their steps or drawn into an image. The steps come from the pattern
 * parameter for the fixed patterns, and from the left channel's mask in the processor's effect for
 * the random one. Parameter ids and processor indices both have to name that same slot.
 */
#include "SlotTestSupport.h"

#include "editor/slots/FxModule.h"
#include "processor/ProcessorTestSeam.h"

using namespace slot_test;

namespace
{
class StutterPreviewTest : public SlotTest
{
protected:
    std::unique_ptr<FxModule> panel()
    {
        auto m = std::make_unique<FxModule> (model.parameters, model.slotEditing, knobs, 2, 1, fxStutter);
        m->setBounds (0, 0, 284, 92);
        return m;
    }
};
} // namespace

TEST_F (StutterPreviewTest, FixedPatternsShowTheirSteps)
{
    // Step 0 is the leftmost character. The knob counts from 1 and the table from 0, so pattern 3
    // is rows[2], 01010101.
    const char* rows[15] = { "11001100", "10101010", "01010101", "11110000", "00001111", "11011010", "10000000", "10100101",
                             "11101110", "10010010", "10110101", "11010110", "10101100", "01101011", "11001001" };
    for (int pattern = 1; pattern <= 15; ++pattern)
    {
        set (id ("stuPattern", 2, 1), (float) pattern);
        auto m = panel();
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ (m->previewStepPlays (k), rows[pattern - 1][k] == '1') << "pattern " << pattern << " step " << k;
    }
}

TEST_F (StutterPreviewTest, BarsAreDrawnInRingAndLine)
{
    set (id ("stuPattern", 2, 1), 3.0f);   // 0 1 0 1 0 1 0 1
    auto m = panel();
    const auto image = m->createComponentSnapshot (m->getLocalBounds(), true, 1.0f);
    for (int k = 0; k < 8; ++k)
    {
        // At scale 1 pixels match panel coordinates. Bars sit 6 px apart: step 0 at y 36, step 7
        // at y 78.
        const auto c = image.getPixelAt (168, 36 + 6 * k);
        const auto expected = (k % 2 == 1) ? Pal::ring : Pal::line;
        EXPECT_EQ (c.getAlpha(), expected.getAlpha()) << k;
        EXPECT_NEAR (c.getRed(), expected.getRed(), 2) << k;
        EXPECT_NEAR (c.getGreen(), expected.getGreen(), 2) << k;
        EXPECT_NEAR (c.getBlue(), expected.getBlue(), 2) << k;
    }
    // Between bars and beside them nothing is drawn.
    EXPECT_EQ (image.getPixelAt (168, 39).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (158, 36).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (177, 36).getAlpha(), 0);
}

TEST_F (StutterPreviewTest, RandomPatternFollowsTheMask)
{
    set (id ("stuPattern", 2, 1), 16.0f);
    auto m = panel();
    EXPECT_EQ (m->previewPattern(), 15);
    EXPECT_TRUE (m->isTimerRunning());
    EXPECT_EQ (m->getTimerInterval(), 50);

    auto& mask = ProcessorTestSeam::bands (processor)[2].slots[1].effect<StutterEffect>().stutterL.randomMask;
    // Bit k is step k, lowest first: 0xb1 is 10110001, so steps 0, 4, 5 and 7 play.
    for (std::uint8_t value : { std::uint8_t (0xb1), std::uint8_t (0x00), std::uint8_t (0xff), std::uint8_t (0x46) })
    {
        mask.store (value);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ (m->previewStepPlays (k), ((value >> k) & 1) != 0) << int (value) << " step " << k;
    }
    // The right channel's mask is not the one shown.
    ProcessorTestSeam::bands (processor)[2].slots[1].effect<StutterEffect>().stutterR.randomMask.store (0x00);
    mask.store (0xff);
    EXPECT_TRUE (m->previewStepPlays (3));
}

TEST_F (StutterPreviewTest, PatternKnobMovesThePreviewAtOnce)
{
    auto m = panel();
    EXPECT_EQ (m->previewPattern(), 0);
    // A synchronous notification runs the listeners before setValue returns, so no pumping is
    // needed. Knob value 4 is index 3, 11110000: step 0 plays, step 4 rests.
    m->knob2.slider.setValue (4.0, juce::sendNotificationSync);
    EXPECT_EQ (m->previewPattern(), 3);
    EXPECT_EQ (m->previewStepPlays (0), true);
    EXPECT_EQ (m->previewStepPlays (4), false);
}
