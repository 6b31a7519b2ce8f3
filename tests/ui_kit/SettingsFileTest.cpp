/*
 * Checks how Theme's settings move between memory and disk. Edits stay in memory until save or
 * destruction, and a save merges this instance's own changes into what the file holds by then, so
 * several instances can share one file. The tests write a file, open one or more themes on it,
 * change values and read the file back separately. A file that cannot be parsed must be left as it
 * is.
 */
#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "ui_kit/MakerFolder.h"
#include "ui_kit/Theme.h"

using namespace vantle::ui;
using kit_test::readSettings;
using kit_test::writeSettings;

namespace
{
// Each test gets its own temporary folder, so no settings carry over from one test to the next.
class SettingsFileTest : public ::testing::Test
{
protected:
    juce::File file() const { return temp.settings(); }

    kit_test::TempFolder temp;
};

juce::StringPairArray pairs (std::initializer_list<std::pair<const char*, const char*>> list)
{
    // The false makes key lookup case-sensitive, in line with ignoreCaseOfKeyNames being false in
    // the shared options.
    juce::StringPairArray values (false);
    for (const auto& [k, v] : list)
        values.set (k, v);
    return values;
}
} // namespace

TEST_F (SettingsFileTest, SharedFileIsFamilySettingsInTheMakersFolder)
{
    EXPECT_EQ (sharedSettingsFile(), vantle::makerFolder().getChildFile ("family.settings"));

    const auto o = sharedSettingsOptions();
    EXPECT_EQ (o.applicationName, "family");
    EXPECT_EQ (o.filenameSuffix, ".settings");
    EXPECT_EQ (o.folderName, "vantle.music");
    EXPECT_EQ (o.osxLibrarySubFolder, "Application Support");
    EXPECT_EQ (o.storageFormat, juce::PropertiesFile::storeAsXML);
    // A negative delay turns off timed saving; otherwise an edit could reach the disk without a
    // call to save.
    EXPECT_EQ (o.millisecondsBeforeSaving, -1);
    EXPECT_FALSE (o.ignoreCaseOfKeyNames);
    EXPECT_FALSE (o.commonToAllUsers);
    EXPECT_FALSE (o.doNotSave);
    EXPECT_EQ (o.processLock, nullptr);

    // Constructing and destroying a theme on the real file writes nothing when nothing changed.
    const bool existed = sharedSettingsFile().exists();
    {
        Theme theme;
        EXPECT_EQ (theme.settings->getFile(), sharedSettingsFile());
    }
    EXPECT_EQ (sharedSettingsFile().exists(), existed);
}

TEST_F (SettingsFileTest, EditReachesTheDiskOnlyOnSaveOrDestruction)
{
    {
        Theme theme (file());
        theme.settings->setValue ("riso.light.teal", "102030");
        // Setting a value does not even create the file.
        EXPECT_FALSE (file().exists());
        ASSERT_TRUE (theme.settings->save());
        EXPECT_EQ (readSettings (file())["riso.light.teal"], "102030");

        theme.settings->setValue ("riso.light.teal", "405060");
        EXPECT_EQ (readSettings (file())["riso.light.teal"], "102030");
    }
    // Nothing called save after the second edit, so the destructor at the end of the scope must
    // have written it.
    EXPECT_EQ (readSettings (file())["riso.light.teal"], "405060");

    // Stored in a form a later theme reads back.
    Theme again (file());
    EXPECT_EQ (kit_test::hex (again.paletteFor (true).teal), "ff405060");
}

TEST_F (SettingsFileTest, ReloadTakesTheFilesKeysAndKeepsKeysOnlyInMemory)
{
    writeSettings (file(), pairs ({ { "riso.light.panel", "111111" } }));
    Theme theme (file());
    theme.settings->setValue ("riso.light.panel", "222222"); // the file holds this key
    theme.settings->setValue ("riso.light.label", "333333"); // the file lacks this one

    writeSettings (file(), pairs ({ { "riso.light.panel", "444444" }, { "riso.dark.paper", "555555" } }));
    // Where both sides hold a key the file wins, so the unsaved 222222 gives way to 444444. The
    // label stays because the file has no such key, and the dark paper is new to this instance.
    ASSERT_TRUE (theme.settings->reload());

    EXPECT_EQ (theme.settings->getValue ("riso.light.panel"), "444444");
    EXPECT_EQ (theme.settings->getValue ("riso.light.label"), "333333");
    EXPECT_EQ (theme.settings->getValue ("riso.dark.paper"), "555555");
}

TEST_F (SettingsFileTest, ClosingOneInstanceKeepsWhatAnotherSaved)
{
    // This instance loads before the other one saves, so its picture of the file is out of date
    // when it closes.
    auto a = std::make_unique<Theme> (file());
    {
        Theme b (file());
        b.light = false;
        b.settings->setValue ("light", false);
        b.settings->setValue ("riso.dark.teal", "0a0b0c");
        ASSERT_TRUE (b.settings->save());
    }

    // A still holds its stale look and edits a colour of its own.
    EXPECT_TRUE (a->settings->getBoolValue ("light", true));
    a->settings->setValue ("riso.light.yellow", "aabbcc");
    // Destruction saves. Only the yellow edit may be carried over; writing back the whole stale
    // set would lose the other instance's values.
    a.reset();

    const auto disk = readSettings (file());
    // A false boolean is stored as the text "0".
    EXPECT_EQ (disk["light"], "0");
    EXPECT_EQ (disk["riso.dark.teal"], "0a0b0c");
    EXPECT_EQ (disk["riso.light.yellow"], "aabbcc");
}

TEST_F (SettingsFileTest, RemovalsReachTheDiskWithoutTouchingOtherKeys)
{
    writeSettings (file(), pairs ({ { "riso.light.pink", "010101" }, { "riso.light.violet", "020202" } }));
    // Both instances start with both keys, so the first still remembers violet as 020202 after the
    // second has saved 030303.
    Theme a (file());
    Theme b (file());

    b.settings->setValue ("riso.light.violet", "030303");
    ASSERT_TRUE (b.settings->save());

    // A removal has to be remembered as a change of its own: a merge that only added or replaced
    // values would bring pink back from the file.
    a.settings->removeValue ("riso.light.pink");
    ASSERT_TRUE (a.settings->save());

    const auto disk = readSettings (file());
    EXPECT_FALSE (disk.containsKey ("riso.light.pink"));
    EXPECT_EQ (disk["riso.light.violet"], "030303");
}

TEST_F (SettingsFileTest, UnreadableFileIsNeverOverwritten)
{
    // The XML breaks off inside a tag. The light value of 0 in it must not be used, so the theme
    // starts with its default light look.
    const juce::String damaged = "<PROPERTIES><VALUE name=\"light\" val=\"0\"";
    file().replaceWithText (damaged);
    {
        Theme theme (file());
        EXPECT_TRUE (theme.light);
        theme.settings->setValue ("riso.light.paper", "123456");
        EXPECT_FALSE (theme.settings->save());
    }
    // Checked after the scope ends, so neither the refused save nor the destructor's attempt has
    // changed the text.
    EXPECT_EQ (file().loadFileAsString(), damaged);
}

TEST_F (SettingsFileTest, FileDamagedAtConstructionIsMergedOnceReadable)
{
    file().replaceWithText ("not a settings file");
    Theme theme (file());
    // The file becomes readable only after the theme has failed to load it, so the save below has
    // to read it again instead of relying on the first attempt.
    writeSettings (file(), pairs ({ { "light", "0" } }));

    theme.settings->setValue ("riso.dark.label", "0c0c0c");
    ASSERT_TRUE (theme.settings->save());

    const auto disk = readSettings (file());
    // The theme never loaded this value, so finding it here shows that the save kept the file's
    // content and added its own key.
    EXPECT_EQ (disk["light"], "0");
    EXPECT_EQ (disk["riso.dark.label"], "0c0c0c");
}
