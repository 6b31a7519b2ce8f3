#include "editor/EditorFixture.h"

#include "editor/EditorFont.h"
#include "editor/MultibandLAF.h"
#include "editor/Pal.h"

using namespace editor_test;

namespace
{
constexpr float zoom = 8.0f;

// A knob face of diameter d drawn by the look-and-feel at pos, zoomed for probing.
juce::Image drawKnob (float d, float pos, int tint = 0, float near = 0.0f)
{
    juce::Slider slider;
    slider.getProperties().set ("tint", tint);
    slider.getProperties().set ("near", near);
    const int size = (int) std::ceil (d);
    juce::Image image (juce::Image::ARGB, (int) (size * zoom), (int) (size * zoom), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (zoom));
    getMultibandLAF().drawRotarySlider (g, 0, 0, size, size, pos, 0.0f, 0.0f, slider);
    return image;
}

// Pixels of a zoomed disc of design radius r around a design point that are near a colour.
int countAround (const juce::Image& image, juce::Point<float> centre, float r, juce::Colour colour, int tolerance = 40)
{
    const auto c = centre * zoom;
    const auto box = juce::Rectangle<float> (2 * r * zoom, 2 * r * zoom).withCentre (c).getSmallestIntegerContainer();
    int n = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom (c) <= r * zoom
                && image.getBounds().contains (x, y))
            {
                const auto p = image.getPixelAt (x, y);
                if (p.getAlpha() > 200 && std::abs (p.getRed() - colour.getRed()) <= tolerance
                    && std::abs (p.getGreen() - colour.getGreen()) <= tolerance
                    && std::abs (p.getBlue() - colour.getBlue()) <= tolerance)
                    ++n;
            }
    return n;
}

juce::Point<float> onCircle (juce::Point<float> centre, float r, float degrees)
{
    const float a = juce::degreesToRadians (degrees);
    return { centre.x + r * std::sin (a), centre.y - r * std::cos (a) };
}
} // namespace

class EditorLookAndFeel : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();   // the tokens of the light theme
    }
};

TEST_F (EditorLookAndFeel, ValueArcOnlyAboveItsThreshold)
{
    // Where the arc starts: -135 degrees on radius 12.2 around the offset centre.
    const auto start = onCircle ({ 15.7f, 15.5f }, 12.2f, -135.0f);
    EXPECT_EQ (countAround (drawKnob (30.0f, 0.004f), start, 2.0f, Pal::pal.teal), 0);
    EXPECT_GT (countAround (drawKnob (30.0f, 0.006f), start, 2.0f, Pal::pal.teal), 0);

    // At half way the arc reaches twelve o'clock and no further.
    const auto half = drawKnob (30.0f, 0.5f);
    EXPECT_GT (countAround (half, onCircle ({ 15.7f, 15.5f }, 12.2f, -30.0f), 1.0f, Pal::pal.teal), 0);
    EXPECT_EQ (countAround (half, onCircle ({ 15.7f, 15.5f }, 12.2f, 45.0f), 1.0f, Pal::pal.teal), 0);
}

TEST_F (EditorLookAndFeel, PointerDotGrowsFromDiameter28)
{
    struct Row { float d; float dot; };
    for (const auto& row : { Row { 27.0f, 3.5f }, Row { 28.0f, 4.5f } })
    {
        // At pos 0.5 the dot sits straight above the centre, 8.75 units out.
        const float u = row.d / 30.0f;
        const auto centre = juce::Point<float> (std::ceil (row.d) * 0.5f, std::ceil (row.d) * 0.5f);
        const auto dot = centre.translated (0.0f, -8.75f * u);
        const int n = countAround (drawKnob (row.d, 0.5f), dot, 3.0f, Pal::pal.keyInk, 60);
        const float diameter = 2.0f * std::sqrt ((float) n / juce::MathConstants<float>::pi) / zoom;
        EXPECT_NEAR (diameter, row.dot, 0.3f) << row.d;
    }
}

TEST_F (EditorLookAndFeel, TintedRingAndArcTakeTheLfoColours)
{
    struct Row { int tint; juce::Colour ring, arc; };
    const Row rows[] = {
        { 0, Pal::pal.keyInk, Pal::pal.teal },
        { 1, Pal::accent[0], Pal::arcInk[0] },
        { 3, Pal::accent[2], Pal::arcInk[2] },   // amber ring, yellow arc
        { 7, Pal::accent[5], Pal::arcInk[5] },   // beyond six: the sixth LFO's
    };
    const juce::Point<float> centre { 15.0f, 15.0f };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.tint);
        const auto image = drawKnob (30.0f, 1.0f, row.tint);
        // The ring's top, inset by half its stroke; the arc at its -90 degree point.
        const float sw = row.tint > 0 ? 2.0f : 1.0f;
        EXPECT_GT (countAround (image, centre.translated (0.0f, -(15.0f - sw * 0.5f)), 0.4f, row.ring, 30), 0);
        EXPECT_GT (countAround (image, onCircle ({ 15.7f, 15.5f }, 12.2f, -90.0f), 0.6f, row.arc, 30), 0);
    }

    // An untinted ring thickens as the pointer nears it; a tinted one stays at 2.
    const auto ringPixels = [&] (int tint, float near) {
        const auto image = drawKnob (30.0f, 0.0f, tint, near);
        const auto ink = tint > 0 ? Pal::accent[(size_t) tint - 1] : Pal::pal.keyInk;
        return countAround (image, centre.translated (0.0f, -14.0f), 1.5f, ink, 60);
    };
    EXPECT_GT (ringPixels (0, 1.0f), ringPixels (0, 0.0f));
    EXPECT_EQ (ringPixels (2, 1.0f), ringPixels (2, 0.0f));
}

TEST_F (EditorLookAndFeel, PressedButtonThatIsOnShrinksUnderItsOverlay)
{
    const auto draw = [] (bool highlighted, bool down) {
        juce::TextButton button;
        button.setSize (100, 40);
        button.setToggleState (true, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 100, 40, true);
        juce::Graphics g (image);
        getMultibandLAF().drawButtonBackground (g, button, {}, highlighted, down);
        return image;
    };

    // The teal face blended with the overlay: activeText at 0x1a when hovered, 0x38 when pressed.
    const auto blend = [] (juce::uint8 alpha) { return Pal::pal.teal.overlaidWith (Pal::activeText.withAlpha (alpha)); };

    const auto hovered = draw (true, false), pressed = draw (true, true);
    EXPECT_NEAR (hovered.getPixelAt (50, 20).getRed(), blend (0x1a).getRed(), 2);
    EXPECT_NEAR (pressed.getPixelAt (50, 20).getRed(), blend (0x38).getRed(), 2);
    EXPECT_NEAR (pressed.getPixelAt (50, 20).getGreen(), blend (0x38).getGreen(), 2);

    // Shrunk by 4 % about the centre: the left edge moves in by two pixels.
    EXPECT_GT (hovered.getPixelAt (1, 20).getAlpha(), 200);
    EXPECT_LT (pressed.getPixelAt (1, 20).getAlpha(), 60);
    EXPECT_GT (pressed.getPixelAt (3, 20).getAlpha(), 200);
}

TEST_F (EditorLookAndFeel, CornerResizerAndEditorFontHeights)
{
    juce::Image image (juce::Image::ARGB, 16, 16, true);
    juce::Graphics g (image);
    getMultibandLAF().drawCornerResizer (g, 16, 16, false, false);
    // Three strokes from (w - 5, k) to (k, h - 5): their midpoints are inked, the corner is not.
    for (const float k : { 1.0f, 5.0f, 9.0f })
        EXPECT_GT (image.getPixelAt ((int) ((11.0f + k) * 0.5f), (int) ((k + 11.0f) * 0.5f)).getAlpha(), 30) << k;
    EXPECT_EQ (image.getPixelAt (15, 15).getAlpha(), 0);

    juce::TextButton button;
    juce::ComboBox box;
    EXPECT_FLOAT_EQ (getMultibandLAF().getTextButtonFont (button, 40).getHeight(), 8.47f);
    EXPECT_FLOAT_EQ (getMultibandLAF().getComboBoxFont (box).getHeight(), 8.47f);
    EXPECT_FLOAT_EQ (getMultibandLAF().getPopupMenuFont().getHeight(), 13.0f);
}

namespace
{
// Rows from the first to the last that hold ink unlike the background, inside a margin that
// leaves out the outline.
int inkHeight (const juce::Image& image, juce::Colour background, int margin)
{
    int top = -1, bottom = -1;
    for (int y = margin; y < image.getHeight() - margin; ++y)
        for (int x = margin; x < image.getWidth() - margin; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (std::abs (p.getRed() - background.getRed()) + std::abs (p.getGreen() - background.getGreen())
                    + std::abs (p.getBlue() - background.getBlue()) > 120)
            {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    return top < 0 ? 0 : bottom - top + 1;
}

// The tooltip the editor's own window shows for a text, as drawn.
juce::Image shownTip (MultibandFXEditor& ed, const juce::String& text)
{
    ed.tooltipWindow.displayTip (ed.localPointToGlobal (juce::Point<int> (100, 100)), text);
    return ed.tooltipWindow.createComponentSnapshot (ed.tooltipWindow.getLocalBounds());
}
} // namespace

TEST_F (EditorLookAndFeel, TooltipsFollowTheEditorsScale)
{
    auto& ed = *editor;
    const juce::String text = "gain going into the folder";

    // At 1.0 the tip is the shared look's, box and pixels.
    ed.setSize (MultibandFXEditor::designWidth, MultibandFXEditor::designHeight);
    const auto atOne = shownTip (ed, text);
    const auto box = ed.tooltipWindow.getBounds();
    ed.tooltipWindow.setLookAndFeel (&getMultibandLAF());
    const auto shared = shownTip (ed, text);
    EXPECT_EQ (ed.tooltipWindow.getBounds(), box);
    ed.tooltipWindow.setLookAndFeel (&ed.tooltipLook);
    ASSERT_EQ (shared.getBounds(), atOne.getBounds());
    int differing = 0;
    for (int y = 0; y < shared.getHeight(); ++y)
        for (int x = 0; x < shared.getWidth(); ++x)
            differing += atOne.getPixelAt (x, y) != shared.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);

    // At 1.5 the box and its text are half as large again, as every label around them is.
    ed.setSize (MultibandFXEditor::designWidth * 3 / 2, MultibandFXEditor::designHeight * 3 / 2);
    const auto atOneHalf = shownTip (ed, text);
    EXPECT_NEAR (atOneHalf.getWidth(), atOne.getWidth() * 1.5, 1.0);
    EXPECT_NEAR (atOneHalf.getHeight(), atOne.getHeight() * 1.5, 1.0);

    const int textAtOne = inkHeight (atOne, Pal::pal.ctl, 3);
    const int textAtOneHalf = inkHeight (atOneHalf, Pal::pal.ctl, 4);
    ASSERT_GT (textAtOne, 6);
    EXPECT_NEAR (textAtOneHalf, textAtOne * 1.5, 1.5);

    // A label's text at the same scale: 8.47 design pixels, drawn under the content's scale.
    juce::Image label (juce::Image::ARGB, atOneHalf.getWidth(), atOneHalf.getHeight(), true);
    {
        juce::Graphics g (label);
        g.fillAll (Pal::pal.ctl);
        g.setColour (Pal::pal.ctlText);
        g.addTransform (juce::AffineTransform::scale (1.5f));
        g.setFont (mbInterFont (8.47f));
        g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, (float) label.getWidth() / 1.5f, (float) label.getHeight() / 1.5f),
                    juce::Justification::centred, false);
    }
    EXPECT_GT (textAtOneHalf, inkHeight (label, Pal::pal.ctl, 4));
    ed.tooltipWindow.hideTip();
}
