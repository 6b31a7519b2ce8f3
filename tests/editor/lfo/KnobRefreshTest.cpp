/*
 * Checks how the knobs and LFO boxes of an open editor follow the model: tint, modulation
 * position, assign mode and visible page. Tests write LFO outputs straight into the processor's
 * published values, then either call refreshKnobs for a result at once or pump the loop until the
 * editor's own tick picks the change up.
 */
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "editor/EditorFixture.h"
#include "editor/Pal.h"
#include "editor/band_strip/BandChannel.h"
#include "processor/ProcessorTestSeam.h"

namespace
{
struct KnobRefreshTest : editor_test::EditorFixture
{
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
    }

    void setNormalised (const char* id, float v) { model().parameters.getParameter (id)->setValueNotifyingHost (v); }
    void publish (int lfoNumber, float value, float depth)
    {
        // LFO numbers start at 1, the arrays at 0: LFO 2 is written to index 1.
        ProcessorTestSeam::lfos (*processor).uiLfoValue[(size_t) lfoNumber - 1].store (value);
        ProcessorTestSeam::lfos (*processor).uiLfoDepth[(size_t) lfoNumber - 1].store (depth);
    }

    // Pixels of the knob's LFO colour on the modulation arc's radius, outside its ring.
    static int arcPixels (QuibKnob& knob)
    {
        const auto image = editor_test::snapshot (knob);
        const auto centre = knob.slider.getBounds().toFloat().getCentre();
        // Needs a knob with a tint of 1 or more, since tint 0 has no colour and would wrap the
        // index.
        const auto ink = Pal::accent[(size_t) knob.tint - 1];
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                // Measured from the middle of the pixel, hence the added 0.5.
                const float r = juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom (centre);
                if (r > 16.3f && r < 19.0f && editor_test::countNear (image, { x, y, 1, 1 }, ink, 60) > 0)
                    ++n;
            }
        return n;
    }

    BandChannel& strip (int b) { return *editor->bands[(size_t) b]; }
    // Walks the component tree and does not ask the knob context, so the result does not depend on
    // the context's own list.
    std::vector<QuibKnob*> allKnobs()
    {
        std::vector<QuibKnob*> knobs;
        // A std::function, because the lambda has to call itself by name.
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
            for (auto* child : c.getChildren())
            {
                if (auto* k = dynamic_cast<QuibKnob*> (child))
                    knobs.push_back (k);
                walk (*child);
            }
        };
        walk (*editor);
        return knobs;
    }
    std::vector<LfoModule*> boxes()
    {
        std::vector<LfoModule*> all;
        for (int b = 0; b < 3; ++b)
        {
            all.push_back (&strip (b).lfoA);
            all.push_back (&strip (b).lfoB);
        }
        return all;
    }

    // Returns a copy; the tests rely on changes made through it reaching the model the editor
    // shows.
    EditorModel model() { return editor->model; }
};

TEST_F (KnobRefreshTest, TintAndPositionClampAtBothEnds)
{
    // "bandCompThresh0" is linear (-60..0 dB): its knob position is the linear position.
    auto& knob = strip (0).threshKnob;
    model().modulation.toggleAssignment ("bandCompThresh0", 2);
    setNormalised ("bandCompThresh0", 0.9f);

    struct Case
    {
        float out, depth, pos;
    };
    // The position is value + out x depth / 2, clamped to 0..1. From 0.9, the first case gives 1.4
    // and so 1, the second and third give 0.4, and the last gives 1.15 and so 1.
    for (const auto& c : { Case { 1.0f, 1.0f, 1.0f }, Case { 1.0f, -1.0f, 0.4f }, Case { -1.0f, 1.0f, 0.4f }, Case { 0.5f, 1.0f, 1.0f } })
    {
        publish (2, c.out, c.depth);
        editor->refreshKnobs();
        EXPECT_EQ (knob.tint, 2);
        EXPECT_NEAR (knob.modPos, c.pos, 1.0e-3f) << c.out << " " << c.depth;
    }
    setNormalised ("bandCompThresh0", 0.1f);
    publish (2, 1.0f, -1.0f);
    editor->refreshKnobs();
    EXPECT_NEAR (knob.modPos, 0.0f, 1.0e-3f) << "-0.4 clamps to 0";

    // Detached: no tint, and the position stays as it was.
    publish (2, 0.0f, 1.0f);
    // The same call that attached now detaches. With the output at 0 an attached knob would move
    // to 0.1, so a position still at 0 shows that it was left alone.
    model().modulation.toggleAssignment ("bandCompThresh0", 2);
    editor->refreshKnobs();
    EXPECT_EQ (knob.tint, 0);
    EXPECT_NEAR (knob.modPos, 0.0f, 1.0e-3f);
}

TEST_F (KnobRefreshTest, SkewedVolumeArcEndsAtTheLevelThatPlays)
{
    // "volume" (-36..+6 dB, skew 1.6) at -15 dB with an LFO at output 0.5 and depth 1 plays
    // -4.5 dB (x = 0.5 + 0.25 = 0.75 across the range); that level's knob position is
    // ((-4.5 + 36) / 42) ^ 1.6.
    auto& volume = *model().parameters.getParameter ("volume");
    volume.setValueNotifyingHost (volume.convertTo0to1 (-15.0f));
    model().modulation.toggleAssignment ("volume", 4);
    publish (4, 0.5f, 1.0f);
    editor->refreshKnobs();
    EXPECT_EQ (editor->levelKnob.tint, 4);
    // The LFO's shift is added across the dB range, before the skew. Added to the knob position
    // instead, it would give 0.5 ^ 1.6 + 0.25, about 0.58, where 0.75 ^ 1.6 is about 0.63.
    EXPECT_NEAR (editor->levelKnob.modPos, (float) std::pow (31.5 / 42.0, 1.6), 1.0e-3f);
}

TEST_F (KnobRefreshTest, RoutesBeyondThePlayedOnesKeepTintButDrawNoArc)
{
    // 128 attachments whose IDs sort before "volume" fill the table; "volume" comes after them.
    std::map<juce::String, int> map;
    for (auto* p : processor->getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            if (withId->getParameterID() < juce::String ("volume"))
                map[withId->getParameterID()] = 1;
    // The test means nothing unless there are enough parameters to fill the table.
    ASSERT_GE (map.size(), 128u);
    while (map.size() > 128)
        map.erase (std::prev (map.end()));
    // The map is sorted by ID, so this becomes entry 129, just past the routes that play.
    map["volume"] = 3;
    model().modulation.setAssignments (map);

    auto& volume = *model().parameters.getParameter ("volume");
    volume.setValueNotifyingHost (volume.convertTo0to1 (-15.0f));
    // Full output and depth would swing the arc from the middle to the top of the range, so a
    // missing arc can only come from the route's place in the map.
    publish (3, 1.0f, 1.0f);
    editor->refreshKnobs();
    auto& knob = editor->levelKnob;
    EXPECT_EQ (knob.tint, 3);
    EXPECT_NEAR (knob.modPos, (float) knob.slider.valueToProportionOfLength (knob.slider.getValue()), 2.0e-3f)
        << "an arc of no length";
    EXPECT_EQ (arcPixels (knob), 0);

    // The same knob within the played routes draws its arc.
    map.erase (map.begin());
    // With one earlier entry gone, "volume" is number 128 and the last route that plays.
    model().modulation.setAssignments (map);
    editor->refreshKnobs();
    EXPECT_GT (arcPixels (knob), 20);
}

// The mode reaches boxes and knobs when it changes, not at the next refresh tick.
TEST_F (KnobRefreshTest, AssignModeLightsOnlyTheChosenBox)
{
    editor->assignMode.set (5);
    // getLfo counts from 0, so mode 5 belongs to the box that returns 4.
    for (auto* box : boxes())
        EXPECT_EQ (box->assignButton.getToggleState(), box->getLfo() == 4) << box->getLfo();
    for (auto* knob : allKnobs())
    {
        EXPECT_TRUE (knob->assignMode) << knob->name;
        // The mode alone gives no colour; nothing is attached here.
        EXPECT_EQ (knob->tint, 0) << knob->name;
    }

    editor->assignMode.set (0);
    for (auto* box : boxes())
        EXPECT_FALSE (box->assignButton.getToggleState());
    for (auto* knob : allKnobs())
        EXPECT_FALSE (knob->assignMode) << knob->name;
}

TEST_F (KnobRefreshTest, PageSetByARestoreShowsTheOtherBoxOnTheNextTick)
{
    ASSERT_TRUE (strip (1).lfoA.isVisible());
    const float untouched = strip (0).lfoB.pageSwitch.pos;
    // Set in the model and not through a box, so only the editor's tick can notice it.
    model().modulation.setLfoPage (1, 1);
    ASSERT_TRUE (editor_test::pumpUntil ([this] { return strip (1).lfoB.isVisible(); }));
    EXPECT_FALSE (strip (1).lfoA.isVisible());
    // The wait ends as soon as the box is visible, while its switch is still on the way to 1.
    EXPECT_LT (strip (1).lfoB.pageSwitch.pos, 1.0f) << "the shown box's switch starts from page a";
    EXPECT_EQ (strip (0).lfoB.pageSwitch.pos, untouched) << "boxes that stay hidden are left alone";
    EXPECT_TRUE (strip (0).lfoA.isVisible());
    EXPECT_TRUE (strip (2).lfoA.isVisible());
}

TEST_F (KnobRefreshTest, AttachmentMadeElsewhereTintsOnTheNextTick)
{
    model().modulation.toggleAssignment ("bandLevel2", 6);
    EXPECT_TRUE (editor_test::pumpUntil ([this] { return strip (2).levelKnob.tint == 6; }));
}

TEST_F (KnobRefreshTest, RestoresOnAnotherThreadLeaveNoStaleTint)
{
    model().modulation.toggleAssignment ("bandLevel0", 1);
    const auto withLevel = model().state.getStateDocument();
    // Detached again before the second document is taken, so each document holds one attachment
    // that the other lacks. Each restore then has to clear one tint as well as set one.
    model().modulation.toggleAssignment ("bandLevel0", 1);
    model().modulation.toggleAssignment ("bandCompMakeup1", 4);
    const auto withMakeup = model().state.getStateDocument();

    std::atomic<bool> finished { false };
    std::thread host ([&] {
        // Even rounds restore the makeup document and odd rounds the level one, so the last round,
        // 299, leaves the level attachment.
        for (int i = 0; i < 300; ++i)
            model().state.restoreState (i % 2 == 0 ? withMakeup : withLevel);
        finished = true;
    });
    // Keeps the editor ticking while the other thread restores, so that the two overlap; going
    // straight to join would block the message thread.
    while (! finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    host.join();

    // The last restore was the one with the level attachment.
    EXPECT_TRUE (editor_test::pumpUntil ([this] { return strip (0).levelKnob.tint == 1 && strip (1).makeupKnob.tint == 0; }));
}
} // namespace
