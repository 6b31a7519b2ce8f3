/*
 * Drives a preset bar against a store in a temporary folder, without a real window or a running
 * timer. Patch files go into the store's folder, buildMenu lists them and fills an array of their
 * paths, and menuResult turns a chosen ID back into a patch through that same array, so the menu
 * has to be built before a user patch is picked. Results are read from the gain parameter, the
 * store's current name and the text on the name button. The tests call timerCallback by hand where
 * the bar would poll.
 */
#include <gtest/gtest.h>

#include "ui_kit/KitTestSupport.h"
#include "ui_kit/Motion.h"
#include "ui_kit/Platform.h"
#include "ui_kit/PresetBar.h"
#include "ui_kit/TinyProcessor.h"

using vantle::ui::PresetBar;

namespace
{
struct MenuEntry
{
    int id;
    juce::String text;
    bool ticked;
    // 0 for the top level, one more for each sub-menu entered.
    int depth;
};

// Every item of a menu, sub-menus included, depth first; headers and separators as ID 0.
void walk (const juce::PopupMenu& menu, std::vector<MenuEntry>& out, int depth = 0)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        out.push_back ({ item.itemID, item.isSeparator ? juce::String ("---") : item.text, item.isTicked, depth });
        if (item.subMenu != nullptr)
            walk (*item.subMenu, out, depth + 1);
    }
}

// Members are destroyed in reverse order, so the bar goes before the parent, theme and store it
// was built with, and the temporary folders go last.
struct BarTest : ::testing::Test
{
    kit_test::TempDir temp;
    kit_test::TempDir settings;
    kit_test::TinyProcessor proc;
    kit_test::FolderStore store { proc.apvts, temp.dir };
    vantle::ui::Theme theme { settings.settings() };
    juce::Component parent;
    PresetBar bar { theme, store };

    void SetUp() override
    {
        parent.setSize (400, 300);
        parent.addAndMakeVisible (bar);
        bar.setBounds (10, 10, 200, 16);
    }

    // Writes a file below the patches folder and makes missing sub-folders on the way. The default
    // text is the smallest patch used here, a bare root without parameters.
    void touch (const juce::String& relative, const juce::String& text = "<STATE/>")
    {
        const auto f = store.folder().getChildFile (relative);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
    }

    // Returns the flattened menu; the entries are copies, so they outlive the menu itself. A
    // path's index in the array plus 1000 is its menu ID.
    std::vector<MenuEntry> menu (juce::StringArray& paths)
    {
        std::vector<MenuEntry> entries;
        walk (bar.buildMenu (paths), entries);
        return entries;
    }

    // The first entry with this text, depth first, or null. The pointer leads into the vector and
    // dangles once that is assigned again.
    static const MenuEntry* find (const std::vector<MenuEntry>& entries, const juce::String& text)
    {
        for (const auto& e : entries)
            if (e.text == text)
                return &e;
        return nullptr;
    }
};
} // namespace

TEST_F (BarTest, LayoutWithAndWithoutReset)
{
    EXPECT_FALSE (bar.resetButton.isVisible());
    EXPECT_EQ (bar.nameButton.getBounds(), juce::Rectangle<int> (0, 0, 160, 16));
    EXPECT_EQ (bar.saveButton.getBounds(), juce::Rectangle<int> (166, 0, 34, 16));

    bar.showResetButton ("every setting back to its default, and every effect removed");
    EXPECT_TRUE (bar.resetButton.isVisible());
    EXPECT_EQ (bar.resetButton.getTooltip(), "every setting back to its default, and every effect removed");
    // Reset takes the right end and pushes save left by its width and a gap: 166 - 6 - 34 = 126.
    // The name then shrinks from 160 to 120.
    EXPECT_EQ (bar.resetButton.getBounds(), juce::Rectangle<int> (166, 0, 34, 16));
    EXPECT_EQ (bar.saveButton.getBounds(), juce::Rectangle<int> (126, 0, 34, 16));
    EXPECT_EQ (bar.nameButton.getBounds(), juce::Rectangle<int> (0, 0, 120, 16));
}

TEST_F (BarTest, ShowsTheLastPartOfANameSetDirectlyWithinOnePoll)
{
    EXPECT_EQ (bar.nameButton.text, "init");
    proc.apvts.state.setProperty ("presetName", "live/lead", nullptr);   // a host restore
    bar.timerCallback();
    EXPECT_EQ (bar.nameButton.text, "lead");
}

TEST_F (BarTest, ResetRunsTheOwnersResetOrGlidesToInit)
{
    // Without reduced motion the gain would glide to its new value, and the checks right after the
    // click would read it on the way.
    vantle::ui::ScopedReducedMotion jump (true);
    proc.setPlain ("gain", 9.0f);
    store.setCurrent ("mine");

    int resets = 0;
    bar.onReset = [&] { ++resets; };
    bar.resetButton.onClick();
    EXPECT_EQ (resets, 1);
    // The owner's reset replaces the bar's own, so neither the gain nor the current name moves.
    EXPECT_FLOAT_EQ (proc.plain ("gain"), 9.0f);
    EXPECT_EQ (store.current(), "mine");

    bar.onReset = nullptr;
    bar.resetButton.onClick();
    EXPECT_FLOAT_EQ (proc.plain ("gain"), 5.0f);
    EXPECT_EQ (store.current(), "init");
}

TEST_F (BarTest, MenuListsFactoryAndUserPatchesInOrder)
{
    store.shipped.push_back ({ "kyoto", "<STATE/>" });
    juce::StringArray paths;

    // no patches yet: no "yours" header
    auto entries = menu (paths);
    EXPECT_EQ (find (entries, "yours"), nullptr);
    EXPECT_TRUE (paths.isEmpty());

    // These files pair what is listed with what is left out: an extension in capitals counts,
    // while other file types, names starting with a dot and a seventh folder level do not.
    touch ("a.patch");
    touch ("x/b.patch");
    touch ("B.patch");
    touch ("c.PATCH");
    touch ("empty/notes.txt");
    touch (".git/hidden.patch");
    touch (".a_temp1f2e.patch");
    touch ("1/2/3/4/5/6/six.patch");
    touch ("1/2/3/4/5/6/7/seven.patch");
    store.extraFolders.push_back ({ "impulse", temp.dir.getChildFile ("irs") });

    store.setCurrent ("x/b");
    paths.clear();
    entries = menu (paths);

    // sub-folders before a folder's own files, case ignored, every level to six deep
    EXPECT_EQ (paths, juce::StringArray ("1/2/3/4/5/6/six", "x/b", "a", "B", "c"));
    const auto* b = find (entries, "b");
    ASSERT_NE (b, nullptr);
    // "x/b" is at index 1 of the paths, so 1000 + 1.
    EXPECT_EQ (b->id, 1001);
    EXPECT_TRUE (b->ticked);
    EXPECT_EQ (b->depth, 1);
    EXPECT_EQ (find (entries, "a")->id, 1002);
    EXPECT_FALSE (find (entries, "a")->ticked);
    EXPECT_EQ (find (entries, "c")->id, 1004);
    EXPECT_EQ (find (entries, "six")->depth, 6);

    // "7" and "empty" are folders: one with no patch to list gets no sub-menu either.
    for (const char* absent : { "seven", "7", "empty", ".git", "hidden", ".a_temp1f2e" })
        EXPECT_EQ (find (entries, absent), nullptr) << absent;

    ASSERT_NE (find (entries, "yours"), nullptr);
    EXPECT_EQ (find (entries, "show patches folder")->id, PresetBar::patchesFolderId);
    EXPECT_EQ (find (entries, "show impulse folder")->id, PresetBar::firstExtraFolderId);

    // factory entries: ticked only on an exact match
    for (const char* current : { "kyoto", "Kyoto", "kyoto/x" })
    {
        store.setCurrent (current);
        paths.clear();
        entries = menu (paths);
        EXPECT_EQ (find (entries, "init")->id, 1);
        EXPECT_EQ (find (entries, "kyoto")->id, 2);
        EXPECT_EQ (find (entries, "kyoto")->ticked, juce::String (current) == "kyoto") << current;
        EXPECT_FALSE (find (entries, "init")->ticked);
    }
}

TEST_F (BarTest, PatchIdsStopBeforeTheFolderItems)
{
    const auto dir = store.folder();
    dir.createDirectory();
    // Ten more files than there are IDs for. They are empty, so the listing cannot depend on what
    // a patch contains.
    for (int i = 0; i < 8010; ++i)
        dir.getChildFile ("p" + juce::String (i).paddedLeft ('0', 5) + ".patch").create();

    juce::StringArray paths;
    const auto entries = menu (paths);
    EXPECT_EQ (paths.size(), 8000);
    int highest = 0;
    for (const auto& e : entries)
        if (e.id != PresetBar::patchesFolderId)
            highest = juce::jmax (highest, e.id);
    EXPECT_EQ (highest, PresetBar::lastUserId);
}

TEST_F (BarTest, MenuChoicesLoadAndReveal)
{
    vantle::ui::ScopedReducedMotion jump (true);
    juce::StringArray launched;
    vantle::ui::platform::setLauncherForTesting ([&] (const juce::StringArray& command) { launched = command; });

    store.shipped.push_back ({ "warm", "<STATE><PARAM id=\"gain\" value=\"8\"/></STATE>" });
    touch ("live/lead.patch", "<STATE><PARAM id=\"gain\" value=\"3\"/></STATE>");
    juce::StringArray paths;
    bar.buildMenu (paths);

    bar.menuResult (1000, paths);
    EXPECT_FLOAT_EQ (proc.plain ("gain"), 3.0f);
    EXPECT_EQ (store.current(), "live/lead");
    bar.timerCallback();
    EXPECT_EQ (bar.nameButton.text, "lead");

    // Factory IDs start at 1 with "init", so 2 is the first shipped patch.
    bar.menuResult (2, paths);
    EXPECT_FLOAT_EQ (proc.plain ("gain"), 8.0f);
    EXPECT_EQ (store.current(), "warm");

    // JUCE reports 0 when a menu is closed without a choice.
    bar.menuResult (0, paths);
    // With one path in the array, 1000 is the only valid user ID.
    bar.menuResult (1001, paths);   // out of range: nothing
    EXPECT_EQ (store.current(), "warm");

    store.folder().deleteRecursively();
    bar.menuResult (PresetBar::patchesFolderId, paths);
    EXPECT_TRUE (store.folder().isDirectory());   // made first, so it can be shown
    EXPECT_EQ (launched, juce::StringArray ("xdg-open", store.folder().getFullPathName()));
    vantle::ui::platform::setLauncherForTesting (nullptr);
}

TEST_F (BarTest, RefusedPickSaysSoUntilTheNameChangesOrTimePasses)
{
    vantle::ui::ScopedReducedMotion jump (true);
    proc.setPlain ("gain", 7.0f);
    store.setCurrent ("mine");
    touch ("bad.patch", "not a patch at all");
    juce::StringArray paths;
    bar.buildMenu (paths);
    ASSERT_EQ (paths, juce::StringArray ("bad"));

    bar.menuResult (PresetBar::firstUserId, paths);
    // A refused patch changes neither the parameters nor the current name, and its file keeps its
    // text.
    EXPECT_FLOAT_EQ (proc.plain ("gain"), 7.0f);
    EXPECT_EQ (store.current(), "mine");
    EXPECT_EQ (bar.nameButton.text, "the patch could not be loaded");
    EXPECT_EQ (store.folder().getChildFile ("bad.patch").loadFileAsString(), "not a patch at all");

    // Runs one poll fewer than the notice lasts, so it must still show; the next poll brings the
    // name back.
    for (int i = 1; i < PresetBar::noticePolls; ++i)
        bar.timerCallback();
    EXPECT_EQ (bar.nameButton.text, "the patch could not be loaded");
    bar.timerCallback();
    EXPECT_EQ (bar.nameButton.text, "mine");

    // a host restore names another patch meanwhile: that name shows at the next poll
    bar.menuResult (PresetBar::firstUserId, paths);
    proc.apvts.state.setProperty ("presetName", "live/other", nullptr);
    bar.timerCallback();
    EXPECT_EQ (bar.nameButton.text, "other");

    // the user moving on takes it away at once
    for (const auto& next : std::initializer_list<std::function<void()>> { [&] { bar.askName(); }, [&] { bar.reset(); } })
    {
        bar.menuResult (PresetBar::firstUserId, paths);
        ASSERT_EQ (bar.nameButton.text, "the patch could not be loaded");
        next();
        EXPECT_NE (bar.nameButton.text, "the patch could not be loaded");
    }
    EXPECT_EQ (bar.nameButton.text, "init");
}

TEST_F (BarTest, SavePromptOpensPrefilledAndAsksOnlyForOthersFiles)
{
    // "init" and factory names are not offered as file names; a user patch is offered with its
    // folder, ready to be saved over.
    for (const auto& [current, prefill] : { std::pair { "init", "" }, { "warm", "" }, { "live/lead", "live/lead" } })
    {
        store.shipped = { { "warm", "<STATE/>" } };
        store.setCurrent (current);
        bar.askName();
        ASSERT_NE (bar.saveWindow, nullptr);
        EXPECT_TRUE (bar.saveWindow->isVisible());
        EXPECT_EQ (bar.saveWindow->editor.getText(), juce::String (prefill)) << current;
        EXPECT_EQ (bar.saveWindow->getBounds(), parent.getLocalBounds());
        // Closes the prompt so that the next pass opens one with its own prefill.
        bar.saveWindow->dismiss();
    }

    // "presetName" arrived with a host project and names a file this store never touched
    touch ("live/lead.patch");
    // Setting the name alone does not make the file the user's own; only the load below does.
    store.setCurrent ("live/lead");
    EXPECT_TRUE (bar.wouldReplaceOther ("live/lead"));
    EXPECT_FALSE (bar.wouldReplaceOther ("new/name"));

    ASSERT_TRUE (store.load ("live/lead"));
    EXPECT_FALSE (bar.wouldReplaceOther ("live/lead"));
    ASSERT_TRUE (store.save ("mine"));
    EXPECT_FALSE (bar.wouldReplaceOther ("mine"));
    // Saving "mine" made it the current patch, so "live/lead" needs a question again although it
    // was loaded before.
    EXPECT_TRUE (bar.wouldReplaceOther ("live/lead"));   // another file than the current one
}
