#pragma once

// What editor tests share: a prepared processor with its editor, a private home folder,
// the message loop, synthesised mouse input, parameter recorders, pixel probes, golden
// images, and the real-window tools (xdotool, screenshots).

#include "support/TempFolder.h"
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "GuiOptions.h"
#include "PluginProcessor.h"
#include "editor/MultibandFXEditor.h"
#include "ui_kit/Motion.h"

namespace editor_test
{
//==============================================================================
// Runs the message loop for posted calls and timers.
inline void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Pumps until the condition holds or the deadline passes; true when it held.
template <typename Condition>
bool pumpUntil (Condition&& condition, int deadlineMs = 60000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + deadlineMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        pump (5);
    }
    return true;
}

//==============================================================================
// A fresh home folder for the duration of a test, so nothing reaches the user's own files.
class ScopedHome
{
public:
    ScopedHome()
        : folder (testing_support::uniqueTempFolder ("kestrune-home"))
    {
        if (const char* home = std::getenv ("HOME"))
            previousHome = home;
        if (const char* xdg = std::getenv ("XDG_DATA_HOME"))
            previousXdg = xdg;
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_DATA_HOME");
    }

    ~ScopedHome()
    {
        if (previousHome.isNotEmpty())
            ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        if (previousXdg.isNotEmpty())
            ::setenv ("XDG_DATA_HOME", previousXdg.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    const juce::File folder;

private:
    juce::String previousHome, previousXdg;
};

//==============================================================================
// Counts one parameter's value changes and gesture begins and ends.
class ParameterRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterRecorder (juce::AudioProcessorParameter& p) : param (p) { param.addListener (this); }
    ~ParameterRecorder() override { param.removeListener (this); }

    bool balanced() const { return begins.load() == ends.load(); }

    std::atomic<int> values { 0 }, begins { 0 }, ends { 0 };
    std::atomic<float> lastValue { -1.0f };

private:
    void parameterValueChanged (int, float v) override
    {
        ++values;
        lastValue = v;
    }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& param;
};

//==============================================================================
// Mouse events from the main mouse source, in the event component's own (design) coordinates.
inline juce::MouseEvent mouseEvent (juce::Component& eventComponent, juce::Point<float> position,
                                    juce::ModifierKeys mods = {}, int clicks = 1,
                                    std::optional<juce::Point<float>> downAt = {}, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &eventComponent,
                             &eventComponent, now, downAt.value_or (position), now, clicks, dragged);
}

// Sends an event to the component and then to the listeners it has registered, as JUCE does.
struct Mouse
{
    static constexpr auto leftButton = juce::ModifierKeys::leftButtonModifier;

    // A press, an optional drag and a release on a component whose mouse listeners are given too.
    static void click (juce::Component& target, std::initializer_list<juce::MouseListener*> listeners,
                       juce::Point<float> at, juce::ModifierKeys mods = {}, int clicks = 1)
    {
        const juce::ModifierKeys down = mods.withFlags (leftButton);
        juce::ModifierKeys::currentModifiers = down;
        const auto press = mouseEvent (target, at, down, clicks);
        target.mouseDown (press);
        for (auto* l : listeners)
            l->mouseDown (press);

        juce::ModifierKeys::currentModifiers = mods;
        const auto release = mouseEvent (target, at, mods, clicks);
        target.mouseUp (release);
        for (auto* l : listeners)
            l->mouseUp (release);
        if (clicks == 2)
        {
            target.mouseDoubleClick (release);
            for (auto* l : listeners)
                l->mouseDoubleClick (release);
        }
        juce::ModifierKeys::currentModifiers = {};
    }

    static void doubleClick (juce::Component& target, std::initializer_list<juce::MouseListener*> listeners,
                             juce::Point<float> at)
    {
        click (target, listeners, at, {}, 1);
        click (target, listeners, at, {}, 2);
    }

    // A vertical drag of dy design pixels (negative is up).
    static void drag (juce::Component& target, std::initializer_list<juce::MouseListener*> listeners,
                      juce::Point<float> from, float dy, juce::ModifierKeys mods = {})
    {
        const juce::ModifierKeys down = mods.withFlags (leftButton);
        juce::ModifierKeys::currentModifiers = down;
        const auto press = mouseEvent (target, from, down);
        target.mouseDown (press);
        for (auto* l : listeners)
            l->mouseDown (press);

        constexpr int steps = 8;
        for (int i = 1; i <= steps; ++i)
        {
            const auto e = mouseEvent (target, from.translated (0.0f, dy * (float) i / steps), down, 1, from, true);
            target.mouseDrag (e);
            for (auto* l : listeners)
                l->mouseDrag (e);
        }

        juce::ModifierKeys::currentModifiers = mods;
        const auto release = mouseEvent (target, from.translated (0.0f, dy), mods, 1, from, true);
        target.mouseUp (release);
        for (auto* l : listeners)
            l->mouseUp (release);
        juce::ModifierKeys::currentModifiers = {};
    }
};

//==============================================================================
// Pixels.
inline juce::Image snapshot (juce::Component& c, float scale = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}

inline juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

// Counts pixels of a region within a per-channel tolerance of a colour (alpha ignored).
inline int countNear (const juce::Image& image, juce::Rectangle<int> region, juce::Colour colour, int tolerance = 24)
{
    int n = 0;
    region = region.getIntersection (image.getBounds());
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - colour.getRed()) <= tolerance && std::abs (p.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (p.getBlue() - colour.getBlue()) <= tolerance)
                ++n;
        }
    return n;
}

inline juce::File artefactsFolder()
{
    const juce::File folder (KESTRUNE_TEST_ARTEFACTS_DIR);
    folder.createDirectory();
    return folder;
}

inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

inline juce::File goldenFile (const juce::String& name)
{
    return juce::File (KESTRUNE_SOURCE_DIR).getChildFile ("tests/editor/golden").getChildFile (name + ".png");
}

// The share of pixels differing by more than tolerance in any channel; marks them in diff.
inline double differingShare (const juce::Image& actual, const juce::Image& expected, int tolerance,
                              juce::Image* diff = nullptr, int* worst = nullptr)
{
    if (actual.getBounds() != expected.getBounds())
        return 1.0;
    if (diff != nullptr)
        *diff = juce::Image (juce::Image::RGB, actual.getWidth(), actual.getHeight(), true);

    int differing = 0;
    for (int y = 0; y < actual.getHeight(); ++y)
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const auto a = actual.getPixelAt (x, y), b = expected.getPixelAt (x, y);
            const int d = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                      std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
            if (worst != nullptr)
                *worst = juce::jmax (*worst, d);
            if (d > tolerance)
                ++differing;
            if (diff != nullptr)
                diff->setPixelAt (x, y, d > tolerance ? juce::Colours::red
                                                      : b.withMultipliedBrightness (0.3f).withAlpha ((juce::uint8) 255));
        }
    return (double) differing / (double) (actual.getWidth() * actual.getHeight());
}

// Tight enough that a control moved by one design pixel or a wrong token colour fails.
constexpr int goldenTolerance = 3;
constexpr double goldenMaxShare = 0.00002;

inline juce::Image loadGolden (const juce::String& name)
{
    return juce::ImageFileFormat::loadFrom (goldenFile (name));
}

// Compares an image with its golden. On failure the actual image and a difference image go to
// the artefacts folder; --update-goldens rewrites the golden instead.
inline ::testing::AssertionResult matchesGolden (const juce::Image& actual, const juce::String& name)
{
    const auto file = goldenFile (name);
    if (gui_test::updateGoldens)
    {
        if (! writePng (actual, file))
            return ::testing::AssertionFailure() << "cannot write " << file.getFullPathName();
        return ::testing::AssertionSuccess();
    }

    const auto golden = loadGolden (name);
    const auto actualFile = artefactsFolder().getChildFile ("golden").getChildFile (name + "-actual.png");
    if (! golden.isValid())
    {
        writePng (actual, actualFile);
        return ::testing::AssertionFailure() << "no golden " << file.getFullPathName()
                                             << " (run the test binary with --update-goldens)";
    }

    juce::Image diff;
    int worst = 0;
    const double share = differingShare (actual, golden, goldenTolerance, &diff, &worst);
    if (share <= goldenMaxShare)
        return ::testing::AssertionSuccess();

    writePng (actual, actualFile);
    if (diff.isValid())
        writePng (diff, actualFile.getSiblingFile (name + "-diff.png"));
    return ::testing::AssertionFailure() << share * 100.0 << " % of the pixels differ from " << name << " by more than "
                                         << goldenTolerance << " (worst " << worst << "); actual and difference in "
                                         << actualFile.getParentDirectory().getFullPathName();
}

//==============================================================================
// Real windows.

// Runs a program with an argument list (no shell) while the message loop keeps running;
// returns its exit code, or -1 when it could not start or outlived the deadline.
inline int runProgram (const juce::StringArray& args, int deadlineMs = 60000)
{
    juce::ChildProcess child;
    if (! child.start (args, 0))
        return -1;
    if (! pumpUntil ([&] { return ! child.isRunning(); }, deadlineMs))
    {
        child.kill();
        return -1;
    }
    return (int) child.getExitCode();
}

// The same, keeping what the program wrote to its standard output.
inline int runProgram (const juce::StringArray& args, juce::String& output, int deadlineMs = 60000)
{
    juce::ChildProcess child;
    if (! child.start (args, juce::ChildProcess::wantStdOut))
        return -1;
    juce::MemoryOutputStream out;
    const bool ended = pumpUntil ([&] {
        char buffer[4096];
        for (;;)
        {
            const int n = child.readProcessOutput (buffer, (int) sizeof (buffer));
            if (n <= 0)
                break;
            out.write (buffer, (size_t) n);
        }
        return ! child.isRunning();
    }, deadlineMs);
    output = out.toString() + child.readAllProcessOutput();
    if (! ended)
    {
        child.kill();
        return -1;
    }
    return (int) child.getExitCode();
}

inline int xdotool (juce::StringArray args)
{
    args.insert (0, "xdotool");
    return runProgram (args);
}

// A screenshot of a region of the root window.
inline bool screenshot (juce::Rectangle<int> area, const juce::String& name)
{
    const auto file = artefactsFolder().getChildFile (name + ".png");
    file.deleteFile();
    const auto geometry = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                        + juce::String (area.getX()) + "+" + juce::String (area.getY());
    return runProgram ({ "import", "-window", "root", "-crop", geometry, "+repage", file.getFullPathName() }) == 0
        && file.existsAsFile();
}

inline bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

//==============================================================================
// A processor prepared at 48 kHz and its editor, held by the test and not on the desktop.
// Reduced motion is off unless a test sets it.
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = std::make_unique<ScopedHome>();
        vantle::ui::Motion::forceReducedForTesting (false);
        processor = std::make_unique<MultibandFXProcessor>();
        processor->prepareToPlay (48000.0, 512);
    }

    void TearDown() override
    {
        editor.reset();
        pump (20);   // posted calls of the editor's components find them gone
        processor.reset();
        vantle::ui::Motion::forceReducedForTesting (std::nullopt);
        home.reset();
    }

    MultibandFXEditor& openEditor()
    {
        editor.reset (dynamic_cast<MultibandFXEditor*> (processor->createEditor()));
        EXPECT_NE (editor, nullptr);
        waitForSplashToGo (*editor);
        return *editor;
    }

    // JUCE's splash lies over the first editor of the process for its first seconds on screen;
    // pixel tests wait until it has faded (later editors drop it at once).
    static void waitForSplashToGo (juce::Component& ed)
    {
        const auto hasSplash = [&] {
            for (auto* child : ed.getChildren())
                if (dynamic_cast<juce::JUCESplashScreen*> (child) != nullptr)
                    return true;
            return false;
        };
        if (! hasSplash())
            return;
        (void) ed.createComponentSnapshot (ed.getLocalBounds());
        EXPECT_TRUE (pumpUntil ([&] { return ! hasSplash(); }));
    }

    juce::RangedAudioParameter& param (const juce::String& id)
    {
        auto* p = processor->parameters().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    std::unique_ptr<ScopedHome> home;
    std::unique_ptr<MultibandFXProcessor> processor;
    std::unique_ptr<MultibandFXEditor> editor;
};

// The same with the editor on the desktop, for tests that drive it with real input.
class EditorWindowFixture : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        if (! haveDisplay())
            GTEST_SKIP() << "needs an X server";
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        EditorFixture::TearDown();
    }
};
} // namespace editor_test
