#include "editor/EditorFixture.h"

#include "editor/band_strip/BandChannel.h"
#include "editor/knob/KnobContext.h"
#include "editor/lfo/LfoModule.h"

using namespace editor_test;

namespace
{
constexpr juce::Point<float> knobBody { 24.0f, 28.0f };

bool takesSliderClicks (QuibKnob& k)
{
    bool self = false, children = false;
    k.slider.getInterceptsMouseClicks (self, children);
    return self;
}
} // namespace

// Knobs and LFO boxes with a context of their own, no editor around them: all they use comes
// through their constructors.
class KnobContextTest : public ::testing::Test
{
protected:
    ScopedHome home;
    vantle::ui::Theme theme { home.folder.getChildFile ("family.settings") };
    MultibandFXProcessor processor;
    EditorModel model { processor };
    KnobContext context { model.parameters, model.modulation };
};

TEST_F (KnobContextTest, AStandAloneKnobFollowsTheAssignModeAndTogglesItsAttachment)
{
    int refreshes = 0;
    context.refresh = [&] { ++refreshes; };
    QuibKnob knob (context, "level");
    knob.setBounds (0, 0, 48, 57);
    knob.paramId = "volume";
    EXPECT_FALSE (knob.assignMode);
    EXPECT_TRUE (takesSliderClicks (knob));

    context.assignMode.set (4);
    EXPECT_TRUE (knob.assignMode) << "at once, with no refresh";
    EXPECT_FALSE (takesSliderClicks (knob));
    EXPECT_EQ (refreshes, 0);

    Mouse::click (knob, {}, knobBody);
    EXPECT_EQ (processor.modulation().getAssignments(), (std::map<juce::String, int> { { "volume", 4 } }));
    EXPECT_EQ (refreshes, 1) << "an assign click asks for the refresh";
    Mouse::click (knob, {}, knobBody);
    EXPECT_TRUE (processor.modulation().getAssignments().empty());

    context.assignMode.set (0);
    EXPECT_FALSE (knob.assignMode);
    EXPECT_TRUE (takesSliderClicks (knob));
    Mouse::click (knob, {}, knobBody);
    EXPECT_TRUE (processor.modulation().getAssignments().empty());
    EXPECT_EQ (refreshes, 2);

    // The glide's gesture parameter comes from the context too.
    ASSERT_TRUE (knob.motion.gestureParameter);
    EXPECT_EQ (knob.motion.gestureParameter(), processor.parameters().getParameter ("volume"));
}

TEST_F (KnobContextTest, AKnobMadeDuringAssignModeStartsInIt)
{
    context.assignMode.set (2);
    QuibKnob knob (context, "late");
    EXPECT_TRUE (knob.assignMode);

    // Without a context a knob has no LFO side at all.
    QuibKnob loose ("loose");
    loose.paramId = "volume";
    loose.setBounds (0, 0, 48, 57);
    EXPECT_FALSE (loose.assignMode);
    Mouse::click (loose, {}, knobBody);
    EXPECT_TRUE (processor.modulation().getAssignments().empty());
    EXPECT_EQ (loose.motion.gestureParameter(), nullptr);
}

TEST_F (KnobContextTest, TheListHoldsTheLiveKnobsInTheOrderMade)
{
    auto first = std::make_unique<QuibKnob> (context, "a");
    {
        QuibKnob second (context, "b");
        EXPECT_EQ (context.knobs(), (std::vector<QuibKnob*> { first.get(), &second }));
    }
    EXPECT_EQ (context.knobs(), (std::vector<QuibKnob*> { first.get() }));
    first.reset();
    EXPECT_TRUE (context.knobs().empty());
}

TEST_F (KnobContextTest, AnLfoBoxSetsAndShowsTheModeWithoutAnEditor)
{
    int refreshes = 0;
    context.refresh = [&] { ++refreshes; };
    LfoModule box { model.parameters, model.modulation, context, theme, 1 };
    QuibKnob other (context, "other");

    box.assignButton.triggerClick();
    pumpUntil ([&] { return context.assignMode.get() == 2; }, 10000);
    EXPECT_EQ (context.assignMode.get(), 2);
    EXPECT_TRUE (box.assignButton.getToggleState());
    EXPECT_TRUE (other.assignMode) << "every knob of the context hears it";
    EXPECT_TRUE (box.rateKnob.assignMode);

    context.assignMode.set (5);
    EXPECT_FALSE (box.assignButton.getToggleState()) << "the button follows a mode set elsewhere";

    // Showing the box's other page takes away only the mode of the LFO that goes out of sight.
    context.assignMode.set (2);
    box.pageSwitch.onPick (1);
    EXPECT_EQ (context.assignMode.get(), 0);
    EXPECT_EQ (model.modulation.lfoPage (1), 1);
    EXPECT_EQ (refreshes, 1) << "the page change asks for the refresh";
    EXPECT_FALSE (other.assignMode);
}

// Two editors in one process, as a host shows two instances: each keeps its own knobs and mode.
class TwoEditorsTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
        secondProcessor = std::make_unique<MultibandFXProcessor>();
        secondProcessor->prepareToPlay (48000.0, 512);
        second.reset (dynamic_cast<MultibandFXEditor*> (secondProcessor->createEditor()));
        ASSERT_NE (second, nullptr);
    }

    void TearDown() override
    {
        second.reset();
        pump (20);
        secondProcessor.reset();
        EditorFixture::TearDown();
    }

    static bool allInside (MultibandFXEditor& ed)
    {
        for (auto* knob : ed.knobContext.knobs())
            if (! ed.isParentOf (knob))
                return false;
        return true;
    }

    std::unique_ptr<MultibandFXProcessor> secondProcessor;
    std::unique_ptr<MultibandFXEditor> second;
};

TEST_F (TwoEditorsTest, KeepSeparateKnobListsAndAssignModes)
{
    auto& first = *editor;
    // The level knob, three per strip and three per LFO box: 1 + 3 x (3 + 2 x 3).
    EXPECT_EQ (first.knobContext.knobs().size(), 28u);
    EXPECT_EQ (second->knobContext.knobs().size(), 28u);
    EXPECT_TRUE (allInside (first));
    EXPECT_TRUE (allInside (*second));

    first.assignMode.set (3);
    EXPECT_TRUE (first.levelKnob.assignMode);
    EXPECT_FALSE (second->levelKnob.assignMode);
    EXPECT_EQ (second->assignMode.get(), 0);
    EXPECT_FALSE (second->bands[2]->lfoA.assignButton.getToggleState());
    EXPECT_TRUE (first.bands[2]->lfoA.assignButton.getToggleState());

    // An assign click in the first editor changes only the first processor.
    Mouse::click (first.levelKnob, {}, knobBody);
    EXPECT_EQ (processor->modulation().getAssignments().count ("volume"), 1u);
    EXPECT_TRUE (secondProcessor->modulation().getAssignments().empty());

    // The first editor closes; the second keeps refreshing over its own knobs only.
    editor.reset();
    pump (20);
    second->refreshKnobs();
    EXPECT_EQ (second->knobContext.knobs().size(), 28u);
    EXPECT_TRUE (allInside (*second));
}
