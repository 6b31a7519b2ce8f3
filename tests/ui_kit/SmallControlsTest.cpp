/*
 * Exercises the kit's small controls by calling their mouse handlers with made-up events and
 * looking at the callbacks, the animation state and the painted pixels. No window or message loop
 * is involved: a snapshot stands for a repaint, and timer ticks are called directly. The fixture
 * gives each test its own settings folder and a Theme read from it, and the controls take that
 * Theme by argument. Boundary positions are chosen on both sides of each edge, since the controls
 * differ in how they halve their width.
 */
#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "ui_kit/Motion.h"
#include "ui_kit/PageSwitch.h"
#include "ui_kit/PolaritySwitch.h"
#include "ui_kit/SignatureView.h"
#include "ui_kit/SmallButton.h"
#include "ui_kit/TextEditorStyle.h"
#include "ui_kit/TitleView.h"

using namespace vantle::ui;

namespace
{
juce::MouseEvent mouseAt (juce::Component& c, float x, float y)
{
    const juce::Point<float> p (x, y);
    const auto now = juce::Time::getCurrentTime();
    // The component is both receiver and origin of the event, and the press position equals the
    // current one. A release outside is therefore told only by its own coordinates, not by a drag.
    return { juce::Desktop::getInstance().getMainMouseSource(),
             p,
             {},
             juce::MouseInputSource::defaultPressure,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &c,
             &c,
             now,
             p,
             now,
             1,
             false };
}

// Ticks of a component's 16 ms animation until it stops itself.
template <typename Animated>
int ticksUntilSettled (Animated& a)
{
    int ticks = 0;
    // The limit turns an animation that never stops into a wrong count instead of a hang.
    while (a.isTimerRunning() && ticks < 100)
    {
        a.timerCallback();
        ++ticks;
    }
    return ticks;
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> match)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += match (image.getPixelAt (x, y));
    // Each match adds 1, since a bool converts to 0 or 1. The right and bottom edges of the area
    // are not scanned.
    return n;
}

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    // Alpha is not compared, so a fully transparent pixel looks like black here; callers that draw
    // on a clear background must test alpha as well.
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

class SmallControlsTest : public ::testing::Test
{
protected:
    kit_test::TempFolder temp;
    // The theme is built from temp's path, so temp must be declared before it.
    Theme theme { temp.settings() };
};
} // namespace

TEST_F (SmallControlsTest, ButtonCallsPressReleaseAndClickOnlyWhenReleasedInside)
{
    struct Case
    {
        float x, y;
        const char* calls;
    };
    // "Inside" is 0 <= x < width and 0 <= y < height of the release position (button 60 x 20).
    const Case cases[] = {
        { 30.0f, 10.0f, "press release click" }, { 0.0f, 0.0f, "press release click" },
        { 59.5f, 19.5f, "press release click" }, { 60.0f, 10.0f, "press release" },
        { 30.0f, 20.0f, "press release" },       { -0.5f, 10.0f, "press release" },
        { 200.0f, -40.0f, "press release" },
    };
    for (const auto& c : cases)
    {
        SmallButton button (theme, "save");
        button.setSize (60, 20);
        juce::StringArray calls;
        button.onPress = [&] { calls.add ("press"); };
        button.onRelease = [&] { calls.add ("release"); };
        button.onClick = [&] { calls.add ("click"); };

        // The press is always at the centre, so only the release position differs between cases.
        button.mouseDown (mouseAt (button, 30.0f, 10.0f));
        EXPECT_TRUE (button.down);
        button.mouseUp (mouseAt (button, c.x, c.y));
        EXPECT_FALSE (button.down);
        EXPECT_EQ (calls.joinIntoString (" "), c.calls) << c.x << "," << c.y;
    }
}

TEST_F (SmallControlsTest, ButtonThatDeletesItselfOnReleaseIsNotClicked)
{
    auto button = std::make_unique<SmallButton> (theme, "close");
    button->setSize (60, 20);
    bool clicked = false;
    // Destroys the button while its own mouseUp is still running. After onRelease returns, mouseUp
    // may not touch a member, onClick included, without first knowing that the button still
    // exists.
    button->onRelease = [&] { button.reset(); };
    button->onClick = [&] { clicked = true; };
    // The raw pointer dangles once mouseUp returns, so the checks below read only the emptied
    // owner and the flag.
    auto* raw = button.get();
    raw->mouseDown (mouseAt (*raw, 5.0f, 5.0f));
    raw->mouseUp (mouseAt (*raw, 5.0f, 5.0f));
    EXPECT_EQ (button, nullptr);
    EXPECT_FALSE (clicked);
}

TEST_F (SmallControlsTest, PressAndPageAnimationsTakeTheirTicksOrJump)
{
    struct Case
    {
        bool reduced;
        int pressTicks, pageTicks;
    };
    // At 16 ms a tick, the press takes 64 ms and the page change 144 ms; with reduced motion one
    // tick completes either.
    for (const auto& c : { Case { false, 4, 9 }, Case { true, 1, 1 } })
    {
        SCOPED_TRACE (c.reduced ? "reduced" : "animated");
        ScopedReducedMotion reduce (c.reduced);

        SmallButton button (theme, "ok");
        button.setSize (40, 16);
        button.mouseDown (mouseAt (button, 5.0f, 5.0f));
        EXPECT_EQ (ticksUntilSettled (button), c.pressTicks);
        // Exact equality holds only if the last tick lands on the end value instead of stopping
        // near it.
        EXPECT_EQ (button.press, 1.0f);
        button.mouseUp (mouseAt (button, 5.0f, 5.0f));
        EXPECT_EQ (ticksUntilSettled (button), c.pressTicks);
        EXPECT_EQ (button.press, 0.0f);

        int page = 0;
        PageSwitch pages (theme);
        pages.getPage = [&] { return page; };
        // The owner's part: the switch only reports the pick, and getPage returns the new page
        // once this has stored it.
        pages.onPick = [&] (int p) { page = p; };
        pages.hasContent = [] (int) { return true; };
        pages.colourOf = [] (int) { return juce::Colours::red; };
        pages.setSize (40, 14);

        pages.createComponentSnapshot (pages.getLocalBounds());
        EXPECT_EQ (pages.pos, 0.0f) << "the first paint places the indicator without animation";
        EXPECT_FALSE (pages.isTimerRunning());

        pages.mouseUp (mouseAt (pages, 30.0f, 7.0f));
        EXPECT_EQ (page, 1);
        EXPECT_EQ (pages.pos, 0.0f) << "the switch waits for its owner";
        // The repaint after the pick must come before the ticks are counted, because the indicator
        // follows getPage and not the click itself.
        pages.createComponentSnapshot (pages.getLocalBounds());
        EXPECT_EQ (ticksUntilSettled (pages), c.pageTicks);
        EXPECT_EQ (pages.pos, 1.0f);
    }
}

TEST_F (SmallControlsTest, PageSwitchPicksTheHalfUnderTheRelease)
{
    std::vector<int> picks;
    PageSwitch pages (theme);
    pages.getPage = [] { return 0; };
    pages.onPick = [&] (int p) { picks.push_back (p); };
    pages.setSize (41, 14);
    // The middle of 41 is 20.5 and is not rounded: 20.0 picks page 0 and 20.5 picks page 1. 41.0
    // and -1.0 lie outside, so six releases give four picks. Page 0 is reported although it is
    // already the current one.
    for (float x : { 0.0f, 20.0f, 20.5f, 40.9f, 41.0f, -1.0f })
        pages.mouseUp (mouseAt (pages, x, 7.0f));
    EXPECT_EQ (picks, (std::vector<int> { 0, 0, 1, 1 }));
}

TEST_F (SmallControlsTest, PageSwitchMutesTheOtherLabelWhenItsPageIsEmpty)
{
    const auto pageColour = juce::Colour (0xffff0000);
    for (bool content : { false, true })
    {
        SCOPED_TRACE (content ? "content" : "empty");
        PageSwitch pages (theme);
        pages.getPage = [] { return 0; };
        pages.hasContent = [&] (int) { return content; };
        pages.colourOf = [&] (int) { return pageColour; };
        pages.setSize (60, 20);
        const auto image = pages.createComponentSnapshot (pages.getLocalBounds());

        // The right half starts at x = 30. The area leaves out one pixel at its sides and two at
        // top and bottom, to keep the border out of the count.
        const juce::Rectangle<int> labelB (31, 2, 28, 16);
        const auto red = countPixels (image, labelB, [&] (juce::Colour c) { return near (c, pageColour, 40); });
        // Small text is mostly edge: look for grey ink darker than the face.
        const auto face = theme.palette.ctl;
        const auto muted = countPixels (image, labelB, [&] (juce::Colour c)
        {
            // The default face has a brightness of about 0.97, so a pixel counts when its
            // brightest channel is below about 209. The limit on red minus blue rejects the page
            // colour, where that difference is 255.
            return c.getBrightness() < face.getBrightness() - 0.15f && std::abs (c.getRed() - c.getBlue()) < 40
                   && c.getRed() <= face.getRed();
        });
        if (content)
        {
            EXPECT_GT (red, 3);
        }
        else
        {
            EXPECT_EQ (red, 0);
            EXPECT_GT (muted, 3);
        }
    }
}

TEST_F (SmallControlsTest, PolaritySwitchAsksOnlyForTheOtherHalf)
{
    struct Case
    {
        bool uni;
        int x;
        // An empty string means that onChange was not called.
        const char* asked;
    };
    // Width 41: the left half (x < 20, integer halving) is "uni".
    const Case cases[] = {
        { false, 5, "uni" }, { false, 19, "uni" }, { false, 20, "" }, { false, 35, "" },
        { true, 5, "" },     { true, 19, "" },     { true, 20, "bi" }, { true, 40, "bi" },
    };
    for (const auto& c : cases)
    {
        PolaritySwitch polarity (theme);
        polarity.setSize (41, 14);
        polarity.uni = c.uni;
        juce::String asked;
        polarity.onChange = [&] (bool uni) { asked = uni ? "uni" : "bi"; };
        polarity.mouseDown (mouseAt (polarity, (float) c.x, 7.0f));
        EXPECT_EQ (asked, c.asked) << c.uni << " at " << c.x;
    }

    PolaritySwitch unset (theme);
    unset.setSize (41, 14);
    unset.mouseDown (mouseAt (unset, 5.0f, 7.0f)); // no handler: nothing happens
}

TEST_F (SmallControlsTest, TitleAndSignatureClickOnlyInside)
{
    TitleView title (theme);
    SignatureView signature (theme);
    int titleClicks = 0, signatureClicks = 0;
    title.onClick = [&] { ++titleClicks; };
    signature.onClick = [&] { ++signatureClicks; };
    title.setSize (120, 30);
    signature.setSize (80, 16);
    title.text = "kestrune";

    // Each control gets one release inside and one exactly on its width or height, which is
    // already outside; (79, 15) is the last pixel of an 80 x 16 area.
    title.mouseUp (mouseAt (title, 10.0f, 10.0f));
    title.mouseUp (mouseAt (title, 120.0f, 10.0f));
    signature.mouseUp (mouseAt (signature, 79.0f, 15.0f));
    signature.mouseUp (mouseAt (signature, 10.0f, 16.0f));
    EXPECT_EQ (titleClicks, 1);
    EXPECT_EQ (signatureClicks, 1);

    // Both draw their text in the serif: something inked in their own colours.
    const auto titleImage = title.createComponentSnapshot (title.getLocalBounds());

    // The alpha test is needed because the default title colour is dark: its channels 36, 38 and
    // 58 all lie within 60 of a transparent pixel's zeros, so the empty background would match
    // too.
    EXPECT_GT (countPixels (titleImage, title.getLocalBounds(), [&] (juce::Colour c) { return c.getAlpha() > 128 && near (c, theme.palette.title, 60); }), 10);
    const auto signatureImage = signature.createComponentSnapshot (signature.getLocalBounds());
    // Only the right half is searched, and any ink there counts, whatever its colour.
    EXPECT_GT (countPixels (signatureImage, { 40, 0, 40, 16 }, [&] (juce::Colour c) { return c.getAlpha() > 0; }), 10)
        << "right-aligned";
}

TEST_F (SmallControlsTest, StyledTextEditorRecoloursExistingText)
{
    juce::TextEditor editor;
    editor.setSize (120, 24);
    // Colours are set before the text goes in, because a TextEditor gives new text the colour
    // current at that moment, and a later setColour alone does not change text already there.
    editor.setColour (juce::TextEditor::textColourId, juce::Colours::red);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white);
    editor.insertTextAtCaret ("WWWW");
    const auto isRed = [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 80 && c.getBlue() < 80; };
    // Without red pixels to begin with, the zero count after styling would prove nothing.
    ASSERT_GT (countPixels (editor.createComponentSnapshot (editor.getLocalBounds()), editor.getLocalBounds(), isRed), 0);

    styleTextEditor (editor, theme, 20.0f);
    EXPECT_EQ (countPixels (editor.createComponentSnapshot (editor.getLocalBounds()), editor.getLocalBounds(), isRed), 0);

    const auto& p = theme.palette;
    EXPECT_FLOAT_EQ (editor.getFont().getHeight(), 8.47f);
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), p.ctl);
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), p.ctlText);
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), p.ctlBorder);
    EXPECT_EQ (editor.findColour (juce::TextEditor::focusedOutlineColourId), p.active);
    // 0x59 is 89 of 255, so the highlight is the active colour at about 35 % opacity.
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightColourId), p.active.withAlpha ((juce::uint8) 0x59));
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightedTextColourId), p.ctlText);
    EXPECT_EQ (editor.findColour (juce::CaretComponent::caretColourId), p.ctlText);
}
