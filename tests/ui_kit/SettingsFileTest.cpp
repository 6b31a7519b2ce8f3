/*
 * Checks how a theme's settings live in one file that several open editors share. Edits stay in
 * memory until a save or the owner's destruction, and are then merged key by key into what the
 * file holds at that moment, so one instance does not undo another's work. The tests write the
 * file by hand in its XML, binary and compressed forms, open a theme on it, and compare the look,
 * the stored keys and the bytes on disk. An unreadable file leaves the built-in look in place and
 * is moved aside by the first write, not overwritten.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <sys/stat.h>

#include "KitTestSupport.h"
#include "platform/MakerFolder.h"
#include "ui_kit/Theme.h"

using namespace vantle::ui;
using kit_test::readSettings;
using kit_test::writeSettings;

namespace
{
// Each test gets a folder of its own, so none of them edits the user's real settings.
class SettingsFileTest : public ::testing::Test
{
protected:
    juce::File file() const { return temp.settings(); }

    kit_test::TempFolder temp;
};

// Built with false so that keys respect case, like the settings file itself. If a key is listed
// twice, the later value wins.
juce::StringPairArray pairs (std::initializer_list<std::pair<const char*, const char*>> list)
{
    juce::StringPairArray values (false);
    for (const auto& [k, v] : list)
        values.set (k, v);
    return values;
}
} // namespace

// The options are compared one by one because other plug-ins open the same file through JUCE; a
// changed name, suffix or folder would send them to a different file.
TEST_F (SettingsFileTest, SharedFileIsFamilySettingsInTheMakersFolder)
{
    EXPECT_EQ (sharedSettingsFile(), vantle::makerFolder().getChildFile ("family.settings"));

    const auto o = sharedSettingsOptions();
    EXPECT_EQ (o.applicationName, "family");
    EXPECT_EQ (o.filenameSuffix, ".settings");
    EXPECT_EQ (o.folderName, "vantle.music");
    EXPECT_EQ (o.osxLibrarySubFolder, "Application Support");
    EXPECT_EQ (o.storageFormat, juce::PropertiesFile::storeAsXML);
    // In JUCE, -1 turns off saving on a timer: a change is written on an explicit save or on
    // destruction.
    EXPECT_EQ (o.millisecondsBeforeSaving, -1);
    EXPECT_FALSE (o.ignoreCaseOfKeyNames);
    EXPECT_FALSE (o.commonToAllUsers);
    EXPECT_FALSE (o.doNotSave);
    EXPECT_EQ (o.processLock, nullptr);

    // Constructing and destroying a theme on the real file writes nothing when nothing changed.
    const bool existed = sharedSettingsFile().exists();
    {
        // This theme opens the user's real file, so the test must not edit anything through it.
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
        // The file still has the first colour, since the second edit is waiting in memory; the end
        // of the scope is what writes it.
        EXPECT_EQ (readSettings (file())["riso.light.teal"], "102030");
    }
    EXPECT_EQ (readSettings (file())["riso.light.teal"], "405060");

    // Stored in a form a later theme reads back.
    Theme again (file());
    // Six digits are stored and the colour reads back opaque: "405060" becomes ff405060.
    EXPECT_EQ (kit_test::hex (again.paletteFor (true).teal), "ff405060");
}

// On reload the file wins for each key it holds, even over an unsaved edit: 444444 replaces
// 222222. An unsaved key the file lacks survives, and keys new to the file are added.
TEST_F (SettingsFileTest, ReloadTakesTheFilesKeysAndKeepsKeysOnlyInMemory)
{
    writeSettings (file(), pairs ({ { "riso.light.panel", "111111" } }));
    Theme theme (file());
    theme.settings->setValue ("riso.light.panel", "222222"); // the file holds this key
    theme.settings->setValue ("riso.light.label", "333333"); // the file lacks this one

    writeSettings (file(), pairs ({ { "riso.light.panel", "444444" }, { "riso.dark.paper", "555555" } }));
    ASSERT_TRUE (theme.settings->reload());

    EXPECT_EQ (theme.settings->getValue ("riso.light.panel"), "444444");
    EXPECT_EQ (theme.settings->getValue ("riso.light.label"), "333333");
    EXPECT_EQ (theme.settings->getValue ("riso.dark.paper"), "555555");
}

TEST_F (SettingsFileTest, ClosingOneInstanceKeepsWhatAnotherSaved)
{
    // Held by pointer so that its destruction, and with it the save, can be placed after b has
    // written and closed.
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
    a.reset();

    const auto disk = readSettings (file());
    // JUCE stores a false bool as "0".
    EXPECT_EQ (disk["light"], "0");
    EXPECT_EQ (disk["riso.dark.teal"], "0a0b0c");
    EXPECT_EQ (disk["riso.light.yellow"], "aabbcc");
}

// Both themes read both keys at the start. When a saves, its copy of violet is out of date, so the
// removal of pink has to be applied to the file as it is now; writing a's own list would bring
// 020202 back.
TEST_F (SettingsFileTest, RemovalsReachTheDiskWithoutTouchingOtherKeys)
{
    writeSettings (file(), pairs ({ { "riso.light.pink", "010101" }, { "riso.light.violet", "020202" } }));
    Theme a (file());
    Theme b (file());

    b.settings->setValue ("riso.light.violet", "030303");
    ASSERT_TRUE (b.settings->save());

    a.settings->removeValue ("riso.light.pink");
    ASSERT_TRUE (a.settings->save());

    const auto disk = readSettings (file());
    EXPECT_FALSE (disk.containsKey ("riso.light.pink"));
    EXPECT_EQ (disk["riso.light.violet"], "030303");
}

namespace
{
// What stands at a path, bytes and kind, to show that nothing there changed.
std::string snapshot (const juce::File& f)
{
    // lstat looks at the entry itself without following a link. The kind is settled before any
    // reading, because opening a FIFO that has no writer would block the test.
    struct stat info {};
    if (::lstat (f.getFullPathName().toRawUTF8(), &info) != 0)
        return "nothing";
    if (S_ISFIFO (info.st_mode))
        return "fifo";
    if (S_ISDIR (info.st_mode))
    {
        // Contents are included by recursion: a folder with one file reads
        // "folder:inside=file:kept;".
        std::string listing = "folder:";
        for (const auto& child : f.findChildFiles (juce::File::findFilesAndDirectories, false))
            listing += child.getFileName().toStdString() + "=" + snapshot (child) + ";";
        return listing;
    }
    juce::MemoryBlock bytes;
    f.loadFileAsData (bytes);
    return "file:" + std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

// Raw bytes, not text, so zero bytes and invalid UTF-8 reach the file unchanged.
void writeBytes (const juce::File& f, const std::string& bytes)
{
    f.replaceWithData (bytes.data(), bytes.size());
}

// JUCE's binary form: "PROP", a little-endian count, then zero-ended key and value strings.
std::string binaryForm (std::initializer_list<std::pair<std::string, std::string>> entries)
{
    juce::MemoryOutputStream out;
    // The entry light = 0 makes 16 bytes in all: "PROP", four for the count, "light" and its zero,
    // "0" and its zero.
    out.writeInt ((int) entries.size());
    for (const auto& [key, value] : entries)
    {
        // Written by length, so a byte that is not valid UTF-8 passes through as given.
        out.write (key.data(), key.size());
        out.writeByte (0);
        out.write (value.data(), value.size());
        out.writeByte (0);
    }
    return "PROP" + std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}
} // namespace

// Files that hung, crashed or read past a string in every editor opening them, or that JUCE
// refuses: none may change the look, and none is lost when the first save starts a new file.
TEST_F (SettingsFileTest, DamagedFileLeavesTheBuiltInLookAndIsSetAsideOnFirstWrite)
{
    // A look and a colour that must not be taken from a damaged file, before the damage.
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                               "  <VALUE name=\"light\" val=\"0\"/>\n  <VALUE name=\"riso.light.teal\" val=\"123456\"/>\n";
    const auto repeated = [] (const std::string& s, size_t n)
    {
        std::string out;
        out.reserve (s.size() * n);
        for (size_t i = 0; i < n; ++i)
            out += s;
        return out;
    };
    // The compressed form is "CPRP" followed by the binary form squeezed without its own four-byte
    // mark, hence the offset of 4 below.
    const auto compressedForm = [] (const std::string& binary)
    {
        juce::MemoryOutputStream out;
        out.write ("CPRP", 4);
        {
            // The inner scope matters: destroying the compressor writes out its last data, and
            // reading out before that would give a truncated stream.
            juce::GZIPCompressorOutputStream zipped (out, 9);
            zipped.write (binary.data() + 4, binary.size() - 4);
        }
        return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
    };

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
    };
    // Most rows carry light = 0 or a teal of their own, values that would show in the look if any
    // part of the file were taken.
    const Case cases[] = {
        { "processing instruction and text inside the element", [] (auto& f) { writeBytes (f, "<PROPERTIES><?\?>h"); } },
        { "a million nested elements", [&] (auto& f) { writeBytes (f, header + repeated ("<a>", 1000000)); } },
        { "binary form, colour not UTF-8", [] (auto& f) { writeBytes (f, binaryForm ({ { "light", "0" }, { "riso.light.teal", "12345\xf0" } })); } },
        { "binary form cut short",
          [] (auto& f)
          {
              auto bytes = binaryForm ({ { "light", "0" }, { "riso.light.teal", "123456" } });
              // Dropping three bytes takes the final zero and two digits, leaving "1234" with no
              // end mark. A reader that trusts the zero would run on past the buffer.
              bytes.resize (bytes.size() - 3);
              writeBytes (f, bytes);
          } },
        { "compressed form inflating past the size cap",
          [&] (auto& f) { writeBytes (f, compressedForm (binaryForm ({ { "light", "0" }, { "riso.light.teal", std::string (maxSettingsBytes, '1') } }))); } },
        { "XML form, value not UTF-8", [&] (auto& f) { writeBytes (f, header + "  <VALUE name=\"riso.light.paper\" val=\"12345\xc0\"/>\n</PROPERTIES>\n"); } },
        { "over the size cap", [&] (auto& f) { writeBytes (f, header + "</PROPERTIES>\n" + std::string (maxSettingsBytes, ' ')); } },
        { "a value's XML with an element after text", [&] (auto& f) { writeBytes (f, header + "  <VALUE name=\"x\"><a>t<b><c/></b></a></VALUE>\n</PROPERTIES>\n"); } },
        { "cut short", [&] (auto& f) { writeBytes (f, header + "  <VALUE name=\"riso.light.paper\""); } },
        { "empty", [] (auto& f) { ASSERT_TRUE (f.create()); } },
        { "a FIFO", [] (auto& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); } },
        { "a folder", [] (auto& f) { ASSERT_TRUE (f.createDirectory()); f.getChildFile ("inside").replaceWithText ("kept"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        kit_test::TempFolder folder;
        const auto path = folder.settings();
        const auto setAside = folder.folder.getChildFile ("family.settings.unreadable");
        c.make (path);
        // Taken before any theme opens the path; the later comparisons are made against it.
        const auto damaged = snapshot (path);

        {
            // First pass: opening, reloading and closing without an edit must leave the path as it
            // was and set nothing aside.
            Theme theme (path);
            EXPECT_TRUE (theme.light);
            EXPECT_EQ (kit_test::hex (theme.palette.teal), "ff00838a");
            EXPECT_EQ (kit_test::hex (theme.paletteFor (false).paper), "ff121012");
            EXPECT_FALSE (theme.settings->isValidFile());
            EXPECT_FALSE (theme.settings->reload());
            EXPECT_FALSE (theme.settings->hasUnsavedChanges());
        }
        EXPECT_EQ (snapshot (path), damaged);
        EXPECT_FALSE (setAside.exists());

        {
            // Second pass: an edit alone does not touch the disk. The save moves the damaged entry
            // aside and then starts a new file.
            Theme theme (path);
            theme.settings->setValue ("riso.light.yellow", "102030");
            EXPECT_EQ (snapshot (path), damaged);
            ASSERT_TRUE (theme.settings->save());
            EXPECT_TRUE (theme.settings->isValidFile());
        }
        // The entry set aside equals the original in kind and content, whether it was a file, a
        // FIFO or a folder with something in it.
        EXPECT_EQ (snapshot (setAside), damaged);

        const auto disk = readSettings (path);
        // One key, the edit itself: nothing from the damaged file was carried over.
        EXPECT_EQ (disk.size(), 1);
        EXPECT_EQ (disk["riso.light.yellow"], "102030");

        Theme after (path);
        EXPECT_TRUE (after.light);
        EXPECT_EQ (kit_test::hex (after.palette.yellow), "ff102030");
    }

    // A second damaged file does not replace the first one set aside.
    const auto path = file();
    // The usual name for a set-aside file is already taken here, so the next one needs a different
    // name.
    const auto first = temp.folder.getChildFile ("family.settings.unreadable");
    writeBytes (first, "first");
    writeBytes (path, "second");
    {
        Theme theme (path);
        theme.settings->setValue ("light", false);
    }
    EXPECT_EQ (snapshot (first), "file:first");
    // The wildcard matches the plain name as well as one with something inserted before
    // ".unreadable", without fixing what that is.
    const auto others = temp.folder.findChildFiles (juce::File::findFiles, false, "family.settings*.unreadable");
    ASSERT_EQ (others.size(), 2);
    for (const auto& f : others)
    {
        if (f != first)
        {
            EXPECT_EQ (snapshot (f), "file:second");
        }
    }
    EXPECT_EQ (readSettings (path)["light"], "0");
}

// Files in JUCE's two binary forms are valid input, not damage: their values take effect, and the
// next save turns them into XML.
TEST_F (SettingsFileTest, BinaryFormsJuceWritesAreRead)
{
    for (auto format : { juce::PropertiesFile::storeAsBinary, juce::PropertiesFile::storeAsCompressedBinary })
    {
        SCOPED_TRACE ((int) format);
        kit_test::TempFolder folder;
        {
            // Starts from the shared options and changes the format alone, so JUCE itself produces
            // the bytes to be read.
            auto options = sharedSettingsOptions();
            options.storageFormat = format;
            juce::PropertiesFile juceWriter (folder.settings(), options);
            juceWriter.setValue ("light", false);
            juceWriter.setValue ("riso.dark.panel", "010203");
            ASSERT_TRUE (juceWriter.save());
        }

        {
            Theme theme (folder.settings());
            EXPECT_FALSE (theme.light);
            EXPECT_EQ (kit_test::hex (theme.palette.panel), "ff010203");
            // Saved when the theme goes out of scope. Together with the two keys JUCE wrote this
            // makes the three counted below.
            theme.settings->setValue ("riso.dark.teal", "0a0b0c");
        }

        // Rewritten in the family's own form, every key kept.
        const auto disk = readSettings (folder.settings());
        EXPECT_EQ (disk.size(), 3);
        EXPECT_EQ (disk["light"], "0");
        EXPECT_EQ (disk["riso.dark.panel"], "010203");
        EXPECT_EQ (disk["riso.dark.teal"], "0a0b0c");
        EXPECT_FALSE (folder.folder.getChildFile ("family.settings.unreadable").exists());
    }
}

// JUCE's writer hands every value to its parser to see whether it is XML, and its reader writes
// a value held as XML out again; values holding the markup that parser never returns from, or
// that writer crashes on, must still be saved, and every kind reads back as written.
TEST_F (SettingsFileTest, ValuesHoldingMarkupAreSavedAndReadBackAsJuceReadsThem)
{
    const juce::String hostile = "<a><?\?>h</a>";
    writeSettings (file(), pairs ({ { "hostile", "<a><?\?>h</a>" }, { "xml", "<x a=\"1\"/>" } }));
    {
        Theme theme (file());
        EXPECT_EQ (theme.settings->getValue ("hostile"), hostile);
        theme.settings->setValue ("light", false);
        theme.settings->setValue ("xml", "<y b=\"2\"/>");
        theme.settings->setValue ("mixed", "<a>t<b><c/></b></a>"); // JUCE cannot write this back as XML
        ASSERT_TRUE (theme.settings->save());
    }

    const auto written = file().loadFileAsString();
    // A value that is XML is stored as a child element and not as an attribute, the form JUCE uses
    // as well.
    EXPECT_TRUE (written.contains ("<VALUE name=\"xml\">") && written.contains ("<y b=\"2\"/>")) << written;

    // Opened without a theme, to compare the stored strings and not what a theme makes of them.
    SettingsFile again (file(), sharedSettingsOptions());
    ASSERT_TRUE (again.isValidFile());
    EXPECT_EQ (again.getValue ("hostile"), hostile);
    EXPECT_EQ (again.getValue ("xml"), "<y b=\"2\"/>");
    EXPECT_EQ (again.getValue ("light"), "0");
    EXPECT_EQ (again.getValue ("mixed"), "<a>t<b><c/></b></a>");

    // JUCE's own reader, other plug-ins of the family, takes the same values from it.
    juce::PropertiesFile juceReader (file(), sharedSettingsOptions());
    EXPECT_EQ (juceReader.getAllProperties(), again.getAllProperties());
}

// Whether the file is readable is decided again at save time, not remembered from construction.
// Another writer has repaired it in between, so its "light" must be merged; setting the file aside
// would lose that key.
TEST_F (SettingsFileTest, FileDamagedAtConstructionIsMergedOnceReadable)
{
    file().replaceWithText ("not a settings file");
    Theme theme (file());
    writeSettings (file(), pairs ({ { "light", "0" } }));

    theme.settings->setValue ("riso.dark.label", "0c0c0c");
    ASSERT_TRUE (theme.settings->save());

    const auto disk = readSettings (file());
    EXPECT_EQ (disk["light"], "0");
    EXPECT_EQ (disk["riso.dark.label"], "0c0c0c");
}

// A large file has to survive a complete cycle: read, one change, one removal, merge, save.
TEST_F (SettingsFileTest, FiftyThousandKeysAreReadMergedAndSaved)
{
    constexpr int numKeys = 50000;
    // Padded to five digits, so keys have equal length: 7 gives "k00007" and 49999 gives "k49999".
    const auto keyOf = [] (int i) { return "k" + juce::String (i).paddedLeft ('0', 5); };

    // Written the way JUCE writes its XML form, generated here rather than kept in the repository.
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
    for (int i = 0; i < numKeys; ++i)
        text << "  <VALUE name=\"" << keyOf (i) << "\" val=\"" << juce::String::toHexString (i).paddedLeft ('0', 6) << "\"/>\n";
    // The one key that affects the look stands last, so a teal of 102030 shows that reading got to
    // the end of the file.
    text << "  <VALUE name=\"riso.light.teal\" val=\"102030\"/>\n</PROPERTIES>\n";
    file().replaceWithData (text.getData(), text.getDataSize());

    {
        Theme theme (file());
        EXPECT_EQ (kit_test::hex (theme.palette.teal), "ff102030");
        // The value is the index in hex, padded to six digits: 49999 is "00c34f".
        EXPECT_EQ (theme.settings->getValue (keyOf (numKeys - 1)), juce::String::toHexString (numKeys - 1).paddedLeft ('0', 6));
        theme.settings->setValue (keyOf (7), "changed");
        theme.settings->removeValue (keyOf (8));
        ASSERT_TRUE (theme.settings->save());
    }

    const auto disk = readSettings (file());
    // 50000 numbered keys and teal, less the one removed, make 50000 again.
    EXPECT_EQ (disk.size(), numKeys);
    EXPECT_EQ (disk[keyOf (7)], "changed");
    EXPECT_FALSE (disk.containsKey (keyOf (8)));
    // A neighbour of the two edited keys, to show that the merge left it alone.
    EXPECT_EQ (disk[keyOf (9)], "000009");
    EXPECT_EQ (disk["riso.light.teal"], "102030");
}
