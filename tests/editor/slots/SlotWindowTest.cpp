/*
 * Drives the effect slots as a user would: xdotool moves and clicks the real pointer over desktop
 * windows while the message loop is pumped, so a running X display is needed. One fixture shows
 * two bands of four rows, where tests pick an effect from the menu or drag one between rows; the
 * other shows a lone stutter panel and counts its paints. Input comes back as window events, so
 * the tests wait or pump before they check. A press needs its release, because the pointer
 * outlives the test.
 */
#include "SlotTestSupport.h"

#include "editor/slots/FxSlot.h"
#include "processor/ProcessorTestSeam.h"

using namespace slot_test;

namespace
{
// Runs xdotool with an argument list while the message loop keeps running.
bool xdotool (const juce::StringArray& args)
{
    juce::StringArray command { "xdotool" };
    command.addArray (args);
    juce::ChildProcess process;
    if (! process.start (command, 0))
        return false;
    // The windows under test live in this process, so a blocking wait would keep them from
    // handling the events xdotool sends. The exit is polled between pumps instead, for up to 60
    // seconds.
    const bool finished = pumpUntil ([&] { return ! process.isRunning(); }, 60000);
    // The tool may exit before its event has been handled here; these 30 ms let it arrive before
    // the caller checks.
    pump (30);
    return finished && process.getExitCode() == 0;
}

bool moveTo (juce::Point<int> p) { return xdotool ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y) }); }
bool press() { return xdotool ({ "mousedown", "1" }); }
bool release() { return xdotool ({ "mouseup", "1" }); }

void screenshot (const juce::String& name)
{
    const auto dir = juce::File (KESTRUNE_TEST_ARTEFACTS_DIR);
    dir.createDirectory();
    juce::ChildProcess process;
    if (process.start (juce::StringArray { "import", "-window", "root", dir.getChildFile (name + ".png").getFullPathName() }, 0))
        pumpUntil ([&] { return ! process.isRunning(); }, 60000);
}

// Two bands' rows in one drag container, as the editor holds them.
struct Board : juce::Component, juce::DragAndDropContainer
{
    Board (EditorModel model, KnobContext& knobs)
    {
        for (int b = 0; b < 2; ++b)
            for (int s = 0; s < 4; ++s)
            {
                auto& row = rows[(size_t) b][(size_t) s];
                row = std::make_unique<FxSlot> (model.parameters, model.slotEditing, knobs, b, s);
                addAndMakeVisible (*row);
                // Bands are columns 300 px apart and slots are steps of 92 px down: row (1, 2)
                // starts at (300, 184). The last row ends at (584, 368), which is the board's
                // size.
                row->setBounds (b * 300, s * 92, 284, 92);
                row->refresh();
            }
        setSize (584, 368);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xfff3efe6)); }

    std::array<std::array<std::unique_ptr<FxSlot>, 4>, 2> rows;
};

class SlotWindowTest : public SlotTest
{
protected:
    SlotWindowTest()
    {
        board = std::make_unique<Board> (model, knobs);
        board->setName ("kestrune-slot-board");
        board->setTopLeftPosition (60, 60);
        board->addToDesktop (0);
        board->setVisible (true);
        board->toFront (false);
        EXPECT_TRUE (pumpUntil ([&] { return xdotool ({ "search", "--onlyvisible", "--name", "^kestrune-slot-board$" }); }));
        pump (200);
    }
    ~SlotWindowTest() override
    {
        // A failed assertion can leave a test in mid-drag with the button down, and the next test
        // would start with it held.
        release();
        board->removeFromDesktop();
        board = nullptr;
        pump (50);
    }

    FxSlot& row (int b, int s) { return *board->rows[(size_t) b][(size_t) s]; }
    juce::Point<int> onScreen (juce::Component& c, juce::Point<int> local) { return c.localPointToGlobal (local); }

    // Presses at from, moves by the given steps, releases at the last point.
    void dragThrough (juce::Point<int> from, std::initializer_list<juce::Point<int>> path)
    {
        // A failed ASSERT returns from this helper only; the calling test goes on, and the
        // fixture's destructor lets go of the button.
        ASSERT_TRUE (moveTo (from));
        ASSERT_TRUE (press());
        for (const auto& p : path)
            ASSERT_TRUE (moveTo (p));
        ASSERT_TRUE (release());
        pump (300);
    }

    void placeReverb (int b, int s)
    {
        processor.slotEditing().setFxType (b, s, fxReverb);
        // The length of 6.5 and the assignment to 5 mark this reverb, so that expectReverbMovedTo
        // can see that the settings travelled along and not just the type.
        set (id ("rvLen", b, s), 6.5f);
        processor.modulation().toggleAssignment (id ("rvMix", b, s), 5);
        row (b, s).refresh();
        pump (50);
    }

    // The source is fixed at (0, 1), so this fits only tests that began with placeReverb (0, 1). A
    // null module ends the checks before the knob is read through it.
    void expectReverbMovedTo (int b, int s)
    {
        EXPECT_EQ (typeOf (b, s), fxReverb);
        EXPECT_EQ (typeOf (0, 1), 0);
        EXPECT_EQ (row (0, 1).module, nullptr);
        ASSERT_NE (row (b, s).module, nullptr);
        EXPECT_NEAR (row (b, s).module->knob1.slider.getValue(), 6.5, 1e-4);
        const auto map = processor.modulation().getAssignments();
        EXPECT_EQ (map.count (id ("rvMix", b, s)) ? map.at (id ("rvMix", b, s)) : 0, 5);
    }

    std::unique_ptr<Board> board;
};

// The effect menu's window, once it shows.
juce::Component* findMenuWindow (juce::Component* except)
{
    auto& desktop = juce::Desktop::getInstance();
    // Wants a showing window with at least 17 children, one for each effect; the caller passes the
    // board as the window to leave out.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != except && c->isShowing() && c->getNumChildComponents() >= 17)
            return c;
    return nullptr;
}
} // namespace

TEST_F (SlotWindowTest, PickAnEffectFromTheRealMenu)
{
    // The middle of a 284 by 92 row. With the board at (60, 60) and the row at (300, 184), that is
    // (502, 290) on screen at a scale of 1.
    const auto centre = onScreen (row (1, 2), { 142, 46 });
    ASSERT_TRUE (moveTo (centre));
    ASSERT_TRUE (xdotool ({ "click", "1" }));

    juce::Component* menu = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (menu = findMenuWindow (board.get())) != nullptr; }, 60000));
    pump (300);

    std::vector<juce::Component*> items;
    for (auto* child : menu->getChildren())
        if (child->getHeight() > 0)
            items.push_back (child);
    // Sorted by position down the screen, so an index means the place a user sees rather than the
    // child order. This holds while the menu is a single column.
    std::sort (items.begin(), items.end(), [] (auto* x, auto* y) { return x->getY() < y->getY(); });
    ASSERT_GE (items.size(), 17u);
    screenshot ("slot-menu-open");

    // The thirteenth item is "reverb".
    auto* reverb = items[12];
    ASSERT_TRUE (moveTo (reverb->localPointToGlobal (reverb->getLocalBounds().getCentre())));
    pump (100);
    ASSERT_TRUE (xdotool ({ "click", "1" }));
    ASSERT_TRUE (pumpUntil ([&] { return row (1, 2).module != nullptr; }, 60000));
    EXPECT_EQ (typeOf (1, 2), fxReverb);
    EXPECT_EQ (row (1, 2).module->type, fxReverb);
    pump (200);
    screenshot ("slot-menu-picked-reverb");
}

TEST_F (SlotWindowTest, DragFromTheSurfaceAtTheThreshold)
{
    placeReverb (0, 1);
    // Good only until the drop: the row's module is null once the effect has left. The screen
    // points are therefore worked out first.
    auto& panel = *row (0, 1).module;
    const auto start = onScreen (panel, { 200, 80 });   // the panel's own surface, below the switch
    const auto target = onScreen (row (1, 3), { 142, 46 });

    // 5 px: below the panel's threshold, no drag; released over the same row.
    dragThrough (start, { start + juce::Point<int> (5, 0) });
    EXPECT_EQ (typeOf (0, 1), fxReverb);
    EXPECT_FALSE (board->isDragAndDropActive());

    // 6 px starts the drag; the effect moves where it is released.
    ASSERT_TRUE (moveTo (start));
    ASSERT_TRUE (press());
    ASSERT_TRUE (moveTo (start + juce::Point<int> (6, 0)));
    EXPECT_TRUE (board->isDragAndDropActive());
    const auto mid = (start + target) / 2;
    ASSERT_TRUE (moveTo (mid));
    ASSERT_TRUE (moveTo (target));
    screenshot ("slot-drag-surface-over-target");
    ASSERT_TRUE (release());
    ASSERT_TRUE (pumpUntil ([&] { return row (1, 3).module != nullptr; }, 60000));
    pump (200);
    expectReverbMovedTo (1, 3);
    screenshot ("slot-drag-surface-dropped");
}

TEST_F (SlotWindowTest, DragFromTheNameBoxButNeverFromTheRemoveCorner)
{
    placeReverb (0, 1);
    const auto target = onScreen (row (1, 0), { 142, 46 });

    // Pressed in the remove corner: the pointer travels, nothing moves, nothing is removed.
    {
        auto& panel = *row (0, 1).module;
        const auto corner = onScreen (panel, { panel.getWidth() - 30, 26 });
        // The first 20 px are well past the 6 px that start a drag elsewhere on the panel, so only
        // the corner itself can be holding the drag back.
        dragThrough (corner, { corner + juce::Point<int> (0, 20), target });
        EXPECT_EQ (typeOf (0, 1), fxReverb);
        EXPECT_EQ (typeOf (1, 0), 0);
        screenshot ("slot-drag-remove-corner");
    }

    // From the name box: a 5 px move opens no drag (and the release clicks the box).
    auto& panel = *row (0, 1).module;
    const auto name = onScreen (panel.nameMenu, { 10, 8 });
    ASSERT_TRUE (moveTo (name));
    ASSERT_TRUE (press());
    // Both moves are measured from the press, with the button held throughout, so one press shows
    // each side of the threshold.
    ASSERT_TRUE (moveTo (name + juce::Point<int> (0, 5)));
    EXPECT_FALSE (board->isDragAndDropActive());
    ASSERT_TRUE (moveTo (name + juce::Point<int> (0, 6)));
    EXPECT_TRUE (board->isDragAndDropActive());
    ASSERT_TRUE (moveTo ((name + target) / 2));
    ASSERT_TRUE (moveTo (target));
    screenshot ("slot-drag-name-over-target");
    ASSERT_TRUE (release());
    ASSERT_TRUE (pumpUntil ([&] { return row (1, 0).module != nullptr; }, 60000));
    pump (200);
    expectReverbMovedTo (1, 0);
    screenshot ("slot-drag-name-dropped");
}

namespace
{
struct CountingPanel : FxModule
{
    using FxModule::FxModule;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        FxModule::paint (g);
    }
    int paints = 0;
};

class StutterPreviewWindowTest : public SlotTest
{
protected:
    std::unique_ptr<CountingPanel> show (float pattern)
    {
        set (id ("stuPattern", 0, 0), pattern);
        auto panel = std::make_unique<CountingPanel> (model.parameters, model.slotEditing, knobs, 0, 0, fxStutter);
        panel->setName ("kestrune-stutter-panel");
        panel->setBounds (80, 80, 284, 92);
        panel->addToDesktop (0);
        panel->setVisible (true);
        EXPECT_TRUE (pumpUntil ([&] { return xdotool ({ "search", "--onlyvisible", "--name", "^kestrune-stutter-panel$" }); }));
        EXPECT_TRUE (pumpUntil ([&] { return panel->paints > 0; }));
        // Lets the repaints that follow opening a window die down, so that later counts start from
        // a quiet panel.
        pump (200);
        return panel;
    }
};
} // namespace

TEST_F (StutterPreviewWindowTest, OnlyTheRandomPatternRepaintsOnTheTimer)
{
    {
        auto fixed = show (3.0f);
        const int before = fixed->paints;
        pump (400);   // eight timer periods
        EXPECT_EQ (fixed->paints, before);
        fixed->removeFromDesktop();
    }
    {
        auto random = show (16.0f);
        // While the audio thread draws no new pattern, the timer repaints nothing either.
        int before = random->paints;
        pump (400);
        EXPECT_EQ (random->paints, before);

        // Each new mask from the audio thread shows within a tick or two.
        auto& mask = ProcessorTestSeam::bands (processor)[0].slots[0].effect<StutterEffect>().stutterL.randomMask;
        // Neighbouring masks differ, so each store is a change to notice. Bit 0 is step 0: it
        // plays for 0x0f and 0xa5 and rests for 0x3c.
        for (std::uint8_t m : { std::uint8_t (0x0f), std::uint8_t (0xa5), std::uint8_t (0x3c) })
        {
            before = random->paints;
            mask.store (m);
            EXPECT_TRUE (pumpUntil ([&] { return random->paints > before; }));
            EXPECT_TRUE (random->previewStepPlays (0) == ((m & 1) != 0));
        }
        screenshot ("stutter-preview-random");
        random->removeFromDesktop();
    }
}
