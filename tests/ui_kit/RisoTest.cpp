/*
 * Checks the riso functions by reading paths, pixels and addresses back. Outlines are compared
 * with riso_reference vertex by vertex, grain by totals and by sampled pixels. The tile tests also
 * compare addresses, since a cached tile must come back as the same object. The drawing tests
 * render into cleared images and probe chosen pixels, with showsInk deciding whether a colour
 * matches. Strokes drawn through the cache are held against a direct stroke of the same path.
 */
#include <gtest/gtest.h>

#include "KitTestSupport.h"
#include "RisoReference.h"
#include "ui_kit/Riso.h"

using namespace vantle::ui;

namespace
{
struct Vertex
{
    float x, y;
};

struct SubPath
{
    std::vector<Vertex> vertices;
    bool closed = false;
};

// Splits a path into its sub-paths. A curve fails the running test but the walk goes on, so the
// caller still gets the straight parts.
std::vector<SubPath> subPathsOf (const juce::Path& path)
{
    std::vector<SubPath> result;
    for (juce::Path::Iterator it (path); it.next();)
    {
        using E = juce::Path::Iterator::PathElementType;
        if (it.elementType == E::startNewSubPath)
            result.push_back ({ { { it.x1, it.y1 } } });
        else if (it.elementType == E::lineTo)
            result.back().vertices.push_back ({ it.x1, it.y1 });
        else if (it.elementType == E::closePath)
            result.back().closed = true;
        else
            ADD_FAILURE() << "rough drew a curve";
    }
    return result;
}

// Equal bytes mean the same elements with bit-identical coordinates, so a repeated call is shown
// to be deterministic where a tolerance could hide drift.
bool samePath (const juce::Path& a, const juce::Path& b)
{
    juce::MemoryOutputStream sa, sb;
    a.writePathToStream (sa);
    b.writePathToStream (sb);
    return sa.getMemoryBlock() == sb.getMemoryBlock();
}

juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

// True when a drawn pixel shows this ink (colour unpremultiplied, alpha ignored).
bool showsInk (juce::Colour drawn, juce::Colour ink, int tolerance = 24)
{
    // The alpha test matters because a clear pixel reads as black: the ink 0xff24263a at tolerance
    // 60 would match it, its largest channel being 58.
    return drawn.getAlpha() > 0 && std::abs (drawn.getRed() - ink.getRed()) <= tolerance
           && std::abs (drawn.getGreen() - ink.getGreen()) <= tolerance
           && std::abs (drawn.getBlue() - ink.getBlue()) <= tolerance;
}
} // namespace

TEST (RisoRoughTest, RetracesStraightSegmentsInStepsOfAtMostOneAndAQuarterPixels)
{
    // Open polyline (0,0) -> (10,0) -> (10,5) -> (10.5,5): steps of 8, 4 and 1.
    juce::Path source;
    source.startNewSubPath (0.0f, 0.0f);
    source.lineTo (10.0f, 0.0f);
    source.lineTo (10.0f, 5.0f);
    source.lineTo (10.5f, 5.0f);

    // Each segment is cut into equal steps, their number rounded up: 10 / 1.25 = 8, 5 / 1.25 = 4,
    // and 0.5 / 1.25 = 0.4 becomes 1. With the start point that makes 14 vertices, and the
    // source's corners stay among them.
    std::vector<Vertex> expected { { 0.0f, 0.0f } };
    for (int k = 1; k <= 8; ++k)
        expected.push_back ({ 10.0f * (float) k / 8.0f, 0.0f });
    for (int k = 1; k <= 4; ++k)
        expected.push_back ({ 10.0f, 5.0f * (float) k / 4.0f });
    expected.push_back ({ 10.5f, 5.0f });

    const auto result = riso::rough (source);
    EXPECT_TRUE (samePath (result, riso::rough (source)));

    const auto subPaths = subPathsOf (result);
    // The counts are asserted because the indexing below would run past the end if they were off.
    ASSERT_EQ (subPaths.size(), 1u);
    EXPECT_FALSE (subPaths[0].closed);
    ASSERT_EQ (subPaths[0].vertices.size(), expected.size());

    // The greatest shift on either axis, kept so that a re-trace that leaves its points in place
    // is caught.
    float largest = 0.0f;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& v = subPaths[0].vertices[i];
        float jx, jy;
        riso_reference::jitter (expected[i].x, expected[i].y, jx, jy);
        EXPECT_NEAR (v.x, jx, 1.0e-4f) << "vertex " << i;
        EXPECT_NEAR (v.y, jy, 1.0e-4f) << "vertex " << i;
        // 0.32 is the largest shift jitter can give; the small addition allows for float rounding.
        EXPECT_LE (std::abs (v.x - expected[i].x), 0.32f + 1.0e-5f);
        EXPECT_LE (std::abs (v.y - expected[i].y), 0.32f + 1.0e-5f);
        largest = std::max ({ largest, std::abs (v.x - expected[i].x), std::abs (v.y - expected[i].y) });
    }
    EXPECT_GT (largest, 0.02f) << "the outline does not wobble";
}

TEST (RisoRoughTest, KeepsSubPathsAndWhichAreClosed)
{
    juce::Path source;
    source.addRoundedRectangle (2.0f, 3.0f, 40.0f, 16.0f, 2.0f); // closed
    source.startNewSubPath (50.0f, 5.0f);                          // open
    source.lineTo (60.0f, 9.0f);
    source.addEllipse (70.0f, 2.0f, 12.0f, 12.0f); // closed

    const auto result = riso::rough (source);
    EXPECT_TRUE (samePath (result, riso::rough (source)));
    const auto subPaths = subPathsOf (result);
    ASSERT_EQ (subPaths.size(), 3u);
    EXPECT_TRUE (subPaths[0].closed);
    EXPECT_FALSE (subPaths[1].closed);
    EXPECT_TRUE (subPaths[2].closed);

    // Every vertex lies within the wobble of the flattened source (0.3 px flattening tolerance).
    juce::Path flat;
    // Each flattened line becomes a sub-path of its own, so getNearestPoint measures against
    // straight pieces for open and closed shapes alike.
    for (juce::PathFlatteningIterator it (source, {}, 0.3f); it.next();)
    {
        flat.startNewSubPath (it.x1, it.y1);
        flat.lineTo (it.x2, it.y2);
    }
    for (const auto& sp : subPaths)
        for (const auto& v : sp.vertices)
        {
            juce::Point<float> nearest;
            flat.getNearestPoint ({ v.x, v.y }, nearest);
            EXPECT_LE (std::abs (v.x - nearest.x), 0.32f + 1.0e-4f);
            EXPECT_LE (std::abs (v.y - nearest.y), 0.32f + 1.0e-4f);
        }
}

TEST (RisoGrainTest, OneCachedTilePerLookMatchingItsDefinition)
{
    struct Look
    {
        bool light;
        juce::Colour key, pink;
    };
    const Look looks[] = { { true, juce::Colour (0xff24263a), juce::Colour (0xffff4fa3) },
                           { false, juce::Colour (0xffece6d8), juce::Colour (0xffff6db4) } };

    // Pixel addresses by look, dark at 0 and light at 1, compared after the loop to show that the
    // looks have separate storage.
    const juce::uint8* data[2] {};
    for (const auto& look : looks)
    {
        SCOPED_TRACE (look.light ? "light" : "dark");
        const auto& tile = riso::grainTile (look.light);
        ASSERT_EQ (tile.getWidth(), 1024);
        ASSERT_EQ (tile.getHeight(), 1024);
        ASSERT_TRUE (tile.hasAlphaChannel());

        const juce::Image::BitmapData bits (tile, juce::Image::BitmapData::readOnly);
        data[look.light ? 1 : 0] = bits.data;
        // The second call has to return the very same object, not an equal copy.
        EXPECT_EQ (&riso::grainTile (look.light), &tile);

        // Totals over all 1,048,576 pixels, one set from the definition and one from the tile.
        // They catch differences that the sampled pixels miss.
        long refVisible = 0, refPink = 0, refPinkVisible = 0, refAlpha = 0, visible = 0, pink = 0, alpha = 0;
        int probes = 0;
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1024; ++x)
            {
                const auto ref = riso_reference::grain (x, y, look.light);
                // ARGB images hold premultiplied pixels; reading them in place avoids the rounding
                // of a conversion back to plain colour.
                const auto* p = reinterpret_cast<const juce::PixelARGB*> (bits.getPixelPointer (x, y));
                const int a = p->getAlpha();
                refVisible += ref.alpha > 0;
                refPink += ref.alpha > 0 && ref.pink;
                // At very low alpha the premultiplied channels are too coarse to tell the inks
                // apart, so both pink counts leave out pixels of alpha 8 or less.
                refPinkVisible += ref.pink && ref.alpha > 8;
                refAlpha += ref.alpha;
                visible += a > 0;
                alpha += a;
                // Premultiplied: the pink ink keeps far more red (light) or far less green (dark).
                const bool looksPink = look.light ? p->getRed() * 2 > a : p->getGreen() * 3 < a * 2;
                // At alpha 100 in the light look, the key ink's red 36 is stored as about 14, and
                // 28 is not above 100, while pink's red 255 is stored as 100, and 200 is. In the
                // dark look the key ink's green 230 becomes about 90, and 270 is not below 200,
                // while pink's 109 becomes about 43, and 129 is.
                pink += a > 8 && looksPink;

                // Probe every pixel that is well inked: alpha and ink exactly as defined.
                if (ref.alpha > 40 && probes < 200 && (x * 7 + y) % 97 == 0)
                {
                    // The remainder test admits one column in 97 of each row, shifting from row to
                    // row, and the limit of 200 keeps the slower getPixelAt calls few.
                    ++probes;
                    EXPECT_NEAR (a, ref.alpha, 1) << x << "," << y;
                    const auto c = tile.getPixelAt (x, y);
                    const auto ink = ref.pink ? look.pink : look.key;
                    EXPECT_TRUE (showsInk (c, ink, 8)) << x << "," << y << " " << kit_test::hex (c);
                }
            }

        // Guards against an empty pass: if the definition gave few pixels above alpha 40, the
        // exact comparisons would hardly run.
        EXPECT_GT (probes, 50);
        EXPECT_GT (refPink, 0);
        // The slack covers single pixels that round to the other side of a threshold.
        EXPECT_NEAR ((double) visible, (double) refVisible, 4.0);
        EXPECT_NEAR ((double) alpha, (double) refAlpha, 8.0);
        EXPECT_NEAR ((double) pink, (double) refPinkVisible, 4.0);
    }
    EXPECT_NE (data[0], data[1]);
}

TEST (RisoGrainTest, ColourEditsLeaveTheTilesAlone)
{
    // Sampled before the settings are written, so a tile rebuilt with the edited colours could
    // show up as a difference.
    const auto before = riso::grainTile (true).getPixelAt (100, 100);
    kit_test::TempFolder temp;
    juce::StringPairArray stored (false);
    stored.set ("riso.light.key ink", "ff0000");
    stored.set ("riso.light.pink", "00ff00");
    kit_test::writeSettings (temp.settings(), stored);
    Theme theme (temp.settings());
    // Shows that the edit really reached the palette; otherwise unchanged tiles would prove
    // nothing. The six stored digits come back with an opaque alpha in front.
    ASSERT_EQ (kit_test::hex (theme.palette.keyInk), "ffff0000");

    EXPECT_EQ (riso::grainTile (true).getPixelAt (100, 100), before);
    // Looks along one row, at 79 columns, for the edited red. Faint pixels are passed over because
    // the colour recovered from them is imprecise.
    for (int x = 0; x < 1024; x += 13)
    {
        const auto c = riso::grainTile (true).getPixelAt (x, 300);
        EXPECT_FALSE (c.getAlpha() > 60 && showsInk (c, juce::Colour (0xffff0000), 40)) << x;
    }
}

// Tiles are told apart by address. The two lengths are rounded before the lookup: 2.401 finds the
// tile of 2.4 and 0.504 that of 0.5, while 2.5 and 0.62 lead to other tiles. The first reference
// has to stay valid while later calls add tiles, as each comparison uses it.
TEST (RisoDotTileTest, SpacingsThatRoundAlikeShareOneTileOnAFractionalGrid)
{
    const auto ink = juce::Colour (0xff3366aa);
    const auto& a = riso::dotTile (ink, 2.4f, 0.5f);
    EXPECT_EQ (&riso::dotTile (ink, 2.401f, 0.5f), &a);
    EXPECT_EQ (&riso::dotTile (ink, 2.4f, 0.504f), &a);
    EXPECT_NE (&riso::dotTile (ink, 2.5f, 0.5f), &a);
    EXPECT_NE (&riso::dotTile (ink, 2.4f, 0.62f), &a);
    // Alpha is part of the ink, so a half-transparent ink needs its own tile.
    EXPECT_NE (&riso::dotTile (ink.withAlpha (0.5f), 2.4f, 0.5f), &a);

    struct Case
    {
        float spacing, radius;
        int size;
    };
    // Both sizes are 20 times the spacing, which is 5 dots at 4 tile pixels per unit: 2.4 * 20 =
    // 48 and 2.0 * 20 = 40.
    for (const auto& c : { Case { 2.4f, 0.5f, 48 }, Case { 2.0f, 0.62f, 40 } })
    {
        SCOPED_TRACE (c.spacing);
        const auto& tile = riso::dotTile (ink, c.spacing, c.radius);
        ASSERT_EQ (tile.getWidth(), c.size);
        ASSERT_EQ (tile.getHeight(), c.size);
        // A cell need not be a whole number of pixels. With 48 / 5 = 9.6 the first two centres lie
        // at 4.8 and 14.4 and are read at pixels 4 and 14, and the first two cell corners are read
        // at 0 and 9.
        const float cell = (float) c.size / 5.0f;
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 5; ++i)
            {
                // Dot centres sit on the fractional grid; halfway between dots is bare paper.
                const auto centre = pixel (tile, (int) (cell * ((float) i + 0.5f)), (int) (cell * ((float) j + 0.5f)));
                EXPECT_GT (centre.getAlpha(), 200) << i << "," << j;
                EXPECT_TRUE (showsInk (centre, ink, 8));
                EXPECT_EQ (pixel (tile, (int) (cell * (float) i), (int) (cell * (float) j)).getAlpha(), 0);
            }
    }
}

TEST (RisoDrawingTest, TextEditorOutlineInkAndDisabledEditor)
{
    const auto pal = builtInPalette (true);
    // Each call starts from a cleared image, so any alpha found afterwards was put there by
    // textEditorOutline.
    auto drawOutline = [&] (juce::TextEditor& editor)
    {
        juce::Image image (juce::Image::ARGB, 60, 20, true);
        juce::Graphics g (image);
        riso::textEditorOutline (g, 60, 20, editor, pal);
        return image;
    };

    juce::TextEditor editor;
    editor.setBounds (0, 0, 60, 20);
    const auto idle = drawOutline (editor);
    // The top edge can be split over two rows, so their alphas are added here and the colour is
    // then taken from the heavier row.
    EXPECT_GT (idle.getPixelAt (30, 0).getAlpha() + idle.getPixelAt (30, 1).getAlpha(), 100);
    EXPECT_TRUE (showsInk (idle.getPixelAt (30, 0).getAlpha() > idle.getPixelAt (30, 1).getAlpha() ? idle.getPixelAt (30, 0)
                                                                                                 : idle.getPixelAt (30, 1),
                           pal.keyInk));
    EXPECT_EQ (idle.getPixelAt (30, 10).getAlpha(), 0) << "the background is not filled";

    juce::Component parent;
    parent.addAndMakeVisible (editor);
    // A child counts as disabled when its parent is, so this reaches the editor without touching
    // its own flag.
    parent.setEnabled (false);
    const auto disabled = drawOutline (editor);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ (disabled.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}

TEST (RisoDrawingTest, MenuItemStates)
{
    kit_test::TempFolder temp;
    Theme theme (temp.settings());
    const auto& pal = theme.palette;
    const auto font = theme.font (13.0f);
    const auto none = juce::Colour();

    struct Probe
    {
        int x, y;
        juce::Colour ink; // transparent: nothing drawn there
    };
    struct Case
    {
        const char* name;
        bool separator, active, highlighted, ticked, subMenu;
        std::vector<Probe> probes;
        juce::Colour textInk; // the text's ink, or transparent for no text
    };
    // A 200 x 24 row with inset 10: the face spans x 3..195.8, y 1..21; the marker sits at (188, 12).
    const Case cases[] = {
        { "plain", false, true, false, false, false, { { 5, 3, none }, { 188, 12, none } }, pal.ctlText },
        { "highlighted", false, true, true, false, false, { { 5, 3, pal.teal }, { 196, 12, pal.shadow } }, pal.activeText },
        { "highlighted but inactive", false, false, true, false, false, { { 5, 3, none }, { 196, 12, none } }, pal.textDim },
        { "ticked", false, true, false, true, false, { { 188, 12, pal.teal }, { 190, 14, pal.shadow }, { 5, 3, none } }, pal.ctlText },
        { "ticked and highlighted", false, true, true, true, false, { { 188, 12, pal.activeText }, { 190, 14, pal.teal } }, pal.activeText },
        { "separator", true, true, false, false, false, { { 7, 12, pal.keyInk }, { 5, 3, none }, { 20, 5, none }, { 20, 18, none } }, none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Image image (juce::Image::ARGB, 200, 24, true);
        {
            // The inner scope ends the drawing context before any pixel is read.
            juce::Graphics g (image);
            riso::menuItem (g, { 0, 0, 200, 24 }, c.separator, c.active, c.highlighted, c.ticked, c.subMenu, "item", {},
                            font, pal, 10);
        }
        for (const auto& p : c.probes)
        {
            const auto drawn = image.getPixelAt (p.x, p.y);
            if (p.ink.isTransparent())
                EXPECT_EQ (drawn.getAlpha(), 0) << p.x << "," << p.y;
            else
                EXPECT_TRUE (showsInk (drawn, p.ink)) << p.x << "," << p.y << " " << kit_test::hex (drawn);
        }

        if (c.separator)
            continue;

        // The text: the pixels of the text area that differ from the face carry the text ink.
        const auto face = image.getPixelAt (5, 3);
        // The face sample at (5, 3) lies left of the text area: it is clear on a plain row and
        // teal on an active highlighted one.
        int textPixels = 0, inked = 0;
        for (int y = 4; y < 20; ++y)
            for (int x = 10; x < 40; ++x)
            {
                const auto drawn = image.getPixelAt (x, y);
                if (drawn == face)
                    continue;
                ++textPixels;
                // On a clear face the soft glyph edges keep the text colour and count at any
                // alpha. On a filled face the edges blend with the fill and can miss the
                // tolerance, so opaque pixels of the full text colour are what counts.
                inked += showsInk (drawn, c.textInk, 8) && (face.isTransparent() || drawn.getAlpha() == 255);
            }
        EXPECT_GT (textPixels, 5);
        EXPECT_GT (inked, 5);
    }
}

TEST (RisoDrawingTest, AccentBoxSitsOnItsOffsetShadowAndPlainBoxIsOutlined)
{
    const auto pal = builtInPalette (false);
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g (image);
        riso::box (g, { 0.0f, 0.0f, 40.0f, 20.0f }, pal, true, 1.5f);
    }
    // The face stops short of the right and bottom edges, which leaves the shadow to show at
    // column 39 and row 19.
    EXPECT_TRUE (showsInk (image.getPixelAt (20, 10), pal.teal, 2));
    EXPECT_TRUE (showsInk (image.getPixelAt (39, 10), pal.shadow, 2));
    EXPECT_TRUE (showsInk (image.getPixelAt (20, 19), pal.shadow, 2));

    // The image is used again, so the accent drawing is wiped first, or its pixels could be taken
    // for the plain box.
    image.clear (image.getBounds());
    {
        juce::Graphics g (image);
        riso::box (g, { 0.0f, 0.0f, 40.0f, 20.0f }, pal, false, 1.5f);
    }
    EXPECT_TRUE (showsInk (image.getPixelAt (20, 10), pal.ctl, 2));
    int outlined = 0;
    // The outline may lie across two rows and mix with the fill, hence both rows are tried with a
    // wide tolerance.
    for (int y = 0; y < 2; ++y)
        outlined += showsInk (image.getPixelAt (20, y), pal.keyInk, 60);
    EXPECT_GT (outlined, 0);
}

// The kept stroke must look as stroking the re-trace directly does: at every size (small
// outlines are kept whole, large ones in pieces), pixel density and sub-pixel position, and
// again when drawn from the cache.
TEST (RisoDrawingTest, KeptRoughStrokeMatchesStrokingTheRetrace)
{
    struct Case
    {
        // The frame and origin are in logical pixels; density turns them into image pixels.
        juce::Rectangle<float> frame;
        float corner, thickness, density;
        juce::Point<float> origin;
    };
    const Case cases[] = {
        { { 0.5f, 0.5f, 39.0f, 19.0f }, 1.5f, 1.0f, 1.0f, {} },     // a button, kept whole
        { { 0.5f, 0.5f, 43.0f, 23.0f }, 1.5f, 1.0f, 1.0f, {} },     // just too large to keep whole
        { { 0.5f, 0.5f, 287.0f, 559.0f }, 3.0f, 1.0f, 1.0f, {} },   // a band panel, in pieces
        { { 0.5f, 0.5f, 287.0f, 559.0f }, 3.0f, 1.0f, 2.0f, {} },
        { { 3.0f, 2.0f, 28.0f, 28.0f }, 14.0f, 2.0f, 1.0f, {} },    // a knob ring
        { { 0.5f, 0.5f, 107.0f, 43.0f }, 1.5f, 1.0f, 1.5f, { 7.0f, 3.0f } },
    };
    for (const auto& c : cases)
    {
        juce::Path frame;
        frame.addRoundedRectangle (c.frame, c.corner);
        // Leaves 8 logical pixels beyond the frame for stroke width and wobble. In the last case
        // the width is (107.5 + 8 + 7) * 1.5 = 183.75, rounded to 184.
        const int w = juce::roundToInt ((c.frame.getRight() + 8.0f + c.origin.x) * c.density);
        const int h = juce::roundToInt ((c.frame.getBottom() + 8.0f + c.origin.y) * c.density);
        const auto paper = juce::Colour (0xfff1ece0u), ink = juce::Colour (0xff24263au);

        const auto render = [&] (bool kept) {
            juce::Image image (juce::Image::ARGB, w, h, true);
            juce::Graphics g (image);
            // On an opaque background alpha is 255 throughout, so the comparison can use the
            // colour channels alone.
            g.fillAll (paper);
            // The shift follows the scaling and is in image pixels: an origin of (7, 3) at density
            // 1.5 moves the drawing by (10.5, 4.5), half a pixel off the grid.
            g.addTransform (juce::AffineTransform::scale (c.density).translated (c.origin * c.density));
            if (kept)
                riso::strokeRough (g, frame, c.thickness, ink);
            else
            {
                g.setColour (ink);
                g.strokePath (riso::rough (frame),
                              juce::PathStrokeType (c.thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            }
            return image;
        };

        const auto direct = render (false);
        // The second pass repeats the same call once the stroke has been kept, so a drawing that
        // fills the cache and one that reads it are both compared.
        for (int pass = 0; pass < 2; ++pass)
        {
            const auto kept = render (true);
            // worst is the greatest difference in one colour channel. inked counts the marked
            // pixels of the direct drawing, so two blank images cannot pass.
            int worst = 0, inked = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const auto a = direct.getPixelAt (x, y), b = kept.getPixelAt (x, y);
                    worst = std::max ({ worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                        std::abs (a.getBlue() - b.getBlue()) });
                    inked += a != paper;
                }
            EXPECT_GT (inked, 0);
            EXPECT_LE (worst, 2) << c.frame.toString() << " at " << c.density << "x, pass " << pass;
        }
    }
}
