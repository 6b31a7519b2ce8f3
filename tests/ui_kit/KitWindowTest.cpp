/*
 * Drives real windows on an X server with real pointer input and checks how a gliding slider, a
 * focused text editor and the editor size limit respond. xdotool runs as a child process and
 * injects the input, while kit_test::waitFor runs the message loop until JUCE has seen it. A
 * DesktopWindow must be showing before a test points at its content, because the target comes from
 * the content's screen bounds. The pointer and its buttons belong to the server, so their state
 * outlasts a test.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "KitTestSupport.h"
#include "ui_kit/KeepOnScreen.h"
#include "ui_kit/Motion.h"
#include "ui_kit/Riso.h"
#include "ui_kit/SliderMotion.h"

using namespace vantle::ui;

namespace
{
// Real input through the X server: xdotool started with an argument list.
bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    juce::ChildProcess process;
    // Stream flags of 0 capture no output, so the child cannot stall on a full pipe that nobody
    // reads.
    if (! process.start (command, 0))
        return false;
    // A timeout after 60 seconds counts as failure, as does a non-zero exit code.
    return process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
}

bool pointAt (juce::Point<int> screen)
{
    // With --sync the command returns after the pointer has moved, so a click sent next lands at
    // the new place.
    return xdotool ({ "mousemove", "--sync", juce::String (screen.x), juce::String (screen.y) });
}

// JUCE installs its X error handler only in a standalone app; in a plug-in the host does. A
// bare X server without a window manager lacks atoms JUCE sets on new windows, and Xlib's own
// handler would end the test process over that.
void tolerateXErrors()
{
    // The static makes this run once per process. A first call before libX11 is loaded would
    // install nothing, and later calls would not try again.
    static const bool installed = []
    {
        using Handler = int (*) (void*, void*);
        // RTLD_NOLOAD yields a handle only if the library is already in the process, so the
        // handler goes into the copy JUCE uses.
        if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
            if (auto* set = (Handler (*) (Handler)) dlsym (x11, "XSetErrorHandler"))
                set ([] (void*, void*) { return 0; });
        return true;
    }();
    juce::ignoreUnused (installed);
}

// A top-level window holding one component.
struct DesktopWindow
{
    // The content is borrowed, not owned: declare it before the window so that it outlives the
    // holder it is a child of.
    explicit DesktopWindow (juce::Component& content, juce::Rectangle<int> bounds)
    {
        // JUCE opens the display on first use of the desktop; the handler must follow that.
        juce::Desktop::getInstance().getDisplays();
        tolerateXErrors();
        holder.setOpaque (true);
        holder.setBounds (bounds);
        content.setBounds (holder.getLocalBounds());
        holder.addAndMakeVisible (content);
        holder.addToDesktop (0);
        holder.setVisible (true);
        holder.toFront (true);
    }
    ~DesktopWindow() { holder.removeFromDesktop(); }

    // Showing needs the message loop to run, so this must be called from the message thread. It
    // gives up with false after waitFor's default minute.
    bool waitUntilShown()
    {
        return kit_test::waitFor ([this] { return holder.isShowing() && holder.getPeer() != nullptr; });
    }

    struct Holder : juce::Component
    {
        // The holder is declared opaque, so it has to fill its whole area itself.
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    } holder;
};

void saveArtefact (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File (KESTRUNE_TEST_ARTEFACTS_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    // FileOutputStream appends to an existing file, so an image from an earlier run has to go
    // first. If the file cannot be opened the image is skipped and the test goes on.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

// Counts the begin and end of change gestures on a parameter, so a test can tell that each gesture
// opened was also closed. Value changes are ignored.
struct RecordingParameter : private juce::AudioProcessorParameter::Listener
{
    RecordingParameter() { parameter.addListener (this); }
    ~RecordingParameter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    juce::AudioParameterFloat parameter { "gain", "gain", 0.0f, 10.0f, 0.0f };
    int begins = 0, ends = 0;
};
} // namespace

TEST (SliderMotionWindowTest, GrabbingTheKnobMidGlideStopsItWhereItIs)
{
    ScopedReducedMotion reduce (false);
    RecordingParameter recorder;
    juce::Slider slider;
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (0.0, 10.0);
    DesktopWindow window (slider, { 200, 200, 120, 120 });
    ASSERT_TRUE (window.waitUntilShown());

    SliderMotion motion (window.holder, slider);
    motion.gestureParameter = [&] { return &recorder.parameter; };
    motion.glideTo (10.0);
    // waitFor runs the message loop, and a live timer would move the slider on between the steps
    // and the checks.
    motion.stopTimer(); // the test steps the animation itself
    for (int k = 0; k < 3; ++k)
        motion.timerCallback();
    // Strictly between the ends proves that the glide is under way, so that stopping it can be
    // told from finishing it.
    const double reached = slider.getValue();
    ASSERT_GT (reached, 0.0);
    ASSERT_LT (reached, 10.0);

    ASSERT_TRUE (pointAt (slider.getScreenBounds().getCentre()));
    ASSERT_TRUE (xdotool ({ "mousedown", "1" }));
    // The result is kept, not asserted at once: a failing ASSERT would return before the mouseup
    // and leave the button held down on the server for later tests.
    const bool pressed = kit_test::waitFor ([&] { return slider.isMouseButtonDown(); });
    if (pressed)
        motion.timerCallback();
    xdotool ({ "mouseup", "1" });
    ASSERT_TRUE (pressed);

    EXPECT_FALSE (motion.gliding);
    EXPECT_EQ (slider.getValue(), reached);
    // The slider is not attached to the parameter, so these counts come from SliderMotion: the
    // interrupted glide closes the one gesture it opened.
    EXPECT_EQ (recorder.begins, 1);
    EXPECT_EQ (recorder.ends, 1);
    EXPECT_TRUE (motion.isNear) << "a knob under the mouse counts as near";
    // Waits for the release to reach JUCE before the slider goes away.
    EXPECT_TRUE (kit_test::waitFor ([&] { return ! slider.isMouseButtonDown(); }));
}

TEST (RisoWindowTest, FocusedEditorOutlineIsTealUnlessReadOnly)
{
    const auto pal = builtInPalette (true);
    juce::TextEditor editor;
    DesktopWindow window (editor, { 400, 300, 160, 30 });
    ASSERT_TRUE (window.waitUntilShown());
    // Focus comes from a real click, since the outline depends on the editor's focus state.
    ASSERT_TRUE (pointAt (editor.getScreenBounds().getCentre()));
    ASSERT_TRUE (xdotool ({ "click", "1" }));
    ASSERT_TRUE (kit_test::waitFor ([&] { return editor.hasKeyboardFocus (true); }));

    struct Case
    {
        bool readOnly;
        juce::Colour ink;
        const char* artefact;
    };
    for (const auto& c : { Case { false, pal.teal, "kit-outline-focused.png" },
                           Case { true, pal.keyInk, "kit-outline-focused-read-only.png" } })
    {
        editor.setReadOnly (c.readOnly);
        // The image starts out transparent, so any alpha found later was put there by the outline.
        juce::Image image (juce::Image::ARGB, 160, 30, true);
        {
            // The inner scope ends the Graphics before the image is saved and its pixels are read.
            juce::Graphics g (image);
            riso::textEditorOutline (g, 160, 30, editor, pal);
        }
        saveArtefact (image, c.artefact);

        // The most strongly inked pixel of the top edge shows the outline's ink.
        juce::Colour strongest;
        // Two rows are searched because the line may fall on either; ten pixels at each end are
        // skipped to keep clear of the corners.
        for (int y = 0; y < 2; ++y)
            for (int x = 10; x < 150; ++x)
                if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                    strongest = image.getPixelAt (x, y);
        // A default Colour has alpha 0, so an outline that drew nothing fails here. The colour
        // checks then allow 8 steps per channel for blending and rounding.
        EXPECT_GT (strongest.getAlpha(), 128);
        EXPECT_LE (std::abs (strongest.getRed() - c.ink.getRed()), 8) << kit_test::hex (strongest);
        EXPECT_LE (std::abs (strongest.getGreen() - c.ink.getGreen()), 8) << kit_test::hex (strongest);
        EXPECT_LE (std::abs (strongest.getBlue() - c.ink.getBlue()), 8) << kit_test::hex (strongest);
    }
}

TEST (KeepOnScreenWindowTest, RealDisplayUnderTheMouseLimitsTheEditor)
{
    ASSERT_TRUE (pointAt ({ 300, 300 }));
    const auto area = screen::userAreaUnderMouse();
    ASSERT_TRUE (area.has_value());
    EXPECT_TRUE (juce::Desktop::getInstance().getDisplays().getTotalBounds (true).contains (*area));
    ASSERT_GT (area->getWidth(), 0);
    // The fit takes 30 pixels off the height, so a lower display would leave no room and no limit
    // to check.
    ASSERT_GT (area->getHeight(), 30);

    struct Processor : juce::AudioProcessor
    {
        using juce::AudioProcessor::processBlock;
        const juce::String getName() const override { return "bare"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    } processor;
    struct Editor : juce::AudioProcessorEditor
    {
        explicit Editor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) {}
    } editor (processor);

    // Far larger than any display: the fit is set by the display's tighter side.
    const int maximum = 20000;
    editor.setResizable (true, false);
    // The minimum of 100 has to stay below the fitted size, or it would win over the fit.
    editor.setResizeLimits (100, 100, maximum, maximum);
    editor.setSize (maximum, maximum);
    keepOnScreen (editor);

    // The limits are square, so one scale gives equal sides: a 1280 x 1024 area gives min (1280,
    // 994) = 994 for both the maximum and the editor.
    const int side = std::min (area->getWidth(), area->getHeight() - 30);
    EXPECT_EQ (editor.getConstrainer()->getMaximumWidth(), side);
    EXPECT_EQ (editor.getConstrainer()->getMaximumHeight(), side);
    EXPECT_EQ (editor.getWidth(), side);
    EXPECT_EQ (editor.getHeight(), side);
}
