/*
 * Drives three band strips that share one processor and model, and checks how their buttons and
 * knobs keep in step with the parameters. Clicks go through JUCE's asynchronous click path, and
 * host changes may reach a button by a posted message, so the tests pump the message queue before
 * they look. Solo follows the host by itself, whereas mute waits for a click or a refresh. The
 * later tests pin the layout, texts, parameter ids and stored LFO page.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "editor/band_strip/BandChannel.h"
#include "editor/EditorFixture.h"

namespace
{
// Three strips on one processor, as the editor holds them, without the editor around them.
struct BandChannelTest : ::testing::Test
{
    BandChannelTest()
    {
        for (int b = 0; b < 3; ++b)
        {
            strips[(size_t) b] = std::make_unique<BandChannel> (model.parameters, model.slotEditing, model.modulation, knobs, theme, b, names[b]);
            // 553 is the exact height of the contents: the slots start at 185 and four of them at
            // 92 each end at 553.
            strips[(size_t) b]->setBounds (0, 0, 284, 553);
        }
    }

    // The modifiers are a static of JUCE shared by the whole process, so a ctrl left set would
    // reach the tests that follow.
    ~BandChannelTest() override { juce::ModifierKeys::currentModifiers = {}; }

    // A click as the button's own click path delivers it, with the modifier keys of the moment.
    static void click (juce::Button& button, bool ctrl = false)
    {
        // commandModifier is cmd on macOS and ctrl elsewhere, so one flag serves each platform.
        juce::ModifierKeys::currentModifiers = ctrl ? juce::ModifierKeys (juce::ModifierKeys::commandModifier) : juce::ModifierKeys();
        // triggerClick only posts the click. The modifiers have to stay set until settle() has run
        // it, or the handler would see a plain click.
        button.triggerClick();
        settle();
        juce::ModifierKeys::currentModifiers = {};
    }

    // Every message posted so far has run.
    static void settle()
    {
        bool done = false;
        // The callback joins the queue behind what is already posted, so once it has run, the
        // earlier messages have run too. A message posted by one of those may still be waiting.
        juce::MessageManager::callAsync ([&done] { done = true; });
        ASSERT_TRUE (editor_test::pumpUntil ([&done] { return done; }));
    }

    float raw (const juce::String& id) { return model.parameters.rawValue (id); }
    void hostSets (const juce::String& id, float value)
    {
        // The id must exist, as the pointer is used unchecked. Hosts speak in normalised values,
        // so the plain value is converted first.
        auto* p = model.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    BandChannel& strip (int b) { return *strips[(size_t) b]; }

    static constexpr const char* names[] = { "lows", "mids", "highs" };
    // A settings file of its own: other test processes make their folders at the same time.
    editor_test::ScopedHome home;
    // Declaration order matters from here on: the theme's file lies in home's folder, the model
    // needs the processor, and the knob context needs the model.
    vantle::ui::Theme theme { home.folder.getChildFile ("family.settings") };
    MultibandFXProcessor processor;
    EditorModel model { processor };
    KnobContext knobs { model.parameters, model.modulation };
    // Last, so that the strips are destroyed before the objects they were handed.
    std::array<std::unique_ptr<BandChannel>, 3> strips;
};

struct Click
{
    int band;
    bool ctrl;
};

// Clicks run in order from a state with no band soloed; soloed is the expected end state by band.
struct SoloSequence
{
    const char* what;
    std::vector<Click> clicks;
    std::array<bool, 3> soloed;
};

TEST_F (BandChannelTest, SoloClicksEndInTheTablesStates)
{
    // A plain click on a soloed band clears every solo, and on an unsoloed band it leaves that one
    // alone soloed. A ctrl click only ever adds. Traced for plain 0, ctrl 2, plain 0: band 0
    // alone, then bands 0 and 2, then none.
    const SoloSequence cases[] = {
        { "plain on an unsoloed band", { { 1, false } }, { false, true, false } },
        { "plain on a soloed band", { { 1, false }, { 1, false } }, { false, false, false } },
        { "ctrl on an unsoloed band", { { 2, true } }, { false, false, true } },
        { "ctrl on a soloed band stays soloed", { { 2, true }, { 2, true } }, { false, false, true } },
        { "plain, plain on two bands: only the second", { { 0, false }, { 2, false } }, { false, false, true } },
        { "plain, ctrl on two bands: both", { { 0, false }, { 2, true } }, { true, false, true } },
        { "plain on one of two soloed clears all", { { 0, false }, { 2, true }, { 0, false } }, { false, false, false } },
        { "ctrl joins, plain on an unsoloed third soloes it alone", { { 0, true }, { 1, true }, { 2, false } }, { false, false, true } },
        { "ctrl on a soloed band among two keeps both", { { 0, true }, { 1, true }, { 1, true } }, { true, true, false } },
    };

    for (const auto& c : cases)
    {
        // The cases share one processor, so each starts by clearing the solos the last one left.
        // Settling lets late button updates finish before the first click.
        for (int b = 0; b < 3; ++b)
            hostSets ("bandSolo" + juce::String (b), 0.0f);
        settle();

        for (const auto& k : c.clicks)
            click (strip (k.band).soloButton, k.ctrl);

        for (int b = 0; b < 3; ++b)
        {
            EXPECT_EQ (raw ("bandSolo" + juce::String (b)) > 0.5f, c.soloed[(size_t) b]) << c.what << ", band " << b;
            // The buttons of bands that were not clicked must follow as well, since one click can
            // change the parameters of all three.
            EXPECT_EQ (strip (b).soloButton.getToggleState(), c.soloed[(size_t) b]) << c.what << ", button of band " << b;
        }
    }
}

TEST_F (BandChannelTest, SoloSetByTheHostIsNotTakenForAClick)
{
    // On the message thread the attachment echoes at once, from another thread a little later:
    // either way the button follows and the parameter keeps the host's value.
    hostSets ("bandSolo1", 1.0f);
    settle();
    EXPECT_GT (raw ("bandSolo1"), 0.5f);
    EXPECT_TRUE (strip (1).soloButton.getToggleState());

    // From another thread the parameter changes at once but the button's update has to be posted
    // to the message thread. Hence the wait for the button after the join; an echo wrongly handled
    // as a plain click would clear band 1's solo.
    std::thread host ([this] { hostSets ("bandSolo2", 1.0f); });
    host.join();
    ASSERT_TRUE (editor_test::pumpUntil ([this] { return strip (2).soloButton.getToggleState(); }));
    settle();
    EXPECT_GT (raw ("bandSolo1"), 0.5f);
    EXPECT_GT (raw ("bandSolo2"), 0.5f);

    // And the next real click still works from the values as they are.
    click (strip (0).soloButton);
    // Bands 1 and 2 were soloed by the host and band 0 was not, so a plain click on it must leave
    // it soloed alone.
    EXPECT_EQ (raw ("bandSolo0") > 0.5f, true);
    EXPECT_EQ (raw ("bandSolo1") > 0.5f, false);
    EXPECT_EQ (raw ("bandSolo2") > 0.5f, false);
}

// The strip's own buttons write outside an attachment: the host still sees each click as one
// edit, so an automation pass in touch or latch mode records it.
TEST_F (BandChannelTest, EachButtonClickReachesTheHostAsOneGesture)
{
    auto& s = strip (1);
    const std::pair<juce::Button*, const char*> buttons[] = {
        { &s.compButton, "bandCompOn1" }, { &s.scButton, "bandCompSC1" }, { &s.muteButton, "bandMute1" }, { &s.soloButton, "bandSolo1" }
    };
    for (const auto& [button, id] : buttons)
    {
        // A fresh recorder for each button, so the counts start at zero. Begin and end must come
        // exactly once, while the value may be reported more than once inside them.
        editor_test::ParameterRecorder recorder (*model.parameters.getParameter (id));
        click (*button);
        EXPECT_GT (raw (id), 0.5f) << id;
        EXPECT_EQ (recorder.begins.load(), 1) << id;
        EXPECT_EQ (recorder.ends.load(), 1) << id;
        EXPECT_GE (recorder.values.load(), 1) << id;
    }
}

// The click negates the parameter and then shows the result on the button. Here the host has muted
// while the button still looks off: flipping the button instead would turn it on and write 1
// again, leaving the band muted after the click.
TEST_F (BandChannelTest, MuteFlipsTheParameterNotTheButton)
{
    auto& s = strip (0);
    hostSets ("bandMute0", 1.0f);
    settle();
    EXPECT_FALSE (s.muteButton.getToggleState()) << "host changes show only at the next sync";

    click (s.muteButton);
    EXPECT_LT (raw ("bandMute0"), 0.5f) << "one click unmutes what the host muted";
    EXPECT_FALSE (s.muteButton.getToggleState());

    click (s.muteButton);
    EXPECT_GT (raw ("bandMute0"), 0.5f);
    EXPECT_TRUE (s.muteButton.getToggleState());
}

TEST_F (BandChannelTest, CompressorAndSidechainWriteOneAndZero)
{
    auto& s = strip (1);
    const std::pair<juce::Button*, const char*> buttons[] = { { &s.compButton, "bandCompOn1" }, { &s.scButton, "bandCompSC1" } };
    for (const auto& [button, id] : buttons)
    {
        click (*button);
        // Compared exactly, unlike the 0.5 threshold elsewhere: the buttons have to write the ends
        // of the range.
        EXPECT_EQ (raw (id), 1.0f) << id;
        EXPECT_TRUE (button->getToggleState()) << id;
        click (*button);
        EXPECT_EQ (raw (id), 0.0f) << id;
        EXPECT_FALSE (button->getToggleState()) << id;
    }
}

TEST_F (BandChannelTest, RefreshAllSlotsShowsEveryButtonsParameter)
{
    auto& s = strip (2);
    hostSets ("bandMute2", 1.0f);
    hostSets ("bandCompOn2", 1.0f);
    hostSets ("bandCompSC2", 1.0f);
    hostSets ("bandSolo2", 1.0f);
    settle();
    // Mute does not follow the host by itself, so this call is what brings it up to date. The
    // second round with zeros shows that a refresh also switches buttons off.
    s.refreshAllSlots();
    EXPECT_TRUE (s.muteButton.getToggleState());
    EXPECT_TRUE (s.compButton.getToggleState());
    EXPECT_TRUE (s.scButton.getToggleState());
    EXPECT_TRUE (s.soloButton.getToggleState());

    for (const char* id : { "bandMute2", "bandCompOn2", "bandCompSC2", "bandSolo2" })
        hostSets (id, 0.0f);
    settle();
    s.refreshAllSlots();
    EXPECT_FALSE (s.muteButton.getToggleState());
    EXPECT_FALSE (s.compButton.getToggleState());
    EXPECT_FALSE (s.scButton.getToggleState());
    EXPECT_FALSE (s.soloButton.getToggleState());
}

TEST_F (BandChannelTest, LayoutAtTheEditorsWidth)
{
    auto& s = strip (0);
    // Bounds are relative to each child's parent, so the entries inside lfoA count from the box's
    // own corner. Both LFO boxes share one place because one shows at a time. The right edge keeps
    // a margin of 8: solo ends at 232 + 44 = 276 of 284.
    const std::pair<juce::Component*, juce::Rectangle<int>> cases[] = {
        { &s.muteButton, { 184, 9, 44, 14 } },  { &s.soloButton, { 232, 9, 44, 14 } },
        { &s.levelKnob, { 8, 28, 48, 57 } },    { &s.threshKnob, { 64, 28, 48, 57 } },
        { &s.makeupKnob, { 112, 28, 48, 57 } }, { &s.compButton, { 208, 41, 68, 14 } },
        { &s.scButton, { 208, 59, 68, 14 } },   { &s.lfoA, { 0, 93, 284, 92 } },
        { &s.lfoB, { 0, 93, 284, 92 } },
        { &s.lfoA.pageSwitch, { 28, 9, 32, 14 } },     { &s.lfoA.polaritySwitch, { 134, 9, 36, 14 } },
        { &s.lfoA.syncButton, { 174, 9, 30, 14 } },    { &s.lfoA.assignButton, { 208, 9, 34, 14 } },
        { &s.lfoA.clearButton, { 246, 9, 30, 14 } },   { &s.lfoA.shapeKnob, { 8, 28, 48, 57 } },
        { &s.lfoA.rateKnob, { 56, 28, 48, 57 } },      { &s.lfoA.depthKnob, { 104, 28, 48, 57 } },
    };
    for (const auto& [child, bounds] : cases)
        EXPECT_EQ (child->getBounds(), bounds) << child->getName() << " " << child->getBounds().toString();

    EXPECT_EQ (s.lfoA.previewArea(), juce::Rectangle<int> (168, 35, 108, 44));

    for (int k = 0; k < 4; ++k)
    {
        ASSERT_NE (s.slots[(size_t) k], nullptr) << k;
        EXPECT_EQ (s.slots[(size_t) k]->getBounds(), juce::Rectangle<int> (0, 185 + 92 * k, 284, 92)) << k;
        EXPECT_EQ (s.slots[(size_t) k]->getParentComponent(), &s);
    }
    // The array has room for more slots than a strip builds, so code that walks it has to expect
    // null entries.
    EXPECT_EQ (s.slots[4], nullptr);
}

TEST_F (BandChannelTest, TooltipsAndNames)
{
    auto& s = strip (1);
    EXPECT_EQ (s.name, "mids");

    // Held by their common tooltip base, so knobs, their inner sliders and buttons fit in one
    // table. A knob and its slider are listed apart because each carries its own copy of the tip.
    const std::pair<juce::SettableTooltipClient*, const char*> cases[] = {
        { &s.levelKnob, "level of this band" },
        { &s.levelKnob.slider, "level of this band" },
        { &s.threshKnob, "level where the band compressor starts working" },
        { &s.threshKnob.slider, "level where the band compressor starts working" },
        { &s.makeupKnob, "gain added after the band compressor" },
        { &s.makeupKnob.slider, "gain added after the band compressor" },
        { &s.muteButton, "mute this band" },
       #if JUCE_MAC
        { &s.soloButton, "solo this band. cmd-click to solo more than one" },
       #else
        { &s.soloButton, "solo this band. ctrl-click to solo more than one" },
       #endif
        { &s.compButton, "band compressor on or off" },
        { &s.scButton, "the compressor listens to the sidechain input instead of this band" },
        { &s.lfoA.pageSwitch, "this box holds two lfos. pick which one it shows" },
        { &s.lfoA.polaritySwitch, "uni: the lfo pushes one way from where the knob sits (depth left of 0 pushes down). bi: it swings both ways around the knob" },
        { &s.lfoA.shapeKnob, "morphs through the wave shapes, from sine to noise" },
        { &s.lfoA.shapeKnob.slider, "morphs through the wave shapes, from sine to noise" },
        { &s.lfoB.rateKnob, "speed of the lfo. note lengths when sync is on" },
        { &s.lfoB.rateKnob.slider, "speed of the lfo. note lengths when sync is on" },
        { &s.lfoB.depthKnob, "how far the lfo moves its knobs. below zero turns it upside down" },
        { &s.lfoB.depthKnob.slider, "how far the lfo moves its knobs. below zero turns it upside down" },
        { &s.lfoB.syncButton, "follow the session tempo" },
        { &s.lfoB.assignButton, "then click any knob in the plugin to have this lfo move it. click a knob again to release it, and assign again when done" },
        { &s.lfoB.clearButton, "release every knob from this lfo" },
    };
    for (const auto& [client, tip] : cases)
        EXPECT_EQ (client->getTooltip(), tip);

    const std::pair<juce::Button*, const char*> buttons[] = {
        { &s.muteButton, "mute" }, { &s.soloButton, "solo" }, { &s.compButton, "compressor" }, { &s.scButton, "sidechain" },
        { &s.lfoA.syncButton, "sync" }, { &s.lfoA.assignButton, "assign" }, { &s.lfoA.clearButton, "clear" },
    };
    for (const auto& [button, text] : buttons)
        EXPECT_EQ (button->getButtonText(), text);
}

TEST_F (BandChannelTest, KnobsAndBoxesCarryTheirBandsParameters)
{
    auto& s = strip (2);
    EXPECT_EQ (s.levelKnob.paramId, "bandLevel2");
    EXPECT_EQ (s.threshKnob.paramId, "bandCompThresh2");
    EXPECT_EQ (s.makeupKnob.paramId, "bandCompMakeup2");
    EXPECT_EQ (s.lfoA.getLfo(), 2);
    // The second box holds the LFO three further on than the first: band 2 has 2 and 5. The ids of
    // its knobs carry that LFO number, not the band's.
    EXPECT_EQ (s.lfoB.getLfo(), 5);
    EXPECT_EQ (s.lfoB.shapeKnob.paramId, "lfoShape5");
    EXPECT_EQ (s.lfoB.rateKnob.paramId, "lfoRate5");
    EXPECT_EQ (s.lfoB.depthKnob.paramId, "lfoDepth5");

    // The knobs move their parameters through their attachments.
    s.threshKnob.slider.setValue (-23.7, juce::sendNotificationSync);
    EXPECT_NEAR (raw ("bandCompThresh2"), -23.7f, 1.0e-3f);
    // Decimals are cut off towards zero for display: -23.7 shows -23, where rounding or flooring
    // would give -24, and 6.9 shows +6. The parameter itself keeps -23.7.
    EXPECT_EQ (s.threshKnob.format (-23.7), "-23dB");
    EXPECT_EQ (s.makeupKnob.format (6.9), "+6dB");
}

TEST_F (BandChannelTest, OpensOnTheStoredPage)
{
    model.modulation.setLfoPage (1, 1);
    // The page is taken up on construction, so a new strip for band 1 is built after the change.
    // Band 0's strip still shows its first box, as the page is stored per band.
    BandChannel mids (model.parameters, model.slotEditing, model.modulation, knobs, theme, 1, "mids");
    EXPECT_FALSE (mids.lfoA.isVisible());
    EXPECT_TRUE (mids.lfoB.isVisible());
    EXPECT_EQ (mids.lfoB.pageSwitch.pos, 0.0f) << "the shown box's switch slides in from the other page";
    EXPECT_TRUE (strip (0).lfoA.isVisible());
    EXPECT_FALSE (strip (0).lfoB.isVisible());
}
} // namespace
