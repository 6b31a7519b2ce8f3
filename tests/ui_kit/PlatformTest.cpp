/*
 * Checks which commands are built to open web pages and folders, how programs are started, and
 * whether the desktop asks for less motion. The fixture swaps the launcher for a recorder, so the
 * browser and folder tests compare command text and open nothing. The launch test calls
 * launchDetached, which starts real programs even while the recorder is installed. The last test
 * stands outside the fixture and changes an environment variable of the whole process.
 */
#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "ui_kit/Platform.h"

using namespace vantle::ui;

namespace
{
class PlatformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The words are joined with "|", so a recorded call also shows where each argument ends: a
        // path with spaces must arrive as one piece.
        platform::setLauncherForTesting ([this] (const juce::StringArray& command) { calls.add (command.joinIntoString ("|")); });
    }
    // The recorder captures this, so it has to be removed before the fixture is destroyed.
    void TearDown() override { platform::setLauncherForTesting ({}); }

    juce::StringArray calls;
    kit_test::TempFolder temp;
};
} // namespace

TEST_F (PlatformTest, BrowserOpensOnlyWebPages)
{
    struct Case
    {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        { "https://vantle.music/downloads/", true },
        { "http://vantle.music/", true },
        { "HTTPS://vantle.music/a?b=c d", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "--help", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        calls.clear();
        const juce::URL url (c.url);
        openInBrowser (url);
        if (c.opened)
        {
            ASSERT_EQ (calls.size(), 1) << c.url;
            // The expected text comes from the same juce::URL, so the space in "c d" is escaped
            // alike on both sides.
            EXPECT_EQ (calls[0], "xdg-open|" + url.toString (true));
        }
        else
        {
            EXPECT_TRUE (calls.isEmpty()) << c.url;
        }
    }
}

TEST_F (PlatformTest, RevealShowsTheFolderOrTheFolderHoldingAFile)
{
    const auto folder = temp.folder.getChildFile ("patches -x $(id)");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("kyoto.patch");
    ASSERT_TRUE (file.replaceWithText ("x"));

    revealFolder (folder);
    revealFolder (file);
    revealFolder (temp.folder.getChildFile ("missing"));
    revealFolder (juce::File());

    // Four requests give two calls: the folder itself and the folder holding the file. The missing
    // path and the empty File start nothing.
    ASSERT_EQ (calls.size(), 2);
    EXPECT_EQ (calls[0], "xdg-open|" + folder.getFullPathName());
    EXPECT_EQ (calls[1], "xdg-open|" + folder.getFullPathName());
}

TEST_F (PlatformTest, LaunchPassesArgumentsWithoutAShell)
{
    EXPECT_FALSE (platform::launchDetached ({ "no-such-opener-anywhere" }));
    EXPECT_FALSE (platform::launchDetached ({}));

    // A shell would split this name and run the command inside it.
    const auto target = temp.folder.getChildFile ("a b; $(touch hacked) `x`");
    ASSERT_TRUE (platform::launchDetached ({ "touch", target.getFullPathName() }));
    // The launch does not wait for touch to finish, so the file may appear a little later.
    EXPECT_TRUE (kit_test::waitFor ([&] { return target.existsAsFile(); }));
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (PlatformReducedMotionTest, DesktopWithoutUserSettingsAsksForMotion)
{
    // The tests run in a home folder of their own: no desktop setting asks for less motion,
    // whether or not the desktop's schema is installed, with or without a session bus.
    EXPECT_FALSE (systemAsksToReduceMotion());

    // A session bus that answers nobody: the desktop settings are read all the same.
    kit_test::TempFolder runtime;
    runtime.folder.getChildFile ("bus").replaceWithText ("");
    const auto oldRuntime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    setenv ("XDG_RUNTIME_DIR", runtime.folder.getFullPathName().toRawUTF8(), 1);
    EXPECT_FALSE (systemAsksToReduceMotion());
    EXPECT_FALSE (systemAsksToReduceMotion());
    // An unset variable and an empty one both read as empty here, and both end up unset. The
    // checks above are EXPECTs, so a failure still reaches this restore.
    if (oldRuntime.isEmpty())
        unsetenv ("XDG_RUNTIME_DIR");
    else
        setenv ("XDG_RUNTIME_DIR", oldRuntime.toRawUTF8(), 1);
}
