/*
 * Drives twelve effect rows that share one processor but sit in no editor window. Each test
 * changes a slot through a menu pick, a drop, a button, a direct edit or a restored state, then
 * compares the slot's stored type with the panel its row holds. Menu picks go through MenuAnswer,
 * which stands in for the popup and replies at once. The tests follow direct edits with refresh(),
 * and pump the message loop after user actions so that posted work can run.
 */
#include "SlotTestSupport.h"

#include "editor/slots/FxMenu.h"
#include "editor/slots/FxNames.h"
#include "editor/slots/FxSlot.h"
#include "processor/ProcessorTestSeam.h"

using namespace slot_test;

namespace
{
// Answers the effect menu with a fixed result and keeps what it was shown.
struct MenuAnswer
{
    // The installed callback captures this, so the object has to stay where it was built while the
    // callback is set. A second MenuAnswer takes over from one that is still in scope, and either
    // destructor clears the callback instead of putting the earlier one back.
    explicit MenuAnswer (int r) : result (r)
    {
        slots::setMenuShowerForTesting ([this] (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                                std::function<void (int)> done) {
            // Everything is recorded before done() runs, because menu and options are borrowed for
            // this call and the pick may change the row that opened them. The items are replaced
            // on each showing, while shown keeps counting, so a menu opened twice is noticed.
            ++shown;
            target = options.getTargetComponent();
            items.clear();
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                items.push_back ({ it.getItem().text, it.getItem().itemID, it.getItem().isEnabled, it.getItem().isTicked });
            columns = options.getMaximumNumColumns();
            done (result);
        });
    }
    ~MenuAnswer() { slots::setMenuShowerForTesting ({}); }

    struct Item
    {
        juce::String text;
        int id;
        bool enabled, ticked;
    };
    // Item id handed back as the pick. JUCE reserves 0 for a menu closed without a choice, so a
    // MenuAnswer built with 0 plays the user dismissing it.
    int result;
    int shown = 0;
    int columns = 0;
    // Meant for comparing addresses, not for reading through: the pick can delete the component
    // the menu was attached to, as happens to the name box of a replaced panel.
    juce::Component* target = nullptr;
    std::vector<Item> items;
};

class FxSlotTest : public SlotTest
{
protected:
    FxSlotTest()
    {
        for (int b = 0; b < 3; ++b)
            for (int s = 0; s < 4; ++s)
            {
                auto& row = rows[(size_t) b][(size_t) s];
                row = std::make_unique<FxSlot> (model.parameters, model.slotEditing, knobs, b, s);
                row->setBounds (0, 0, 284, 92);
                row->refresh();
            }
    }

    FxSlot& row (int b, int s) { return *rows[(size_t) b][(size_t) s]; }

    // Calls the row's drop handler directly, with no drag in progress. The description names the
    // origin as "band,slot" text and source is the component the drag came from. They are separate
    // arguments so that a test can make them disagree.
    void drop (FxSlot& target, const juce::var& description, juce::Component* source)
    {
        target.itemDropped ({ description, source, { 10, 10 } });
        pump();
    }

    // Sends a press without a release, close to the middle of the 284 by 92 row. Pumping
    // afterwards lets work posted by the press or by the menu's answer finish before the caller
    // looks at the row's module.
    void pressEmptyRow (FxSlot& r)
    {
        auto src = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent e (src, { 140, 46 }, juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0, &r, &r,
                                  juce::Time::getCurrentTime(), { 140, 46 }, juce::Time::getCurrentTime(), 1, false);
        r.mouseDown (e);
        pump();
    }

    // Belongs to the derived fixture, so the rows are destroyed before the model, knobs and
    // processor in SlotTest that they were built from.
    std::array<std::array<std::unique_ptr<FxSlot>, 4>, 3> rows;
};
} // namespace

TEST_F (FxSlotTest, EffectMenuItemsAndPicks)
{
    // Label and item id in the order the menu shows them, which is alphabetical. An item id is not
    // an effect type: chorus has id 2 but type 3, reverb id 1 but type 2, and wavefolder id 3 but
    // type 1. The other fourteen agree, so mixing the two up would show in just those three.
    const std::vector<std::pair<const char*, int>> expected {
        { "chorus", 2 },    { "compressor", 11 }, { "convolution", 16 }, { "delay", 5 },         { "digital", 6 },
        { "doubler", 7 },   { "envelope", 17 },   { "flanger", 13 },     { "granular", 15 },     { "harmonizer", 8 },
        { "panner", 10 },   { "phaser", 14 },     { "reverb", 1 },       { "sample delay", 12 }, { "saturation", 4 },
        { "stutter", 9 },   { "wavefolder", 3 },
    };
    // The type each item stands for.
    const std::map<juce::String, int> typeOfItem { { "chorus", 3 },   { "compressor", 11 }, { "convolution", 16 }, { "delay", 5 },
                                               { "digital", 6 },  { "doubler", 7 },     { "envelope", 17 },    { "flanger", 13 },
                                               { "granular", 15 }, { "harmonizer", 8 }, { "panner", 10 },      { "phaser", 14 },
                                               { "reverb", 2 },   { "sample delay", 12 }, { "saturation", 4 }, { "stutter", 9 },
                                               { "wavefolder", 1 } };

    const auto values = allValues();
    for (const auto& [text, itemId] : expected)
    {
        MenuAnswer answer (itemId);
        pressEmptyRow (row (2, 3));
        ASSERT_EQ (answer.shown, 1);
        EXPECT_EQ (answer.target, &row (2, 3));
        EXPECT_EQ (answer.columns, 1);
        ASSERT_EQ (answer.items.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ (answer.items[i].text, expected[i].first);
            EXPECT_EQ (answer.items[i].id, expected[i].second);
            EXPECT_TRUE (answer.items[i].enabled && ! answer.items[i].ticked);
        }

        EXPECT_EQ (typeOf (2, 3), typeOfItem.at (text)) << text;
        ASSERT_NE (row (2, 3).module, nullptr);
        EXPECT_EQ (row (2, 3).module->type, typeOfItem.at (text));
        EXPECT_EQ (row (2, 3).module->getBounds(), row (2, 3).getLocalBounds());
        // The next round needs an empty row again, since a row with a panel does not open the menu
        // when pressed.
        processor.slotEditing().setFxType (2, 3, 0);
        row (2, 3).refresh();
    }
    // Picking an effect changes no parameter: it starts from what the slot holds.
    EXPECT_EQ (allValues(), values);

    MenuAnswer dismissed (0);
    pressEmptyRow (row (0, 0));
    EXPECT_EQ (dismissed.shown, 1);
    EXPECT_EQ (typeOf (0, 0), 0);
    EXPECT_EQ (row (0, 0).module, nullptr);

    // A row with a panel opens no menu on a press of its own.
    processor.slotEditing().setFxType (0, 1, fxDelay);
    row (0, 1).refresh();
    MenuAnswer ignored (1);
    pressEmptyRow (row (0, 1));
    EXPECT_EQ (ignored.shown, 0);
}

TEST_F (FxSlotTest, DropRules)
{
    // A reverb in band 0 slot 1 with an LFO on its mix, dropped on an empty row of band 2.
    processor.slotEditing().setFxType (0, 1, fxReverb);
    set (id ("rvLen", 0, 1), 7.5f);
    set (id ("rvMode", 0, 1), 1.0f);
    processor.modulation().toggleAssignment (id ("rvMix", 0, 1), 4);
    row (0, 1).refresh();

    // The drop has to carry the whole slot: its type, its parameter values and its LFO assignment
    // all move from the ids of band 0 slot 1 to those of band 2 slot 3. The new panel must show
    // them too, with length 7.5 on knob1 and mode 1 on the switch.
    drop (row (2, 3), "0,1", &row (0, 1));
    EXPECT_EQ (typeOf (2, 3), fxReverb);
    EXPECT_EQ (typeOf (0, 1), 0);
    EXPECT_EQ (row (0, 1).module, nullptr);
    ASSERT_NE (row (2, 3).module, nullptr);
    EXPECT_EQ (row (2, 3).module->type, fxReverb);
    EXPECT_NEAR (raw (id ("rvLen", 2, 3)), 7.5f, 1e-4f);
    EXPECT_NEAR (row (2, 3).module->knob1.slider.getValue(), 7.5, 1e-4);
    EXPECT_EQ (row (2, 3).module->modeSwitch.selected, 1);
    const auto map = processor.modulation().getAssignments();
    // Looks the id up before calling at(), so a lost assignment reads as 0 and fails the
    // comparison instead of throwing.
    EXPECT_EQ (map.count (id ("rvMix", 2, 3)) ? map.at (id ("rvMix", 2, 3)) : 0, 4);
    EXPECT_EQ (map.count (id ("rvMix", 0, 1)), 0u);

    // Two occupied rows exchange their effects, and both get new panels.
    processor.slotEditing().setFxType (1, 0, fxDelay);
    row (1, 0).refresh();
    const auto* oldDelay = row (1, 0).module.get();
    const auto* oldReverb = row (2, 3).module.get();
    drop (row (1, 0), "2,3", &row (2, 3));
    EXPECT_EQ (typeOf (1, 0), fxReverb);
    EXPECT_EQ (typeOf (2, 3), fxDelay);
    ASSERT_NE (row (1, 0).module, nullptr);
    ASSERT_NE (row (2, 3).module, nullptr);
    EXPECT_EQ (row (1, 0).module->type, fxReverb);
    EXPECT_EQ (row (2, 3).module->type, fxDelay);
    EXPECT_NE (row (1, 0).module.get(), oldDelay);
    EXPECT_NE (row (2, 3).module.get(), oldReverb);

    // Onto itself: nothing, the same panel object.
    const auto* same = row (1, 0).module.get();
    drop (row (1, 0), "1,0", &row (1, 0));
    EXPECT_EQ (row (1, 0).module.get(), same);
    EXPECT_EQ (typeOf (1, 0), fxReverb);

    // Descriptions that name no visible row change nothing.
    for (const char* text : { "12", "", "3,0", "-1,0", "0,5", "0,4", "x,y", "1,0,", " 1,0", "1, 0", "01,0" })
    {
        const auto values = allValues();
        const auto* before = row (2, 3).module.get();
        drop (row (0, 0), juce::var (juce::String (text)), &row (2, 3));
        EXPECT_EQ (typeOf (0, 0), 0) << text;
        EXPECT_EQ (typeOf (2, 3), fxDelay) << text;
        EXPECT_EQ (row (2, 3).module.get(), before) << text;
        EXPECT_EQ (allValues(), values) << text;
    }
    EXPECT_EQ (typeOf (0, 4), 0);

    // A valid text from a source that is not a row: swapped, and only the target rebuilt.
    juce::Component stranger;
    const auto* delayPanel = row (2, 3).module.get();
    // The text alone decides which slots are exchanged. The source component matters for redrawing
    // the origin, so with a stranger there row 2,3 keeps its delay panel although its slot is now
    // empty.
    drop (row (0, 0), "2,3", &stranger);
    EXPECT_EQ (typeOf (0, 0), fxDelay);
    EXPECT_EQ (typeOf (2, 3), 0);
    ASSERT_NE (row (0, 0).module, nullptr);
    EXPECT_EQ (row (2, 3).module.get(), delayPanel);   // not refreshed
}

TEST_F (FxSlotTest, TypesOutsideTheTableShowEmptyRows)
{
    // 17 is the highest type in the menu, so 18 is the first value past it. The type is written
    // straight into the band's slot, without going through slotEditing().
    for (int bad : { 18, -3, 255 })
    {
        ProcessorTestSeam::bands (processor)[1].slots[1].setType (bad);
        row (1, 1).refresh();
        EXPECT_EQ (row (1, 1).module, nullptr) << bad;
        EXPECT_TRUE (slots::fxName (bad).isEmpty());
    }
    ProcessorTestSeam::bands (processor)[1].slots[1].setType (0);
}

TEST_F (FxSlotTest, RemoveEmptiesTheSlotAndKeepsItsValues)
{
    processor.slotEditing().setFxType (0, 2, fxCompressor);
    set (id ("compRatio", 0, 2), 8.0f);
    row (0, 2).refresh();
    ASSERT_NE (row (0, 2).module, nullptr);

    // Clicked twice before the posted removal runs: removed once, nothing touched afterwards.
    row (0, 2).module->removeButton.triggerClick();
    row (0, 2).module->removeButton.triggerClick();
    pumpUntil ([&] { return row (0, 2).module == nullptr; });
    EXPECT_EQ (typeOf (0, 2), 0);
    EXPECT_NEAR (raw (id ("compRatio", 0, 2)), 8.0f, 1e-4f);

    // 11 is both the item id and the type of the compressor. Adding it again must bring back the
    // ratio of 8 set before the removal, because emptying a slot leaves its parameters alone.
    MenuAnswer answer (11);
    pressEmptyRow (row (0, 2));
    ASSERT_NE (row (0, 2).module, nullptr);
    EXPECT_EQ (row (0, 2).module->type, fxCompressor);
    EXPECT_NEAR (row (0, 2).module->knob2.slider.getValue(), 8.0, 1e-4);
}

TEST_F (FxSlotTest, NameBoxMenuReplacesThePanel)
{
    processor.slotEditing().setFxType (1, 3, fxChorus);
    processor.modulation().toggleAssignment (id ("chMix", 1, 3), 2);
    row (1, 3).refresh();
    // A SafePointer turns null when its component is deleted, so the later check proves that the
    // old panel is gone and not merely detached from the row.
    juce::Component::SafePointer<FxModule> old (row (1, 3).module.get());

    MenuAnswer answer (14);   // phaser
    // Taken before the click, since old can no longer be followed to its name box once the panel
    // has been replaced.
    const juce::Component* nameBox = &old->nameMenu;
    old->nameMenu.onClick();
    pump();
    EXPECT_EQ (answer.target, nameBox);
    EXPECT_EQ (old, nullptr);
    EXPECT_EQ (typeOf (1, 3), fxPhaser);
    ASSERT_NE (row (1, 3).module, nullptr);
    EXPECT_EQ (row (1, 3).module->type, fxPhaser);

    // The same type again still resets the slot and drops its attachments.
    processor.modulation().toggleAssignment (id ("phsMix", 1, 3), 3);
    MenuAnswer again (14);
    row (1, 3).module->nameMenu.onClick();
    pump();
    EXPECT_EQ (typeOf (1, 3), fxPhaser);
    EXPECT_EQ (processor.modulation().getAssignments().count (id ("phsMix", 1, 3)), 0u);
}

TEST_F (FxSlotTest, RowsDrawAddEffectOnlyWhenEmpty)
{
    auto& r = row (0, 0);
    // Captured while the slot is still empty, as the reference for the later picture. At scale 1.0
    // one image pixel is one component unit, so the coordinates below apply to both images.
    const auto empty = r.createComponentSnapshot (r.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (r.getTooltip(), "add an effect to this band");
    EXPECT_EQ (r.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // The "add effect" box is centred: the kit's plain face differs from the bare row there.
    const int cx = 142, cy = 46;
    processor.slotEditing().setFxType (0, 0, fxSaturation);
    r.refresh();
    const auto full = r.createComponentSnapshot (r.getLocalBounds(), true, 1.0f);
    int differing = 0;
    for (int y = cy - 6; y <= cy + 6; ++y)
        for (int x = cx - 28; x <= cx + 28; ++x)
            differing += empty.getPixelAt (x, y) != full.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 0);
}

TEST_F (FxSlotTest, HostRestoreRebuildsTheRowsAndUnknownTypesStayEmpty)
{
    processor.slotEditing().setFxType (0, 1, fxReverb);
    processor.slotEditing().setFxType (1, 0, fxDelay);
    row (0, 1).refresh();
    row (1, 0).refresh();

    // A document naming types outside the table for those two slots, and a delay elsewhere.
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // The saved state is read as XML text, with a child of SLOTS for a slot giving its band in
    // "b", its index in "fx" and its effect in "type".
    auto xml = juce::parseXML (block.toString());
    ASSERT_NE (xml, nullptr);
    auto* slotsElement = xml->getChildByName ("SLOTS");
    ASSERT_NE (slotsElement, nullptr);
    for (auto* e : slotsElement->getChildIterator())
    {
        const int b = e->getIntAttribute ("b"), s = e->getIntAttribute ("fx");
        if (b == 0 && s == 1)
            e->setAttribute ("type", 18);
        if (b == 1 && s == 0)
            e->setAttribute ("type", -3);
        if (b == 2 && s == 2)
            e->setAttribute ("type", fxDelay);
    }
    const auto text = xml->toString();

    // As a host restores: straight into the processor, no editor call.
    processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    // None of the three conditions holds before the restore, so the wait cannot succeed on the old
    // rows. The rebuild arrives through the message loop, which is why this pumps instead of
    // checking at once.
    ASSERT_TRUE (pumpUntil ([&] { return row (0, 1).module == nullptr && row (1, 0).module == nullptr && row (2, 2).module != nullptr; }));
    EXPECT_EQ (row (2, 2).module->type, fxDelay);
    EXPECT_EQ (typeOf (0, 1), 0);
    EXPECT_EQ (typeOf (1, 0), 0);

    // Later restores are followed as well, with every row rebuilt.
    juce::Component::SafePointer<FxModule> before (row (2, 2).module.get());
    // The same text again leaves the types as they are, so a changed type cannot reveal the
    // rebuild. The old panel's deletion does.
    processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    ASSERT_TRUE (pumpUntil ([&] { return before == nullptr; }));
    EXPECT_EQ (row (2, 2).module->type, fxDelay);
}
