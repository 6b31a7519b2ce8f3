/*
 * Checks a patch store end to end: how typed names turn into paths, how an older folder layout is
 * taken over, when saves and loads are refused, and how a load becomes a timed glide. The tests
 * give the store a temporary folder and a small processor, then compare three results: parameter
 * values, the shown patch name kept in the processor's state, and the files on disk. Refusal tests
 * first set a marker value and a marker name, so a partial change shows up. Glide tests call the
 * timer callback by hand, which makes each step countable, and count the gestures the host would
 * see.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ui_kit/DamagedPatches.h"
#include "ui_kit/Motion.h"
#include "ui_kit/TinyProcessor.h"

using vantle::ui::PresetStore;
using kit_test::FolderStore;
using kit_test::TempDir;
using kit_test::TinyProcessor;

namespace
{
// Lists the files by path relative to dir. Links are not followed, so the looping link in the
// migration rows cannot trap this helper. The sort makes comparisons independent of directory
// order and respects case, which puts "TOP.patch" before "x/mid.patch".
juce::StringArray filesBelow (const juce::File& dir)
{
    juce::StringArray names;
    for (const auto& f : dir.findChildFiles (juce::File::findFiles, true, "*",
                                             juce::File::FollowSymlinks::no))
        names.add (f.getRelativePathFrom (dir));
    names.sort (false);
    return names;
}

// The member order matters: the store is built from proc.apvts and temp.dir, so both come before
// it, and it is destroyed first, while they still exist.
struct StoreTest : ::testing::Test
{
    TempDir temp;
    TinyProcessor proc;
    FolderStore store { proc.apvts, temp.dir };
};
} // namespace

// Cleaning either gives a usable relative name or an empty string, which stands for a refusal.
// Each name that survives is also resolved through a real store, to show that the cleaned form
// stays inside the patches folder.
TEST (PresetStoreNames, CleanNameTable)
{
    struct Case
    {
        const char* typed;
        const char* clean;
    };
    // A ".." part is dropped, not resolved: "a/../b" becomes "a/b", not "b". A name that is too
    // deep is refused as a whole; cutting it down would save under a name nobody typed.
    const Case cases[] = {
        { " bass / fat ", "bass/fat" },
        { "a\\b", "a/b" },
        { "../x", "x" },
        { "a//b", "a/b" },
        { ".", "" },
        { "", "" },
        { "x:y", "xy" },
        { "a/../b", "a/b" },
        { "~/x", "x" },
        { "~", "" },
        { "~/Desktop/x", "Desktop/x" },
        { "a/~b", "a/b" },
        { ".hidden/x", "hidden/x" },
        { "1/2/3/4/5/6/x", "1/2/3/4/5/6/x" },   // six folders: the menu's deepest level
        { "1/2/3/4/5/6/7/x", "" },              // seven: the menu could not show it
    };

    TempDir temp;
    TinyProcessor proc;
    FolderStore store (proc.apvts, temp.dir);

    for (const auto& c : cases)
    {
        const auto clean = PresetStore::cleanName (c.typed);
        EXPECT_EQ (clean, juce::String (c.clean)) << c.typed;
        if (clean.isNotEmpty())
        {
            // This compares paths alone, so no file has to exist.
            EXPECT_TRUE (store.fileFor (clean).isAChildOf (store.folder())) << c.typed;
        }
    }
}

TEST_F (StoreTest, FileForBuildsInsideThePatchesFolder)
{
    EXPECT_EQ (store.folder(), temp.dir.getChildFile ("patches"));
    EXPECT_EQ (store.fileFor ("bass/fat"), temp.dir.getChildFile ("patches").getChildFile ("bass").getChildFile ("fat.patch"));

    // fileFor does not clean what it is given. "../x" would clean to "x", yet here it yields an
    // empty File, so a typed name has to pass through cleanName before it is turned into a path.
    for (const char* escaping : { "../x", "~/x", "~", "a/../../x", "" })
        EXPECT_EQ (store.fileFor (escaping), juce::File()) << escaping;
}

// The shown name is the presetName property of the state tree, not a member of the store, so it
// travels with the processor's state. A tree without the property reads as "init".
TEST_F (StoreTest, CurrentReadsInitWhenAbsent)
{
    EXPECT_EQ (store.current(), "init");
    store.setCurrent ("live/lead");
    EXPECT_EQ (store.current(), "live/lead");
    EXPECT_EQ (proc.apvts.state.getProperty ("presetName").toString(), "live/lead");
}

// Each row prepares two fresh folders, uses a store on the first and inspects the result. The
// second folder stands for files that do not belong to the store.
TEST (PresetStoreMigration, OneFixturePerRow)
{
    struct Row
    {
        const char* what;
        // Runs before the store is constructed, so the store meets the files as they would be
        // found at start-up.
        std::function<void (const juce::File& base, const juce::File& outside)> before;
        std::function<void (FolderStore&)> use;
        std::function<void (const juce::File& base, const juce::File& outside)> expect;
    };

    auto write = [] (const juce::File& f, const char* text) {
        // The parent has to exist before the text can be written, and several rows write some
        // folders deep.
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
    };
    // Called for its effect: asking for the folder is enough to have the old layout taken over.
    // The returned path is not needed.
    auto once = [] (FolderStore& s) { s.folder(); };

    const Row rows[] = {
        { "presets and no patches",
          [&] (const juce::File& b, const juce::File&) { write (b.getChildFile ("presets/a.patch"), "a"); },
          once,
          [] (const juce::File& b, const juce::File&) {
              // The old folder is gone afterwards, so its contents were moved and not copied.
              EXPECT_FALSE (b.getChildFile ("presets").exists());
              EXPECT_EQ (b.getChildFile ("patches/a.patch").loadFileAsString(), "a");
          } },
        { "both folders",
          [&] (const juce::File& b, const juce::File&) {
              write (b.getChildFile ("presets/old.preset"), "old");
              write (b.getChildFile ("patches/new.patch"), "new");
          },
          once,
          [] (const juce::File& b, const juce::File&) {
              // When both folders exist, the new one wins and the old one stays as it was: nothing
              // is merged and no extension in it is changed.
              EXPECT_EQ (b.getChildFile ("presets/old.preset").loadFileAsString(), "old");
              EXPECT_EQ (filesBelow (b.getChildFile ("patches")), juce::StringArray ("new.patch"));
          } },
        { "old files some folders deep, both old extensions",
          [&] (const juce::File& b, const juce::File&) {
              write (b.getChildFile ("presets/x/y/deep.preset"), "1");
              write (b.getChildFile ("presets/x/mid.qerlpreset"), "2");
              write (b.getChildFile ("presets/TOP.Preset"), "3");
          },
          once,
          [] (const juce::File& b, const juce::File&) {
              // Extensions are matched without regard to case, as "TOP.Preset" becomes
              // "TOP.patch", while the base name and the subfolders are kept.
              EXPECT_EQ (filesBelow (b.getChildFile ("patches")),
                         juce::StringArray ("TOP.patch", "x/mid.patch", "x/y/deep.patch"));
          } },
        { "z.preset beside z.patch",
          [&] (const juce::File& b, const juce::File&) {
              write (b.getChildFile ("patches/z.preset"), "older");
              write (b.getChildFile ("patches/z.patch"), "newer");
          },
          once,
          [] (const juce::File& b, const juce::File&) {
              // Renaming z.preset would overwrite the newer z.patch, so on a clash both files keep
              // their names and contents.
              EXPECT_EQ (b.getChildFile ("patches/z.patch").loadFileAsString(), "newer");
              EXPECT_EQ (b.getChildFile ("patches/z.preset").loadFileAsString(), "older");
          } },
        { "a link to a folder outside",
          [&] (const juce::File& b, const juce::File& out) {
              write (out.getChildFile ("c.preset"), "theirs");
              b.getChildFile ("patches").createDirectory();
              // The call is made on the link's target, and the argument is where the link is put:
              // patches/elsewhere points at the outside folder.
              out.createSymbolicLink (b.getChildFile ("patches/elsewhere"), true);
              // a link back to the folder itself would otherwise be walked forever
              b.getChildFile ("patches").createSymbolicLink (b.getChildFile ("patches/loop"), true);
          },
          once,
          [] (const juce::File&, const juce::File& out) {
              // c.preset keeps its old extension, because renaming through the link would alter a
              // folder the store does not own.
              EXPECT_EQ (filesBelow (out), juce::StringArray ("c.preset"));
          } },
        { "the same store used again",
          [&] (const juce::File& b, const juce::File&) { b.getChildFile ("patches").createDirectory(); },
          [&] (FolderStore& s) {
              // This first call uses up the store's one conversion. The file written next
              // therefore keeps its extension, even though folder() is called again.
              s.folder();
              write (s.folder().getChildFile ("later.preset"), "later");
              s.folder();
          },
          [] (const juce::File& b, const juce::File&) {
              EXPECT_EQ (filesBelow (b.getChildFile ("patches")), juce::StringArray ("later.preset"));
          } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // New folders and a new processor for each row keep one row's files, and the conversion
        // already done, from affecting the next.
        TempDir base, outside;
        TinyProcessor proc;
        row.before (base.dir, outside.dir);
        FolderStore store (proc.apvts, base.dir);
        row.use (store);
        row.expect (base.dir, outside.dir);
    }
}

// Index 0 is "init" and the shipped patches follow from 1. With one shipped patch the valid
// indices are 0 and 1, so 2, 99 and -1 all lie outside and fall back to init.
TEST_F (StoreTest, FactoryIndicesOutsideTheShippedListRunInit)
{
    static const char* const shippedText = "<?xml version=\"1.0\"?><STATE><PARAM id=\"gain\" value=\"8\"/></STATE>";
    store.shipped.push_back ({ "warm", shippedText });
    EXPECT_EQ (store.factoryNames(), juce::StringArray ("init", "warm"));

    for (int index : { 0, 2, 99, -1 })
    {
        // Gain and name are moved away on each pass; otherwise the init left by the previous index
        // would satisfy the checks by itself.
        proc.setPlain ("gain", 2.0f);
        store.setCurrent ("other");
        store.loadFactory (index);
        EXPECT_FLOAT_EQ (proc.plain ("gain"), 5.0f) << index;
        EXPECT_EQ (store.current(), "init") << index;
    }

    store.loadFactory (1);
    EXPECT_FLOAT_EQ (proc.plain ("gain"), 8.0f);
    EXPECT_EQ (store.current(), "warm");
}

// A full round trip: save, inspect the text, move every parameter that was set, load, compare. The
// editor's own properties live in the same tree as the parameters but must stay out of the file,
// or loading a patch would resize the window of whoever opens it.
TEST_F (StoreTest, BaseSaveThenLoadRestoresEveryParameter)
{
    proc.apvts.state.setProperty ("uiScale", 1.3, nullptr);
    proc.apvts.state.setProperty ("editorWidth", 900, nullptr);
    proc.setPlain ("gain", 7.25f);
    proc.setPlain ("mix", 0.2f);
    proc.setPlain ("on", 1.0f);
    proc.setPlain ("mode", 2.0f);

    ASSERT_TRUE (store.save ("a/b"));
    EXPECT_EQ (store.current(), "a/b");
    EXPECT_EQ ((double) proc.apvts.state.getProperty ("uiScale"), 1.3);   // the live tree keeps it

    const auto text = store.fileFor ("a/b").loadFileAsString();
    // The header is compared to the byte, including the CRLF line ending.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    for (const char* absent : { "uiScale", "editorWidth", "editorSize" })
        EXPECT_FALSE (text.contains (absent)) << absent;
    EXPECT_TRUE (text.contains ("presetName=\"a/b\""));

    // All four values and the name are changed, so a load that skipped one of them would be
    // caught.
    proc.setPlain ("gain", 1.0f);
    proc.setPlain ("mix", 0.9f);
    proc.setPlain ("on", 0.0f);
    proc.setPlain ("mode", 0.0f);
    store.setCurrent ("elsewhere");

    ASSERT_TRUE (store.load ("a/b"));
    // Gain and mix pass through text and a range conversion, hence the tolerance. The switch and
    // the choice land on whole steps and are compared exactly.
    EXPECT_NEAR (proc.plain ("gain"), 7.25f, 1.0e-4f);
    EXPECT_NEAR (proc.plain ("mix"), 0.2f, 1.0e-6f);
    EXPECT_EQ (proc.plain ("on"), 1.0f);
    EXPECT_EQ (proc.plain ("mode"), 2.0f);
    EXPECT_EQ (store.current(), "a/b");
}

// A parameter the patch does not mention keeps its present value, as mix does at 0.9. The shapeUni
// switch is the exception: it is turned on first, so the 0 read afterwards can only come from the
// load.
TEST_F (StoreTest, MissingParametersKeepTheirValuesExceptUnipolarSwitches)
{
    proc.setPlain ("mix", 0.9f);
    proc.setPlain ("shapeUni", 1.0f);
    ASSERT_TRUE (store.loadText ("old", "<STATE><PARAM id=\"gain\" value=\"3\"/></STATE>"));
    EXPECT_FLOAT_EQ (proc.plain ("gain"), 3.0f);
    EXPECT_FLOAT_EQ (proc.plain ("mix"), 0.9f);
    EXPECT_EQ (proc.plain ("shapeUni"), 0.0f);
    EXPECT_EQ (store.current(), "old");
}

TEST_F (StoreTest, SavesRefuseNamesThatLeaveTheFolderOrCleanToNothing)
{
    // The home folder's entries are counted to show that no "~" is expanded into a real path.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto before = home.findChildFiles (juce::File::findFilesAndDirectories, false).size();

    for (const char* name : { "", ".", "~", "..", "1/2/3/4/5/6/7/x" })
    {
        // The name is set anew for each case, because a refused save must not touch the shown
        // name.
        store.setCurrent ("kept");
        EXPECT_FALSE (store.save (name)) << name;
        EXPECT_EQ (store.current(), "kept") << name;
    }

    // This name is accepted, since it cleans to "Desktop/x"; the file lands in a Desktop folder
    // below the store's own.
    ASSERT_TRUE (store.save ("~/Desktop/x"));
    EXPECT_TRUE (store.folder().getChildFile ("Desktop/x.patch").existsAsFile());
    EXPECT_EQ (home.findChildFiles (juce::File::findFilesAndDirectories, false).size(), before);
}

// A save writes to a temporary file and puts it in place of the patch after opening, writing and
// flushing have all succeeded. The test makes each of the three steps fail in turn through the
// openStream hook.
TEST_F (StoreTest, AFailedWriteLeavesTheOldPatchAndTheShownName)
{
    struct FailingStream : vantle::ui::PatchStream
    {
        FailingStream (juce::File f, int step) : file (std::move (f)), failAt (step) {}
        bool opened() override { return failAt != 0; }
        bool write (const void* data, size_t size) override
        {
            // a full disk: half the bytes arrive
            file.replaceWithData (data, size / 2);
            return failAt != 1;
        }
        bool flush() override { return failAt != 2; }
        juce::File file;
        // Which step reports failure: 0 for opening, 1 for writing, 2 for flushing.
        int failAt;
    };

    proc.setPlain ("gain", 4.0f);
    ASSERT_TRUE (store.save ("z"));
    const auto file = store.fileFor ("z");
    // The bytes of the successful save are the reference for each failed one.
    juce::MemoryBlock good;
    ASSERT_TRUE (file.loadFileAsData (good));

    for (int failAt : { 0, 1, 2 })
    {
        SCOPED_TRACE (failAt);
        // failAt is captured by value because the store holds on to this function after the loop
        // variable is gone.
        store.openStream = [failAt] (const juce::File& temporary) {
            return std::make_unique<FailingStream> (temporary, failAt);
        };
        // A different gain makes the new patch differ from the old, so a file that had been
        // replaced could not pass for the old one.
        proc.setPlain ("gain", 9.0f);
        store.setCurrent ("shown");

        EXPECT_FALSE (store.save ("z"));
        juce::MemoryBlock now;
        ASSERT_TRUE (file.loadFileAsData (now));
        // Comparing bytes also catches a patch that was cut short, not just one that went missing.
        EXPECT_EQ (now, good);
        EXPECT_EQ (filesBelow (store.folder()), juce::StringArray ("z.patch"));   // no temporary left
        EXPECT_EQ (store.current(), "shown");
    }
}

TEST_F (StoreTest, BadFilesAreRefusedAndChangeNothing)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
    };
    const Case cases[] = {
        { "empty", [] (const juce::File& f) { f.replaceWithText (""); } },
        { "not xml", [] (const juce::File& f) { f.replaceWithText ("gain = 9"); } },
        { "oversized",
          [] (const juce::File& f) {
              // The text is well-formed and sets gain to 9, so its size is the one reason to
              // refuse it. The padding alone is as long as the limit, and the tags push it over.
              juce::String big ("<STATE><PARAM id=\"gain\" value=\"9\"/>");
              big << juce::String::repeatedString (" ", (int) vantle::ui::maxPatchFileBytes) << "</STATE>";
              f.replaceWithText (big);
          } },
        { "deeply nested",
          [] (const juce::File& f) {
              // The tags are balanced, so this case is about depth: 100000 levels would overflow
              // the stack of a parser that recurses without a limit.
              f.replaceWithText (juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000));
          } },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); } },
    };

    store.folder().createDirectory();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = store.fileFor ("bad");
        // Recursive, so that whatever the previous case left under this name is cleared, be it a
        // file or a folder.
        file.deleteRecursively();
        c.make (file);
        proc.setPlain ("gain", 2.0f);
        store.setCurrent ("kept");

        EXPECT_FALSE (store.load ("bad"));
        EXPECT_FLOAT_EQ (proc.plain ("gain"), 2.0f);
        EXPECT_EQ (store.current(), "kept");
    }
    EXPECT_FALSE (store.load ("missing"));
}

// A refusal must return, leave the whole state unchanged and leave the file unaltered. Each
// damaged patch goes through the two ways in: load from disk and loadText from memory.
TEST_F (StoreTest, DamagedFilesAreRefusedQuicklyAndLeftAsTheyAre)
{
    const std::string good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                             "<STATE><PARAM id=\"gain\" value=\"9\"/><PARAM id=\"on\" value=\"1\"/></STATE>\r\n";
    store.folder().createDirectory();
    kit_test::writeBytes (store.fileFor ("good"), good);
    // The undamaged text loads and sets gain to 9, so the refusals below are due to the damage and
    // not to the text it started from.
    ASSERT_TRUE (store.load ("good"));
    ASSERT_FLOAT_EQ (proc.plain ("gain"), 9.0f);

    for (const auto& c : kit_test::damagedPatches())
    {
        SCOPED_TRACE (c.what);
        const auto file = kit_test::writeDamaged (store, c, good);
        proc.setPlain ("gain", 2.0f);
        proc.setPlain ("on", 0.0f);
        store.setCurrent ("kept");
        // The whole state is compared as XML, so a change to any parameter or property counts, not
        // just gain and on.
        const auto state = proc.apvts.copyState().toXmlString();
        const kit_test::FileStamp before (file);

        // as the patch menu loads it
        bool loaded = true;
        EXPECT_TRUE (kit_test::endsOnItsOwn (file, [&] { store.morph ([&] { loaded = store.load ("bad"); }); }));
        EXPECT_FALSE (loaded);
        EXPECT_EQ (proc.apvts.copyState().toXmlString(), state);
        EXPECT_TRUE (kit_test::FileStamp (file) == before);
        EXPECT_EQ (store.current(), "kept");

        // the same bytes as text, held in a String whatever they are
        if (! before.bytes.empty())
        {
            EXPECT_FALSE (store.loadText ("bad", juce::String::fromUTF8 (before.bytes.data(), (int) before.bytes.size())));
            EXPECT_EQ (proc.apvts.copyState().toXmlString(), state);
            EXPECT_EQ (store.current(), "kept");
        }
    }
}

//==============================================================================
namespace
{
// Counts the change gestures each parameter sees.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Listens to each parameter of the processor. The counter has to go out of scope before the
    // processor does, as the destructor calls back into it; the tests keep it as a local beside
    // the fixture's longer-lived proc.
    explicit GestureCounter (TinyProcessor& p) : proc (p)
    {
        for (auto* param : proc.getParameters())
            param->addListener (this);
    }
    ~GestureCounter() override
    {
        for (auto* param : proc.getParameters())
            param->removeListener (this);
    }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override
    {
        (starting ? begins : ends)[index]++;
    }
    // Gestures begun and not yet ended, summed over the parameters. Two begins and one end on gain
    // give 1. A host would treat such a parameter as still being held.
    int open() const
    {
        int n = 0;
        // A parameter with no end yet has no entry in ends, and at() would throw for it, hence the
        // count first.
        for (const auto& [index, count] : begins)
            n += count - (ends.count (index) ? ends.at (index) : 0);
        return n;
    }

    TinyProcessor& proc;
    std::map<int, int> begins, ends;
};

// The expected cubic ease-out over 20 ticks of 0.05 each. From 0.2 to 0.8 at tick 5, u is 0.75 and
// the eased part 1 - 0.421875 = 0.578125, giving about 0.547: more than half the way in a quarter
// of the time. At tick 20, u is 0 and the target is reached.
float eased (float start, float target, int tick)
{
    const float u = 1.0f - 0.05f * (float) tick;
    return start + (target - start) * (1.0f - u * u * u);
}
} // namespace

struct MorphTest : StoreTest
{
    // The value in the 0 to 1 range, the scale the glides are checked in; plain() gives real
    // units.
    float norm (const char* id) { return proc.param (id).getValue(); }
    // Steps the glide by an exact number of ticks instead of waiting for the timer.
    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            store.morpher.timerCallback();
    }
    // The load a patch would make: gain from 0.2 to 0.8 of its range, mix by less than the
    // threshold, the switch and the choice jump.
    std::function<void()> load = [this] {
        proc.param ("gain").setValueNotifyingHost (0.8f);
        proc.param ("mix").setValueNotifyingHost (0.5004f);
        proc.param ("on").setValueNotifyingHost (1.0f);
        proc.param ("mode").setValueNotifyingHost (0.5f);
    };

    // Sets the starting points the load moves away from. They are set before a test adds its
    // GestureCounter.
    void SetUp() override
    {
        proc.param ("gain").setValueNotifyingHost (0.2f);
        proc.param ("mix").setValueNotifyingHost (0.5f);
    }
};

TEST_F (MorphTest, GlidesContinuousParametersWithTheEasedCurve)
{
    GestureCounter gestures (proc);
    store.morph (load);

    // The load has already put gain at 0.8; morph moved it back to its old value to start gliding
    // from there.
    EXPECT_FLOAT_EQ (norm ("gain"), 0.2f);
    EXPECT_FLOAT_EQ (norm ("mix"), 0.5004f);   // below the threshold: loaded at once
    EXPECT_EQ (norm ("on"), 1.0f);              // switches and choices are never glided
    EXPECT_EQ (norm ("mode"), 0.5f);
    EXPECT_TRUE (store.morpher.isTimerRunning());

    // The first 19 ticks follow the curve with a tolerance; the twentieth must hit the target
    // exactly and stop the timer.
    for (int t = 1; t <= 19; ++t)
    {
        tick();
        EXPECT_NEAR (norm ("gain"), eased (0.2f, 0.8f, t), 1.0e-4f) << t;
    }
    EXPECT_TRUE (store.morpher.isTimerRunning());
    tick();
    EXPECT_EQ (norm ("gain"), 0.8f);
    EXPECT_FALSE (store.morpher.isTimerRunning());

    const int gain = proc.param ("gain").getParameterIndex();
    // One gesture spans the entire glide, so a host sees a single move and not twenty.
    EXPECT_EQ (gestures.begins[gain], 1);
    EXPECT_EQ (gestures.ends[gain], 1);
    // Gain alone has a gesture: parameters that jump are set without one.
    EXPECT_EQ (gestures.begins.size(), 1u);
    EXPECT_EQ (gestures.open(), 0);
}

// Starting a new morph first puts the running glide on its target and closes its gesture, so that
// each parameter has at most one gesture open. Without that, gain would start over from a halfway
// value.
TEST_F (MorphTest, ASecondMorphFinishesTheFirst)
{
    GestureCounter gestures (proc);
    store.morph (load);
    tick (5);

    store.morph ([this] { proc.param ("gain").setValueNotifyingHost (0.4f); });
    EXPECT_EQ (gestures.open(), 1);
    EXPECT_FLOAT_EQ (norm ("gain"), 0.8f);   // the second glide starts from the first's target
    tick (20);
    EXPECT_FLOAT_EQ (norm ("gain"), 0.4f);
    EXPECT_EQ (gestures.open(), 0);
    EXPECT_EQ (gestures.begins[proc.param ("gain").getParameterIndex()], 2);
}

TEST_F (MorphTest, DestroyingTheStoreMidGlideSetsTargetsAndEndsGestures)
{
    GestureCounter gestures (proc);
    {
        // A second store on the same processor, destroyed at the end of this scope while the
        // counter still listens and can see the gesture end.
        FolderStore other (proc.apvts, temp.dir);
        other.morph (load);
        other.morpher.timerCallback();
    }
    EXPECT_FLOAT_EQ (norm ("gain"), 0.8f);
    EXPECT_EQ (gestures.open(), 0);
}

// A glide gives way to anyone else who sets the parameter: it stops writing, ends its gesture and
// does not jump to its target.
TEST_F (MorphTest, AValueChangedByOthersMidGlideIsLeftAlone)
{
    GestureCounter gestures (proc);
    store.morph (load);
    tick (3);

    proc.param ("gain").setValueNotifyingHost (0.1f);   // host automation, a restore, a drag
    tick();
    EXPECT_FLOAT_EQ (norm ("gain"), 0.1f);
    EXPECT_EQ (gestures.open(), 0);
    EXPECT_FALSE (store.morpher.isTimerRunning());
    // Enough ticks to complete a whole glide, to show that it does not resume.
    tick (20);
    EXPECT_FLOAT_EQ (norm ("gain"), 0.1f);

    // also when the glide is finished by the next load rather than by a tick
    store.morph (load);
    tick (2);
    proc.param ("gain").setValueNotifyingHost (0.3f);
    // An empty function loads nothing, but the running glide is still finished. Finishing must
    // skip gain, which was moved to 0.3 in between, instead of setting it to 0.8.
    store.morph ({});
    EXPECT_FLOAT_EQ (norm ("gain"), 0.3f);
    EXPECT_EQ (gestures.open(), 0);
}

// With reduced motion the loaded value stays where the load put it: no timer runs and no gesture
// is opened. The setting lasts for this scope.
TEST_F (MorphTest, ReducedMotionOnlyLoads)
{
    vantle::ui::ScopedReducedMotion reduced (true);
    GestureCounter gestures (proc);
    store.morph (load);
    EXPECT_FLOAT_EQ (norm ("gain"), 0.8f);
    EXPECT_FALSE (store.morpher.isTimerRunning());
    EXPECT_TRUE (gestures.begins.empty());
}
