/*
 * Tests the preset store directly, without an editor: saving, loading, the factory patches and the
 * refusal of bad files. The fixture joins a processor, an editor model and a store with a private
 * folder, so a test changes state through the model, sends it through the store and reads it back
 * from the processor. A failed save or load must leave the state, the current name and the files
 * as they were. The fixture counts onLoaded calls, which shows whether a load took effect.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "dsp/FxParams.h"
#include "editor/EditorModel.h"
#include "editor/preset_bar/KestrunePresets.h"
#include "processor/ProcessorFixture.h"
#include "platform/MakerFolder.h"
#include "ui_kit/DamagedPatches.h"

namespace
{
// The product store with its plug-in folder in a private temporary folder.
class TempPresets : public KestrunePresets
{
public:
    // The folder is made in the body because base gets its path only after the KestrunePresets
    // part has been built.
    explicit TempPresets (MultibandFXProcessor& p) : KestrunePresets (p.parameters(), p.stateAccess())
    {
        base.createDirectory();
    }
    ~TempPresets() override { base.deleteRecursively(); }

    // Redirects the store away from the maker's folder, so a test run leaves the user's own
    // patches alone.
    juce::File pluginFolder() const override { return base; }

    // Named uniquely: the suite's processes run at the same time.
    juce::File base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("kestrune-presets-" + juce::Uuid().toString());
};

struct PresetsTest : ::testing::Test
{
    MultibandFXProcessor proc;
    EditorModel model { proc };
    // Built from the processor and declared after it, so it is destroyed first.
    TempPresets presets { proc };
    int loaded = 0;

    void SetUp() override { presets.onLoaded = [this] { ++loaded; }; }

    float value (const char* id) { return testing_support::getParam (proc, id); }
    void set (const char* id, float v) { testing_support::setParam (proc, id, v); }

    // Searches subfolders too and gives paths relative to the patch folder, so a leftover
    // temporary file shows up wherever it lies.
    juce::StringArray filesInFolder()
    {
        juce::StringArray names;
        for (const auto& f : presets.folder().findChildFiles (juce::File::findFiles, true))
            names.add (f.getRelativePathFrom (presets.folder()));
        return names;
    }
};
} // namespace

// Uses the plain store, because the override in TempPresets would hide the very paths that are
// checked.
TEST (KestrunePresetsFolder, PatchesLiveInTheMakersFolder)
{
    MultibandFXProcessor proc;
    KestrunePresets presets { proc.parameters(), proc.stateAccess() };
    EXPECT_EQ (presets.pluginFolder(), vantle::makerFolder().getChildFile ("Kestrune"));
    EXPECT_EQ (presets.folder(), vantle::makerFolder().getChildFile ("Kestrune").getChildFile ("patches"));
    // The order matters: loadFactory takes an index into this list, so 0 is init and 1 is kyoto.
    EXPECT_EQ (presets.factoryNames(), juce::StringArray ("init", "kyoto"));
}

TEST_F (PresetsTest, SavedPatchComesBackWholeAndKeepsTheScale)
{
    // Sets something of each kind that a patch carries: slot types, assignments, a band's LFO page
    // and plain parameters. The scale is set as well, as the one thing that must not be carried.
    model.slotEditing.setFxType (0, 1, fxReverb);
    model.slotEditing.setFxType (2, 3, fxGranular);
    model.modulation.setAssignments ({ { "rvMix0_1", 2 }, { "xoverLM", 5 } });
    model.modulation.setLfoPage (1, 1);
    set ("rvMix0_1", 6.5f);
    set ("xoverLM", 700.0f);
    set ("lfoUni3", 1.0f);
    model.state.setUiScale (1.3);

    ASSERT_TRUE (presets.save ("bass/fat"));
    EXPECT_EQ (presets.current(), "bass/fat");
    EXPECT_DOUBLE_EQ ((double) model.state.getUiScale(), 1.3);   // the live state keeps its scale

    const auto text = presets.fileFor ("bass/fat").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // With every CRLF taken out, no lone line feed may be left, so the line ends are the same
    // throughout.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_FALSE (text.contains ("uiScale"));
    EXPECT_TRUE (text.contains ("presetName=\"bass/fat\""));

    // Moves everything away from what was saved, so that whatever matches after the load came from
    // the file. The scale goes from 1.3 to 1.0 and has to stay at 1.0.
    model.state.resetAllParams();
    model.state.setUiScale (1.0);
    presets.setCurrent ("other");

    ASSERT_TRUE (presets.load ("bass/fat"));
    EXPECT_EQ (model.slotEditing.fxType (0, 1), fxReverb);
    EXPECT_EQ (model.slotEditing.fxType (2, 3), fxGranular);
    EXPECT_EQ (model.modulation.getAssignments(), (std::map<juce::String, int> { { "rvMix0_1", 2 }, { "xoverLM", 5 } }));
    EXPECT_EQ (model.modulation.lfoPage (1), 1);
    EXPECT_NEAR (value ("rvMix0_1"), 6.5f, 1.0e-3f);
    EXPECT_NEAR (value ("xoverLM"), 700.0f, 1.0e-2f);
    EXPECT_EQ (value ("lfoUni3"), 1.0f);
    EXPECT_DOUBLE_EQ ((double) model.state.getUiScale(), 1.0);
    EXPECT_EQ (presets.current(), "bass/fat");
    // The load alone has fired onLoaded; the save before it must not.
    EXPECT_EQ (loaded, 1);

    // with no scale in the state, none appears from the file either
    model.state.setStateProperty (StateAccess::uiScaleId, {});
    ASSERT_TRUE (presets.load ("bass/fat"));
    EXPECT_TRUE (model.state.getUiScale().isVoid());
}

// Lets a save over an existing patch fail at three different steps. Each time the old file must
// keep its bytes and the current name must not change.
TEST_F (PresetsTest, AFailedWriteKeepsTheOldPatchAndTheShownName)
{
    // Fails at one chosen step, with the others reporting success: failAt 0 is opened, 1 is write
    // and 2 is flush.
    struct FailingStream : vantle::ui::PatchStream
    {
        FailingStream (juce::File f, int step) : file (std::move (f)), failAt (step) {}
        bool opened() override { return failAt != 0; }
        bool write (const void* data, size_t size) override
        {
            // A third of the data does reach the temporary file, so there is a partial file that
            // must neither replace the patch nor stay behind.
            file.replaceWithData (data, size / 3);   // the disk filled up
            return failAt != 1;
        }
        bool flush() override { return failAt != 2; }
        juce::File file;
        int failAt;
    };

    model.slotEditing.setFxType (1, 0, fxChorus);
    ASSERT_TRUE (presets.save ("live/lead"));
    // Compared as raw bytes, so a rewrite that differs only in its line ends would also be
    // noticed.
    juce::MemoryBlock good;
    ASSERT_TRUE (presets.fileFor ("live/lead").loadFileAsData (good));

    const char* steps[] = { "cannot open", "short write", "failed flush" };
    for (int step = 0; step < 3; ++step)
    {
        SCOPED_TRACE (steps[step]);
        presets.openStream = [step] (const juce::File& temporary) {
            return std::make_unique<FailingStream> (temporary, step);
        };
        // Slot and name both differ from the saved patch here. A write that slips through, or a
        // name changed too early, cannot pass unnoticed.
        model.slotEditing.setFxType (1, 0, fxDelay);
        presets.setCurrent ("shown");

        EXPECT_FALSE (presets.save ("live/lead"));
        juce::MemoryBlock now;
        ASSERT_TRUE (presets.fileFor ("live/lead").loadFileAsData (now));
        EXPECT_EQ (now, good);
        // The patch must be the only file left, with no temporary one beside it.
        EXPECT_EQ (filesInFolder(), juce::StringArray ("live/lead.patch"));
        EXPECT_EQ (presets.current(), "shown");
    }

    // a state that had no name gets none back
    model.state.setStateProperty (StateAccess::presetNameId, {});
    // openStream still makes the stream of the last round, which fails in flush. The name property
    // must end up absent again, which isVoid tells apart from an empty name.
    EXPECT_FALSE (presets.save ("live/lead"));
    EXPECT_TRUE (model.state.getPresetName().isVoid());
}

TEST_F (PresetsTest, BadFilesLoadNothing)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
    };
    const Case cases[] = {
        { "empty", [] (const juce::File& f) { f.replaceWithText (""); } },
        { "foreign", [] (const juce::File& f) { f.replaceWithText ("<html><body>not a patch</body></html>"); } },
        { "not xml", [] (const juce::File& f) { f.replaceWithText ("PK\x03\x04 zip bytes"); } },
        { "oversized",
          [] (const juce::File& f) {
              juce::FileOutputStream out (f);
              out.writeText ("<?xml version=\"1.0\"?><STATE><STATE presetName=\"big\"/>", false, false, nullptr);
              // These spaces alone come to maxPatchFileBytes, so the text around them takes the
              // file over that size.
              out.writeRepeatedByte (' ', (size_t) vantle::ui::maxPatchFileBytes);
              out.writeText ("</STATE>", false, false, nullptr);
          } },
        { "nested without end",
          [] (const juce::File& f) {
              // That is 200001 opening tags and no closing one. A parser that calls itself once
              // for each level would go down that far before it met the end.
              f.replaceWithText ("<STATE>" + juce::String::repeatedString ("<STATE>", 200000));
          } },
    };

    presets.folder().createDirectory();
    // Values away from the defaults, so a load that resets the state before it finds the file bad
    // would be caught.
    model.slotEditing.setFxType (0, 0, fxSaturation);
    set ("volume", -6.0f);
    presets.setCurrent ("kept");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.make (presets.fileFor ("bad"));
        EXPECT_FALSE (presets.load ("bad"));
        EXPECT_EQ (model.slotEditing.fxType (0, 0), fxSaturation);
        EXPECT_NEAR (value ("volume"), -6.0f, 1.0e-3f);
        EXPECT_EQ (presets.current(), "kept");
        EXPECT_EQ (loaded, 0);
    }

    EXPECT_FALSE (presets.load ("missing"));
    EXPECT_FALSE (presets.loadText ("empty", {}));
    // Spaces, slashes and a dot leave nothing to name a file by, so the save is refused and the
    // current name stays.
    EXPECT_FALSE (presets.save ("  / . /"));
    EXPECT_EQ (presets.current(), "kept");
}

TEST_F (PresetsTest, KyotoGivesItsOutlineAndInitEmptiesEverything)
{
    // Leftovers that kyoto does not have: its slot 3 in band 0 is empty and all six polarities are
    // off. The factory load has to clear them and not just add its own settings, while the scale
    // must stay.
    set ("lfoUni0", 1.0f);
    set ("lfoUni2", 1.0f);
    model.slotEditing.setFxType (0, 3, fxReverb);
    model.state.setUiScale (1.2);

    presets.loadFactory (1);
    EXPECT_EQ (presets.current(), "kyoto");
    EXPECT_EQ (loaded, 1);
    EXPECT_DOUBLE_EQ ((double) model.state.getUiScale(), 1.2);

    // Rows are the bands, columns the five slots of each.
    const int types[3][5] = {
        { fxWavefolder, fxNone, fxPhaser, fxNone, fxNone },
        { fxDigital, fxDoubler, fxFlanger, fxDelay, fxNone },
        { fxDigital, fxSampleDelay, fxStutter, fxNone, fxNone },
    };
    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 5; ++s)
            EXPECT_EQ (model.slotEditing.fxType (b, s), types[b][s]) << b << "," << s;

    // The target belongs to band 2, slot 2, where the table above has the stutter; LFO 3 drives
    // it.
    EXPECT_EQ (model.modulation.getAssignments(), (std::map<juce::String, int> { { "stuPattern2_2", 3 } }));
    EXPECT_NEAR (value ("xoverLM"), 259.884f, 1.0e-3f);
    EXPECT_NEAR (value ("xoverMH"), 1579.538f, 1.0e-3f);
    EXPECT_EQ (value ("slopeLM"), 3.0f);
    EXPECT_EQ (value ("slopeMH"), 3.0f);
    for (const char* on : { "bandCompOn0", "bandCompOn1", "bandCompOn2" })
        EXPECT_EQ (value (on), 1.0f) << on;
    EXPECT_EQ (value ("bandLevel1"), 10.0f);
    for (int lfo = 0; lfo < 6; ++lfo)
        EXPECT_EQ (value (("lfoUni" + juce::String (lfo)).toRawUTF8()), 0.0f) << lfo;
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ (model.modulation.lfoPage (b), 0);

    // init goes on top of kyoto, so the empty slots and xoverLM moving from 259.884 to 500 show
    // that it really takes a patch away.
    presets.loadFactory (0);
    EXPECT_EQ (presets.current(), "init");
    EXPECT_EQ (loaded, 2);
    for (int b = 0; b < 3; ++b)
        for (int s = 0; s < 5; ++s)
            EXPECT_EQ (model.slotEditing.fxType (b, s), fxNone) << b << "," << s;
    EXPECT_TRUE (model.modulation.getAssignments().empty());
    EXPECT_NEAR (value ("xoverLM"), 500.0f, 1.0e-3f);
}

// Compares with no reference sound. The output has to be finite, audible and below a fixed peak on
// both channels.
TEST_F (PresetsTest, KyotoPlaysAFinishedSound)
{
    presets.loadFactory (1);
    // The patch is in place before this call, so the render starts on it and not in the middle of
    // a change.
    proc.prepareToPlay (48000.0, 256);

    // a mix of a low tone, a middle tone and noise at a musical level
    const int n = 48000 * 3;
    auto input = testing_support::sine (110.0f, 48000.0f, n, 0.2f);
    const auto mid = testing_support::sine (880.0f, 48000.0f, n, 0.1f);
    const auto hiss = testing_support::noise (n, 0.05f);
    for (int i = 0; i < n; ++i)
        input[(size_t) i] += mid[(size_t) i] + hiss[(size_t) i];

    const auto out = testing_support::render (proc, input, 256);
    for (const auto* channel : { &out.left, &out.right })
    {
        const double level = testing_support::toDb (testing_support::rms (*channel, 48000));
        EXPECT_TRUE (std::all_of (channel->begin(), channel->end(), [] (float x) { return std::isfinite (x); }));
        EXPECT_GT (level, -30.0);                              // not silent
        EXPECT_LT (testing_support::peak (*channel), 0.95f);   // under the limiter's ceiling, never clipped
    }
}

// Goes through the shared list of damaged files and compares the complete plug-in state before and
// after each attempt, together with the file itself.
TEST_F (PresetsTest, DamagedFilesAreRefusedQuicklyAndLeftAsTheyAre)
{
    // Takes the state as a host would save it, so one comparison covers everything that is stored
    // there.
    auto stateNow = [this] {
        juce::MemoryBlock block;
        proc.getStateInformation (block);
        return block;
    };

    model.slotEditing.setFxType (1, 2, fxReverb);
    set ("volume", -20.0f);
    const auto goodBlock = stateNow();
    const std::string good (static_cast<const char*> (goodBlock.getData()), goodBlock.getSize());

    presets.folder().createDirectory();
    // The undamaged bytes come from the host state and must load as a patch. This shows that the
    // refusals below are due to the damage and not to where the bytes came from.
    kit_test::writeBytes (presets.fileFor ("good"), good);
    model.state.resetAllParams();
    ASSERT_TRUE (presets.load ("good"));
    ASSERT_EQ (model.slotEditing.fxType (1, 2), fxReverb);
    // The good load above has counted once; from here on the count has to stay at 0.
    loaded = 0;

    for (const auto& c : kit_test::damagedPatches())
    {
        SCOPED_TRACE (c.what);
        const auto file = kit_test::writeDamaged (presets, c, good);
        // Every round starts from the same state, and one unlike the good bytes, which hold a
        // reverb in slot (1, 2) and a volume of -20. A load that applies only a part would
        // therefore show.
        model.state.resetAllParams();
        model.slotEditing.setFxType (0, 0, fxSaturation);
        set ("volume", -6.0f);
        presets.setCurrent ("kept");
        // Taken after the setup and right before the load, so that any difference found afterwards
        // is the load's doing.
        const auto state = stateNow();
        const kit_test::FileStamp before (file);

        // as the patch menu loads it
        bool result = true;
        EXPECT_TRUE (kit_test::endsOnItsOwn (file, [&] { presets.morph ([&] { result = presets.load ("bad"); }); }));
        // result starts out true, so this also fails if morph never runs the load.
        EXPECT_FALSE (result);
        EXPECT_EQ (stateNow(), state);
        EXPECT_TRUE (kit_test::FileStamp (file) == before);
        EXPECT_EQ (presets.current(), "kept");
        EXPECT_EQ (loaded, 0);

        // the same bytes as text, held in a String whatever they are
        if (! before.bytes.empty())
        {
            EXPECT_FALSE (presets.loadText ("bad", juce::String::fromUTF8 (before.bytes.data(), (int) before.bytes.size())));
            // Text given directly has to be refused as cleanly as the file was, against the same
            // record of the state.
            EXPECT_EQ (stateNow(), state);
            EXPECT_EQ (loaded, 0);
        }
    }
}
