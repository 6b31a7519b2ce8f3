#include <gtest/gtest.h>

#include "ui_kit/PixelLayer.h"

using namespace vantle::ui;

namespace
{
// Ink that overlaps itself, with antialiased edges everywhere.
void drawInk (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff2a7f8c));
    g.fillEllipse (6.3f, 4.1f, 40.0f, 22.5f);
    juce::Path p;
    p.startNewSubPath (2.0f, 28.0f);
    p.cubicTo (20.0f, -4.0f, 35.0f, 40.0f, 58.0f, 6.0f);
    g.setColour (juce::Colour (0xc0e0b040));
    g.strokePath (p, juce::PathStrokeType (2.6f));
}

juce::Image paper()
{
    juce::Image image (juce::Image::ARGB, 160, 120, true);
    juce::Graphics (image).fillAll (juce::Colour (0xfff1ece2));
    return image;
}

int worstDifference (const juce::Image& a, const juce::Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            worst = juce::jmax (worst, juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                                   std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha())));
        }
    return worst;
}

struct Placement
{
    const char* name;
    juce::AffineTransform transform;
};

const Placement placements[] = {
    { "whole pixels", juce::AffineTransform::translation (12.0f, 42.0f) },
    { "scale 1.1 between pixels", juce::AffineTransform::translation (12.0f, 42.0f).scaled (1.1f) },
    { "scale 2.2 between pixels", juce::AffineTransform::translation (3.3f, 7.7f).scaled (2.2f) },
};
} // namespace

TEST (PixelLayer, CopiesWhatDrawingDirectlyWouldDrawWhereverTheAreaLands)
{
    const juce::Rectangle<int> area (0, 0, 60, 32);
    for (const auto& placement : placements)
    {
        auto direct = paper();
        {
            juce::Graphics g (direct);
            g.addTransform (placement.transform);
            g.reduceClipRegion (area);
            drawInk (g);
        }

        PixelLayer layer;
        int made = 0;
        const auto draw = [&] (juce::Graphics& lg) { ++made; drawInk (lg); };
        auto copied = paper();
        {
            juce::Graphics g (copied);
            g.addTransform (placement.transform);
            g.reduceClipRegion (area);
            ASSERT_TRUE (layer.paint (g, area, LayerKey().add (1), draw)) << placement.name;
        }
        // Ink laid on clear pixels, then on the paper, rounds a level or two apart where it overlaps.
        EXPECT_LE (worstDifference (direct, copied), 2) << placement.name;

        // Again, through a clip of a few rectangles as a repaint has: the kept picture, where the clip lets it.
        auto repainted = paper();
        juce::RectangleList<int> clip;
        clip.add ({ 10, 40, 30, 12 });
        clip.add ({ 60, 60, 40, 30 });
        juce::RectangleList<int> around (repainted.getBounds());
        around.subtract (clip);
        {
            juce::LowLevelGraphicsSoftwareRenderer context (repainted, {}, clip);
            juce::Graphics g (context);
            g.addTransform (placement.transform);
            g.reduceClipRegion (area);
            ASSERT_TRUE (layer.paint (g, area, LayerKey().add (1), draw)) << placement.name;
        }
        EXPECT_EQ (made, 1) << placement.name;
        for (const auto& r : clip)
            EXPECT_EQ (worstDifference (repainted.getClippedImage (r), copied.getClippedImage (r)), 0) << placement.name;
        for (const auto& r : around)
            EXPECT_EQ (worstDifference (repainted.getClippedImage (r), paper().getClippedImage (r)), 0) << placement.name;
    }
}

TEST (PixelLayer, MakesThePictureAgainForANewKeyAreaOrPlace)
{
    PixelLayer layer;
    int made = 0;
    const auto draw = [&] (juce::Graphics& lg) { ++made; drawInk (lg); };
    auto image = paper();
    const auto paintAt = [&] (const juce::AffineTransform& t, juce::Rectangle<int> area, int key) {
        juce::Graphics g (image);
        g.addTransform (t);
        layer.paint (g, area, LayerKey().add (key), draw);
    };
    // Offsets that floats hold exactly, so that a whole pixel further is the same sub-pixel place.
    const auto t = juce::AffineTransform::translation (12.0f, 42.0f).scaled (1.25f);
    paintAt (t, { 0, 0, 60, 32 }, 1);
    paintAt (t, { 0, 0, 60, 32 }, 1);
    EXPECT_EQ (made, 1);
    paintAt (t, { 0, 0, 60, 32 }, 2);
    EXPECT_EQ (made, 2);
    paintAt (t, { 0, 0, 61, 32 }, 2);
    EXPECT_EQ (made, 3);
    // A whole device pixel further: the same picture, copied elsewhere.
    paintAt (t.translated (1.0f, 0.0f), { 0, 0, 61, 32 }, 2);
    EXPECT_EQ (made, 3);
    // A float's rounding further, as a window's repaint from another corner reaches the same
    // place: the same picture.
    paintAt (t.translated (1.0f + 8.0e-6f, -2.0f - 8.0e-6f), { 0, 0, 61, 32 }, 2);
    EXPECT_EQ (made, 3);
    // Half a device pixel further: drawn again at the new sub-pixel place.
    paintAt (t.translated (0.5f, 0.0f), { 0, 0, 61, 32 }, 2);
    EXPECT_EQ (made, 4);
    layer.reset();
    paintAt (t.translated (0.5f, 0.0f), { 0, 0, 61, 32 }, 2);
    EXPECT_EQ (made, 5);
}
