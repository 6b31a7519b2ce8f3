/*
 * Tests a single LFO box without an editor around it, on a real processor and editor model.
 * Changes enter through the box's own controls, through the host's parameter calls or through the
 * modulation model. The box takes over outside changes on its tick, so such checks wait with
 * pumpUntil. Its index is 4 counted from 0: its parameters end in 4, and assignments call it LFO
 * 5.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "editor/lfo/LfoModule.h"
#include "editor/EditorFixture.h"
#include "processor/ProcessorTestSeam.h"

namespace
{
// Records the change gestures and values a parameter reports to the host.
struct HostRecorder : juce::AudioProcessorParameter::Listener
{
    // Listens for its whole lifetime, so it has to go before the parameter it refers to.
    explicit HostRecorder (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~HostRecorder() override { param.removeListener (this); }

    // The value arrives scaled to 0 to 1. Values and gestures share one list, so their order can
    // be compared too.
    void parameterValueChanged (int, float value) override { events.add ("value " + juce::String (value, 2)); }
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }

    juce::AudioProcessorParameter& param;
    juce::StringArray events;
};

// Members are built in the order they stand: home first, as the theme takes its path from it, and
// the box last, as it is built from the others. Destruction runs the other way round.
struct LfoModuleTest : ::testing::Test
{
    LfoModuleTest()
    {
        box.setBounds (0, 0, 284, 92);
        box.setVisible (true);
    }

    void hostSets (const juce::String& id, float value)
    {
        auto* p = model.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // A settings file of its own: other test processes make their folders at the same time.
    editor_test::ScopedHome home;
    vantle::ui::Theme theme { home.folder.getChildFile ("family.settings") };
    MultibandFXProcessor processor;
    EditorModel model { processor };
    KnobContext knobs { model.parameters, model.modulation };
    LfoModule box { model.parameters, model.modulation, knobs, theme, 4 };
};

TEST_F (LfoModuleTest, PolarityIsWrittenInOneGestureAndFollowsTheHost)
{
    HostRecorder recorder (*model.parameters.getParameter ("lfoUni4"));
    ASSERT_TRUE (box.polaritySwitch.onChange);
    // Called as the switch itself would. The host must see one value between one begin and one
    // end, which makes it a single edit.
    box.polaritySwitch.onChange (true);
    EXPECT_EQ (recorder.events, juce::StringArray ({ "begin", "value 1.00", "end" }));
    EXPECT_EQ (model.parameters.rawValue ("lfoUni4"), 1.0f);

    // The host switches it back; the switch shows it at the box's next tick.
    hostSets ("lfoUni4", 0.0f);
    EXPECT_TRUE (editor_test::pumpUntil ([this] { return ! box.polaritySwitch.uni; }));
    hostSets ("lfoUni4", 1.0f);
    EXPECT_TRUE (editor_test::pumpUntil ([this] { return box.polaritySwitch.uni; }));
}

TEST_F (LfoModuleTest, RateTextFollowsSync)
{
    box.rateKnob.slider.setValue (1.0, juce::sendNotificationSync);
    EXPECT_EQ (box.rateKnob.format (1.0), "200 hz");
    hostSets ("lfoSync4", 1.0f);
    // The rate text depends on a sync state that the box picks up later, so the text is asked for
    // only once the button shows it.
    ASSERT_TRUE (editor_test::pumpUntil ([this] { return box.syncButton.getToggleState(); }));
    EXPECT_EQ (box.rateKnob.format (1.0), "1/32");
    EXPECT_EQ (box.rateKnob.format (0.0), "8 bars");
    // 0.5 is 8.5 on the scale of 0 to 17 and is named after shape 9.
    EXPECT_EQ (box.shapeKnob.format (0.5), "rise");
    EXPECT_EQ (box.depthKnob.format (-0.5), "-50");
}

TEST_F (LfoModuleTest, ClearReleasesOnlyThisLfo)
{
    model.modulation.toggleAssignment ("bandLevel0", 5);
    model.modulation.toggleAssignment ("volume", 5);
    model.modulation.toggleAssignment ("bandLevel1", 2);
    // This box's own rate knob, but driven by LFO 6. It must survive the clear, which goes by the
    // LFO that drives and not by the parameter driven.
    model.modulation.toggleAssignment ("lfoRate4", 6);
    ASSERT_EQ (ProcessorTestSeam::numMods (processor).load(), 4);

    box.clearButton.triggerClick();
    ASSERT_TRUE (editor_test::pumpUntil ([this] { return model.modulation.getAssignments().size() == 2; }));
    const std::map<juce::String, int> expected { { "bandLevel1", 2 }, { "lfoRate4", 6 } };
    EXPECT_EQ (model.modulation.getAssignments(), expected);
    EXPECT_EQ (ProcessorTestSeam::numMods (processor).load(), 2) << "the table is rebuilt";

    // Nothing of this LFO left: the table is rebuilt all the same and nothing else changes.
    ProcessorTestSeam::numMods (processor).store (0);
    box.clearButton.triggerClick();
    // With the count set to 0 by hand, only a rebuild can bring it back to 2; the assignments look
    // the same either way.
    ASSERT_TRUE (editor_test::pumpUntil ([this] { return ProcessorTestSeam::numMods (processor).load() == 2; }));
    EXPECT_EQ (model.modulation.getAssignments(), expected);
}

TEST_F (LfoModuleTest, PageSwitchColoursTheOtherPageByItsAttachments)
{
    // The box of LFO 4 (band 1's second) shows page 1; the other page holds LFO number 2.
    EXPECT_FALSE (box.pageSwitch.hasContent (0));
    // Bit n of the mask stands for LFO n, counted from 1. The first mask marks LFO 2 on the other
    // page, the second LFO 5, which is this box.
    box.setLfosInUse (1u << 2);
    EXPECT_TRUE (box.pageSwitch.hasContent (0));
    EXPECT_FALSE (box.pageSwitch.hasContent (1));
    box.setLfosInUse (1u << 5);
    EXPECT_FALSE (box.pageSwitch.hasContent (0));
    EXPECT_TRUE (box.pageSwitch.hasContent (1));
}
} // namespace
