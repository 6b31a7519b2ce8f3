/*
 * Builds FxModule panels directly for one band and slot and compares what they show with tables:
 * which controls are present, what they are bound to, their texts, tooltips and places. Parameter
 * changes travel both ways in these tests, from the parameter into the control and from a clicked
 * or moved control back to the raw value. Most checks follow an action without pumping, so the
 * panel has to react inside the callback. Tests that change parameters in a loop put the defaults
 * back, because the tables describe a slot at its defaults.
 */
#include "SlotTestSupport.h"

#include "editor/slots/FxModule.h"
#include "editor/slots/FxNames.h"
#include "processor/ProcessorTestSeam.h"

using namespace slot_test;

namespace
{
// The parameter IDs in panelRows spell these two out as "1_2", so a change here has to be made
// there too.
constexpr int band = 1, slot = 2;

// What one fx type's panel must show. Every control is a member of FxModule whatever the type, so
// an entry marked as absent means that the control has no parent, not that it does not exist.
struct PanelRow
{
    int type;
    // In panel order: entry i describes knob i + 1. Knobs beyond the end of the list must be
    // absent, so a row with three entries also tests that the fourth knob is gone.
    std::vector<std::pair<const char*, const char*>> knobs;   // name, full ID
    std::vector<const char*> choice;                          // empty: no box; {"*"}: the catalogue
    // Compared with the text the box displays; null skips the comparison.
    const char* choiceSelected;
    // Empty: no mode switch.
    std::vector<const char*> modeLabels;
    // Index into modeLabels, ignored when there are none. Type 9 is the one row with 1, as its
    // switch starts on "sync".
    int modeSelected;
    bool manual;
    const char* toggle;   // null: none
    bool load;
};

// Used by types 13 and 14. Type 10 has its own list with "square" before "sine", so a stored 2
// reads "square" here and "sine" there. This has to stay above panelRows, which copies it while
// the file's globals are initialised in order of definition.
const std::vector<const char*> sweepShapes { "triangle", "sine", "square", "random", "saw", "rev saw" };

// Every panel on a fresh slot (parameters at their defaults), band 1 slot 2.
const std::vector<PanelRow> panelRows {
    { 1, { { "gain", "wfGain1_2" }, { "folds", "wfFold1_2" }, { "mix", "wfMix1_2" } }, {}, nullptr, {}, 0, false, nullptr, false },
    { 2, { { "length", "rvLen1_2" }, { "mod", "rvMod1_2" }, { "mix", "rvMix1_2" } }, {}, nullptr,
      { "normal", "gated", "reverse" }, 0, false, nullptr, false },
    { 3, { { "spread", "chDetune1_2" }, { "mix", "chMix1_2" } }, {}, nullptr, {}, 0, false, nullptr, false },
    { 4, { { "drive", "satDrive1_2" }, { "mix", "satMix1_2" } }, {}, nullptr, {}, 0, false, nullptr, false },
    { 5, { { "time", "dlyTime1_2" }, { "feedback", "dlyFb1_2" }, { "mod", "dlyMod1_2" }, { "mix", "dlyMix1_2" } }, {}, nullptr,
      {}, 0, false, "loop", false },
    { 6, { { "rate", "digRate1_2" }, { "bits", "digBits1_2" }, { "mix", "digMix1_2" } }, {}, nullptr, {}, 0, false, nullptr, false },
    { 7, { { "gain", "dblGain1_2v0" }, { "pan", "dblPan1_2v0" }, { "detune", "dblDet1_2v0" }, { "mix", "dblMix1_2" } }, {}, nullptr,
      { "i", "ii", "iii", "iv" }, 0, false, nullptr, false },
    { 8, { { "interval", "harmInterval1_2" }, { "detune", "harmDetune1_2" }, { "mix", "harmMix1_2" } },
      { "ionian", "dorian", "phrygian", "lydian", "mixolydian", "aeolian", "locrian", "chromatic" }, "ionian", {}, 0, false,
      nullptr, false },
    { 9, { { "rate", "stuRate1_2" }, { "pattern", "stuPattern1_2" }, { "mix", "stuMix1_2" } }, {}, nullptr, { "free", "sync" }, 1,
      false, nullptr, false },
    { 10, { { "rate", "panRate1_2" }, { "depth", "panDepth1_2" }, { "spread", "panSpread1_2" }, { "mix", "panMix1_2" } },
      { "triangle", "square", "sine", "random", "saw", "rev saw" }, "triangle", { "free", "sync" }, 0, false, nullptr, false },
    { 11, { { "thresh", "compThresh1_2" }, { "ratio", "compRatio1_2" }, { "gate", "compGate1_2" }, { "makeup", "compMakeup1_2" } },
      {}, nullptr, { "slow", "fast" }, 0, false, nullptr, false },
    { 12, { { "left ms", "sdelayL1_2" }, { "right ms", "sdelayR1_2" }, { "mix", "sdelayMix1_2" } }, {}, nullptr, {}, 0, false,
      nullptr, false },
    { 13, { { "rate", "flngRate1_2" }, { "depth", "flngDepth1_2" }, { "feedback", "flngFeedback1_2" }, { "mix", "flngMix1_2" } },
      sweepShapes, "triangle", { "free", "sync" }, 0, false, nullptr, false },
    { 14, { { "rate", "phsRate1_2" }, { "depth", "phsDepth1_2" }, { "resonance", "phsFeedback1_2" }, { "mix", "phsMix1_2" } },
      sweepShapes, "triangle", { "free", "sync" }, 0, true, nullptr, false },
    { 15, { { "size", "granSize1_2" }, { "scatter", "granScatter1_2" }, { "pitch", "granPitch1_2" }, { "mix", "granMix1_2" } },
      { "free", "octaves", "5ths", "major", "minor", "sus2", "sus4", "maj7", "min7", "dom7", "add9", "dim", "aug" }, "free", {}, 0,
      false, "freeze", false },
    { 16, { { "decay", "convDecay1_2" }, { "width", "convWidth1_2" }, { "mix", "convMix1_2" } }, { "*" }, "Small Bright 0.1sec", {},
      0, false, "reverse", true },
    { 17, { { "attack", "envAttack1_2" }, { "sustain", "envSustain1_2" }, { "mix", "envMix1_2" } }, {}, nullptr, {}, 0, false,
      nullptr, false },
};

// Lets the tests run over the knobs by index. The pointers lead into the panel, so they are good
// only as long as it lives.
std::array<QuibKnob*, 4> knobsOf (FxModule& m) { return { &m.knob1, &m.knob2, &m.knob3, &m.knob4 }; }

// A press on segment i, as the user makes it.
void clickSegment (SegSwitch& s, int i)
{
    // Segment i lies between edges i and i + 1, and the press goes to the middle, rounded down:
    // edges at 22 and 45 would give x 33. The edges come from the switch's width, so the panel
    // must have been laid out first.
    const auto edges = SegSwitch::segEdges (s.labels, (float) s.getWidth());
    const float x = std::floor ((edges[(size_t) i] + edges[(size_t) i + 1]) * 0.5f);
    // The event is handed straight to mouseDown, so neither a window nor a real pointer is needed.
    // No release follows: the switch has to act on the press.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    s.mouseDown (juce::MouseEvent (source, { x, 5.0f }, juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0, &s, &s,
                                   juce::Time::getCurrentTime(), { x, 5.0f }, juce::Time::getCurrentTime(), 1, false));
}

// The text as the knob would show it: through the knob's own format if it has one, otherwise with
// one decimal, so a plain 5 reads "5.0".
juce::String knobText (QuibKnob& k)
{
    const double v = k.slider.getValue();
    return k.format ? k.format (v) : juce::String (v, 1);
}

class FxModuleTest : public SlotTest
{
protected:
    // The type is passed in, so the slot's fx type need not be set first. setBounds lays the
    // controls out; without it the switches would have no width for clickSegment to aim at. Each
    // call gives a new panel that reads the parameters as they stand, so values to be shown at the
    // start are set before it.
    std::unique_ptr<FxModule> panel (int type)
    {
        auto m = std::make_unique<FxModule> (model.parameters, model.slotEditing, knobs, band, slot, type);
        m->setBounds (0, 0, 284, 92);
        return m;
    }
};
} // namespace

TEST_F (FxModuleTest, EveryTypeShowsItsControlsBoundToItsSlot)
{
    for (const auto& row : panelRows)
    {
        SCOPED_TRACE (row.type);
        // Taken anew in each round and before the panel exists, so that a write or load by the
        // constructor shows up as a difference.
        const auto values = allValues();
        const auto loadedKey = ProcessorTestSeam::bands (processor)[band].slots[slot].conv.loadedKey;
        auto m = panel (row.type);

        // Building writes nothing and loads nothing.
        EXPECT_EQ (allValues(), values);
        EXPECT_EQ (ProcessorTestSeam::bands (processor)[band].slots[slot].conv.loadedKey, loadedKey);

        const auto ks = knobsOf (*m);
        for (size_t i = 0; i < 4; ++i)
        {
            if (i < row.knobs.size())
            {
                EXPECT_TRUE (ks[i]->isVisible() && ks[i]->getParentComponent() == m.get()) << i;
                EXPECT_EQ (ks[i]->name, row.knobs[i].first);
                EXPECT_EQ (ks[i]->paramId, row.knobs[i].second);
                // The slider follows its parameter: a host change shows at once.
                auto* p = processor.parameters().getParameter (row.knobs[i].second);
                ASSERT_NE (p, nullptr);
                // 0.75 is the normalised value, so the slider is compared by its proportion and
                // not by its own units. The tolerance of 0.03 leaves room for stepped parameters,
                // which snap to the nearest step.
                p->setValueNotifyingHost (0.75f);
                EXPECT_NEAR (ks[i]->slider.valueToProportionOfLength (ks[i]->slider.getValue()), 0.75, 0.03) << ks[i]->paramId;
                p->setValueNotifyingHost (p->getDefaultValue());
            }
            else
            {
                // Both have to be false: an unused knob that is merely hidden but still a child
                // fails as well.
                EXPECT_FALSE (ks[i]->isVisible() || ks[i]->getParentComponent() != nullptr) << i;
                EXPECT_TRUE (ks[i]->name.isEmpty());
            }
        }

        EXPECT_EQ (m->choiceBox.getParentComponent() != nullptr, ! row.choice.empty());
        if (row.choice.size() == 1 && juce::String (row.choice[0]) == "*")
        {
            // The catalogue's built-in part, which ends with "Tide" at index 66. Files of the user
            // would follow from index 67 and raise the count.
            EXPECT_EQ (m->choiceBox.getNumItems(), 67);
            EXPECT_EQ (m->choiceBox.getItemText (66), "Tide");
        }
        else if (! row.choice.empty())
        {
            // Stops the test on a wrong count, before the loop asks for items that are not there.
            // The IDs start at 1 because ComboBox keeps 0 for "nothing selected".
            ASSERT_EQ (m->choiceBox.getNumItems(), (int) row.choice.size());
            for (int i = 0; i < (int) row.choice.size(); ++i)
            {
                EXPECT_EQ (m->choiceBox.getItemText (i), row.choice[(size_t) i]);
                EXPECT_EQ (m->choiceBox.getItemId (i), i + 1);
            }
        }
        if (row.choiceSelected != nullptr)
        {
            EXPECT_EQ (m->choiceBox.getText(), row.choiceSelected);
        }

        EXPECT_EQ (m->modeSwitch.getParentComponent() != nullptr, ! row.modeLabels.empty());
        if (! row.modeLabels.empty())
        {
            EXPECT_EQ (m->modeSwitch.labels, juce::StringArray (row.modeLabels.data(), (int) row.modeLabels.size()));
            EXPECT_EQ (m->modeSwitch.selected, row.modeSelected);
        }

        EXPECT_EQ (m->manualSwitch.getParentComponent() != nullptr, row.manual);
        if (row.manual)
        {
            EXPECT_EQ (m->manualSwitch.labels, juce::StringArray ("auto", "manual"));
            EXPECT_EQ (m->manualSwitch.selected, 0);
        }

        EXPECT_EQ (m->toggleButton.getParentComponent() != nullptr, row.toggle != nullptr);
        if (row.toggle != nullptr)
        {
            EXPECT_EQ (m->toggleButton.getButtonText(), row.toggle);
            EXPECT_FALSE (m->toggleButton.getToggleState());
        }
        EXPECT_EQ (m->loadButton.getParentComponent() != nullptr, row.load);

        EXPECT_EQ (m->nameMenu.name, slots::fxName (row.type));
        EXPECT_EQ (m->removeButton.getButtonText(), "remove");
    }
}

TEST_F (FxModuleTest, ControlsShowTheirParameterAtConstruction)
{
    // One stored value and the look it must produce. The value is set before the panel is built,
    // so this tests what the constructor reads, not how a living panel follows a change.
    struct Case
    {
        int type;
        const char* prefix;
        float value;
        // Gets the finished panel. Some cases look at two controls, because a switch can also
        // rename a knob or change syncMode.
        std::function<void (FxModule&)> check;
    };
    const Case cases[] = {
        { 2, "rvMode", 1.0f, [] (FxModule& m) { EXPECT_EQ (m.modeSwitch.selected, 1); EXPECT_EQ (m.knob2.name, "thresh"); } },
        { 2, "rvMode", 2.0f, [] (FxModule& m) { EXPECT_EQ (m.modeSwitch.selected, 2); EXPECT_EQ (m.knob2.name, "mod"); } },
        { 5, "dlyLoop", 1.0f, [] (FxModule& m) { EXPECT_TRUE (m.toggleButton.getToggleState()); } },
        { 8, "harmMode", 1.0f, [] (FxModule& m) { EXPECT_EQ (m.choiceBox.getText(), "dorian"); } },
        { 9, "stuSync", 0.0f, [] (FxModule& m) { EXPECT_EQ (m.modeSwitch.selected, 0); EXPECT_FALSE (m.syncMode); } },
        { 10, "panShape", 2.0f, [] (FxModule& m) { EXPECT_EQ (m.choiceBox.getText(), "sine"); } },
        { 10, "panSync", 1.0f, [] (FxModule& m) { EXPECT_EQ (m.modeSwitch.selected, 1); EXPECT_TRUE (m.syncMode); } },
        { 11, "compFast", 1.0f, [] (FxModule& m) { EXPECT_EQ (m.modeSwitch.selected, 1); } },
        { 13, "flngShape", 2.0f, [] (FxModule& m) { EXPECT_EQ (m.choiceBox.getText(), "square"); } },
        { 14, "phsManual", 1.0f, [] (FxModule& m) { EXPECT_EQ (m.manualSwitch.selected, 1); EXPECT_EQ (m.knob1.name, "freq"); } },
        { 15, "granChordMode", 12.0f, [] (FxModule& m) { EXPECT_EQ (m.choiceBox.getText(), "aug"); } },
        { 15, "granFreeze", 1.0f, [] (FxModule& m) { EXPECT_TRUE (m.toggleButton.getToggleState()); } },
        { 16, "convIR", 5.0f, [] (FxModule& m) { EXPECT_EQ (m.choiceBox.getSelectedId(), 6); EXPECT_EQ (m.choiceBox.getText(), "Large Bright 1.2sec"); } },
        { 16, "convRev", 1.0f, [] (FxModule& m) { EXPECT_TRUE (m.toggleButton.getToggleState()); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.prefix) + " " + juce::String (c.value));
        const auto paramId = id (c.prefix, band, slot);
        set (paramId, c.value);
        // Even with "convIR" at 5 the panel must only display the item: showing a stored choice is
        // not choosing it, and the engine's key stays as it was.
        const auto loadedKey = ProcessorTestSeam::bands (processor)[band].slots[slot].conv.loadedKey;
        auto m = panel (c.type);
        c.check (*m);
        EXPECT_EQ (ProcessorTestSeam::bands (processor)[band].slots[slot].conv.loadedKey, loadedKey);
        // The next case may open the same type with another parameter, as "granFreeze" does after
        // "granChordMode", and should find the rest at its defaults.
        processor.parameters().getParameter (paramId)->setValueNotifyingHost (processor.parameters().getParameter (paramId)->getDefaultValue());
    }
}

TEST_F (FxModuleTest, DefaultKnobTextsOfFreshPanels)
{
    // One text for each knob the type has, so the inner loop ends at the list's own length. The
    // texts also depend on the default switches: type 9 starts in sync and reads "1/8", while
    // types 10, 13 and 14 start free and read hertz.
    const std::vector<std::pair<int, std::vector<const char*>>> rows {
        { 1, { "0.0", "0.0", "0.0" } },
        { 2, { "0.0", "0.0", "0.0" } },
        { 3, { "0.0", "0.0" } },
        { 4, { "0.0", "0.0" } },
        { 5, { "0.0", "0.0", "0.0", "0.0" } },
        { 6, { "0.0", "0.0", "0.0" } },
        { 7, { "0.0", "5.0", "5.0", "5.0" } },
        { 8, { "uni", "5.0", "5.0" } },
        { 9, { "1/8", "1", "5.0" } },
        { 10, { "0.02hz", "5.0", "5.0", "5.0" } },
        { 11, { "-30dB", "6:1", "off", "+10dB" } },
        { 12, { "0ms", "0ms", "10.0" } },
        { 13, { "0.02hz", "5.0", "0%", "5.0" } },
        { 14, { "0.02hz", "7.0", "5.0", "5.0" } },
        { 15, { "260ms", "0.0", "0st", "5.0" } },
        { 16, { "100%", "5.0", "5.0" } },
        { 17, { "0.0", "10.0", "0.0" } },
    };
    for (const auto& [type, texts] : rows)
    {
        auto m = panel (type);
        const auto ks = knobsOf (*m);
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ (knobText (*ks[i]), texts[i]) << slots::fxName (type) << " knob " << i + 1;
    }
}

TEST_F (FxModuleTest, TextsFollowTheSwitchesAndTheMode)
{
    // Panner rate at 5: free shows hertz, sync the bars.
    set (id ("panRate", band, slot), 5.0f);
    // Built after the rate is set, so the first text already belongs to 5. The click then changes
    // only the reading: the same 5 turns from "50.02hz" into "1/2 bars".
    auto pan = panel (10);
    EXPECT_EQ (knobText (pan->knob1), "50.02hz");
    clickSegment (pan->modeSwitch, 1);
    EXPECT_EQ (knobText (pan->knob1), "1/2 bars");
    EXPECT_GT (raw (id ("panSync", band, slot)), 0.5f);

    // Phaser in manual mode: the same knob in hertz of the notches.
    set (id ("phsRate", band, slot), 5.0f);
    auto phs = panel (14);
    // Segment 1 is "manual". It swaps the knob's name, its text and its tooltip together, and all
    // of them are read without a pump.
    clickSegment (phs->manualSwitch, 1);
    EXPECT_EQ (phs->knob1.name, "freq");
    EXPECT_EQ (knobText (phs->knob1), "400hz");
    EXPECT_EQ (phs->knob1.getTooltip(), "where the notches sit in manual mode");
    EXPECT_GT (raw (id ("phsManual", band, slot)), 0.5f);

    // Harmonizer: "chromatic" writes 7 and the interval reads in semitones at once.
    set (id ("harmInterval", band, slot), 13.0f);
    auto harm = panel (8);
    // In the default "ionian" the value 13 counts scale degrees and reads as a second up. In
    // "chromatic" the same 13 is one semitone up, "+1st". The knob keeps whole steps and its
    // maximum of 24.
    EXPECT_EQ (knobText (harm->knob1), "+2nd");
    harm->choiceBox.setSelectedId (8, juce::sendNotificationSync);
    // Item 8 is stored as 7, since the IDs start at 1 and the parameter at 0.
    EXPECT_EQ (raw (id ("harmMode", band, slot)), 7.0f);
    EXPECT_EQ (knobText (harm->knob1), "+1st");
    EXPECT_EQ (harm->knob1.slider.getInterval(), 1.0);
    EXPECT_EQ (harm->knob1.slider.getMaximum(), 24.0);

    // Reverb: "gated" names the second knob "thresh" with the gate's tooltip, "reverse" back "mod".
    auto rv = panel (2);
    clickSegment (rv->modeSwitch, 1);
    EXPECT_EQ (raw (id ("rvMode", band, slot)), 1.0f);
    EXPECT_EQ (rv->knob2.name, "thresh");
    EXPECT_EQ (rv->knob2.getTooltip(), "level where the gate cuts the tail");
    // The slider is a component of its own, and a tooltip window asks the component under the
    // pointer. Both need the new text, or the old tip would still appear over the slider.
    EXPECT_EQ (rv->knob2.slider.getTooltip(), "level where the gate cuts the tail");
    clickSegment (rv->modeSwitch, 2);
    EXPECT_EQ (rv->knob2.name, "mod");
    EXPECT_EQ (rv->knob2.getTooltip(), "movement in the reverb tail");
}

TEST_F (FxModuleTest, TooltipsOnEveryControl)
{
    // The tip of the convolution box names the user's folder, which depends on this variable. The
    // text expected below is the one under ~/.local/share, the XDG default when the variable is
    // not set.
    ScopedEnv env ("XDG_DATA_HOME", nullptr);
    struct Case
    {
        int type;
        // Needs four entries even for types with fewer knobs, because the loop below reads all
        // four. An unused knob is expected to have an empty tip.
        std::vector<const char*> knobTips;
        const char* modeTip;
        // Expected whether or not the type has a box. Types without one, such as 1, still carry
        // the shape text on the hidden control.
        const char* boxTip;
        const char* toggleTip;
    };
    const char* shape = "shape of the movement";
    const char* freeSync = "free runs at its own speed. sync follows the session tempo";
    const auto folder = "impulse response. yours go in ~/.local/share/vantle.music/impulse responses";
    const Case cases[] = {
        { 1, { "gain going into the folder", "how many times the wave folds back on itself", "balance between the untouched band and the effect", "" }, "", shape, "" },
        { 5, { "delay time", "how much of the delay feeds back into itself", "pitch wobble on the repeats", "balance between the untouched band and the effect" }, "", shape, "hold what is in the delay and loop it" },
        { 7, { "level of this voice", "position of this voice", "pitch offset of this voice", "balance between the untouched band and the effect" }, "which of the four voices the knobs edit", shape, "" },
        { 9, { "speed of the stutter steps", "which of the 16 step patterns plays. 16 is random", "balance between the untouched band and the effect", "" }, freeSync, shape, "" },
        { 11, { "level where compression starts", "how much the level is reduced above the threshold", "level below which the band is silenced. 0 is off", "gain added after compression" }, "how quickly the compressor reacts", shape, "" },
        { 13, { "speed of the movement", "amount of movement", "how much of the flanged sound feeds back. centre is none", "balance between the untouched band and the effect" }, freeSync, shape, "" },
        { 15, { "grain length", "how far grains spread in time and pitch", "grain pitch in semitones", "balance between the untouched band and the effect" }, "", "tune the grains to a chord shape", "hold the captured sound and keep making grains from it" },
        { 16, { "how much of the impulse response is used", "stereo width", "balance between the untouched band and the effect", "" }, "", folder, "play the impulse response backwards" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (slots::fxName (c.type));
        auto m = panel (c.type);
        const auto ks = knobsOf (*m);
        // Runs over the absent knobs too, so a tip left on one of them would be found.
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ (ks[i]->getTooltip(), c.knobTips[i]) << i;
            EXPECT_EQ (ks[i]->slider.getTooltip(), c.knobTips[i]) << i;
        }
        EXPECT_EQ (m->modeSwitch.getTooltip(), c.modeTip);
        EXPECT_EQ (m->choiceBox.getTooltip(), c.boxTip);
        EXPECT_EQ (m->toggleButton.getTooltip(), c.toggleTip);
        EXPECT_EQ (m->nameMenu.getTooltip(), "choose a different effect for this slot. drag the row to move it to another slot");
        EXPECT_EQ (m->removeButton.getTooltip(), "remove this effect");
        // The manual switch and the load button have the same tip in each type, shown or not, so
        // they are not part of the table.
        EXPECT_EQ (m->manualSwitch.getTooltip(), "auto sweeps the notches. manual holds them at one frequency");
        EXPECT_EQ (m->loadButton.getTooltip(), "load your own impulse response from a wav file");
    }
}

TEST_F (FxModuleTest, DoublerVoiceRebindsTheFirstThreeKnobs)
{
    // Three different values, none of them what voice 0 starts with for its gain, so a knob bound
    // to the wrong voice or to a neighbour's parameter shows a wrong number. The mix has no voice
    // suffix, as the voices share it.
    set (id ("dblGain", band, slot) + "v2", 7.0f);
    set (id ("dblPan", band, slot) + "v2", 2.0f);
    set (id ("dblDet", band, slot) + "v2", 9.0f);
    set (id ("dblMix", band, slot), 3.0f);

    auto m = panel (7);
    EXPECT_EQ (m->voice, 0);
    EXPECT_EQ (m->modeSwitch.selected, 0);
    EXPECT_NEAR (m->knob1.slider.getValue(), 0.0, 1e-6);

    // Segment 2 is the third voice, "iii", with the suffix "v2". The knobs must take over 7, 2 and
    // 9; if rebinding wrote the old slider values instead, the stored ones would be lost and these
    // checks would fail.
    clickSegment (m->modeSwitch, 2);
    EXPECT_EQ (m->voice, 2);
    EXPECT_NEAR (m->knob1.slider.getValue(), 7.0, 1e-4);
    EXPECT_NEAR (m->knob2.slider.getValue(), 2.0, 1e-4);
    EXPECT_NEAR (m->knob3.slider.getValue(), 9.0, 1e-4);
    EXPECT_EQ (m->knob1.paramId, id ("dblGain", band, slot) + "v2");
    EXPECT_EQ (m->knob2.paramId, id ("dblPan", band, slot) + "v2");
    EXPECT_EQ (m->knob3.paramId, id ("dblDet", band, slot) + "v2");
    // The fourth knob keeps its binding through the change of voice.
    EXPECT_EQ (m->knob4.paramId, id ("dblMix", band, slot));
    EXPECT_NEAR (m->knob4.slider.getValue(), 3.0, 1e-4);

    // The knob now edits voice 2; voice 0 is left alone.
    m->knob1.slider.setValue (4.0, juce::sendNotificationSync);
    // Both voices are read: a binding to voice 0 left behind by the switch would make its gain
    // follow to 4 as well.
    EXPECT_NEAR (raw (id ("dblGain", band, slot) + "v2"), 4.0f, 1e-3f);
    EXPECT_NEAR (raw (id ("dblGain", band, slot) + "v0"), 0.0f, 1e-6f);

    // A new panel starts at voice "i" again.
    auto again = panel (7);
    // The first panel still stands at voice 2 here, so the chosen voice belongs to the panel and
    // is not taken over by the next one.
    EXPECT_EQ (again->voice, 0);
    EXPECT_EQ (again->knob1.paramId, id ("dblGain", band, slot) + "v0");
}

TEST_F (FxModuleTest, LayoutOfTheRightColumn)
{
    struct Case
    {
        int type;
        // A plain function pointer that picks the control out of a panel, so one table can cover
        // boxes and buttons.
        juce::Component* (*control) (FxModule&);
        juce::Rectangle<int> expected;   // width 0: only the position is checked
    };
    // The + turns the lambda into a function pointer, and the stated return type makes each one
    // return a Component pointer rather than one to its own control type.
    const auto toggle = +[] (FxModule& m) -> juce::Component* { return &m.toggleButton; };
    const auto box = +[] (FxModule& m) -> juce::Component* { return &m.choiceBox; };
    const auto load = +[] (FxModule& m) -> juce::Component* { return &m.loadButton; };
    // The width that panel() gives its module; the two have to agree.
    const int w = 284;
    // The right edge is w - 8 except for "load", which shares its line with "reverse": it ends at
    // w - 64, and 4 px later "reverse" runs from w - 60 to w - 8.
    const Case cases[] = {
        { 5, toggle, { w - 52, 50, 44, 14 } },
        { 15, box, { w - 76, 0, 68, 16 } },
        { 15, toggle, { w - 76, 0, 68, 14 } },
        { 10, box, { w - 76, 40, 68, 16 } },
        { 14, box, { w - 76, 31, 68, 16 } },
        { 8, box, { w - 84, 49, 76, 16 } },
        { 16, box, { w - 124, 39, 116, 16 } },
        { 16, load, { w - 124, 61, 60, 14 } },
        { 16, toggle, { w - 60, 61, 52, 14 } },
    };
    for (const auto& c : cases)
    {
        auto m = panel (c.type);
        const auto b = c.control (*m)->getBounds();
        // A y of 0 in the table means that y is not compared; x, width and height still are. The
        // two type 15 rows use this, and their y is checked after the loop.
        if (c.expected.getY() != 0)
            EXPECT_EQ (b, c.expected) << slots::fxName (c.type);
        else
            EXPECT_EQ (b.withY (0), c.expected) << slots::fxName (c.type);
    }

    // Granular: "freeze" sits 4 px below its chord box; the column is centred on y 57.
    auto gran = panel (15);
    EXPECT_EQ (gran->toggleButton.getY(), gran->choiceBox.getBottom() + 4);
    // The column is the 16 px box, the 4 px gap and the 14 px button, 34 in all. Half of that
    // above 57 puts the box at 40 and "freeze" at 60.
    EXPECT_EQ (gran->choiceBox.getY(), 57 - 34 / 2);

    // Lone and stacked switches, right-aligned at w - 8, at least 68 wide.
    auto pan = panel (10);
    // The panner's box ends at 40 + 16 = 56, and the same 4 px gap gives 60.
    EXPECT_EQ (pan->modeSwitch.getY(), 60);
    EXPECT_EQ (pan->modeSwitch.getRight(), w - 8);
    auto phs = panel (14);
    // Three controls share the phaser's column, so it starts higher: the box from 31 to 47, then
    // the switches at 51 and 69, 18 px apart.
    EXPECT_EQ (phs->modeSwitch.getY(), 51);
    EXPECT_EQ (phs->manualSwitch.getY(), 69);
    auto rv = panel (2);
    EXPECT_EQ (rv->modeSwitch.getY(), 50);
    // Only a lower bound, as the width may grow with the labels.
    EXPECT_GE (rv->modeSwitch.getWidth(), 68);

    // Knobs from x 8 in steps of 48; the name box and "remove" in their corners.
    auto comp = panel (11);
    EXPECT_EQ (comp->knob1.getBounds(), juce::Rectangle<int> (8, 28, 48, 57));
    // Knob 4 sits three steps on: 8 + 3 * 48 = 152.
    EXPECT_EQ (comp->knob4.getBounds(), juce::Rectangle<int> (152, 28, 48, 57));
    EXPECT_EQ (comp->removeButton.getBounds(), juce::Rectangle<int> (w - 52, 9, 44, 14));
    EXPECT_EQ (comp->nameMenu.getPosition(), juce::Point<int> (8, 8));
    EXPECT_EQ (comp->nameMenu.getHeight(), 16);
}
