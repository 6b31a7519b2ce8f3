/*
 * Draws the kit's printed look out of hashed lattice noise, which both shifts the points of
 * outlines and inks the paper grain. An outline goes from its source path through the re-trace
 * into a per-thread cache, which keeps the stroked shape and, at whole pixel scales, small images
 * of it; later paints with the same inputs only draw those. The grain and dot tiles are likewise
 * built on first use and then held in statics. The painting functions combine these pieces and
 * leave the colour, font or fill they set on the Graphics, so callers set their own afterwards.
 */
#include "Riso.h"

#include <cfenv>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>

namespace vantle::ui::riso
{
namespace
{
// Hashes one lattice point to a value in [0, 1). The same point, seed and period give the same
// value; period must not be zero, since it is the divisor.
float corner (int i, int j, juce::uint32 seed, juce::uint32 period)
{
    // Signed 64-bit arithmetic keeps negative coordinates negative until they are wrapped: with
    // period 4096, -1 becomes 4095, the neighbour of 0.
    const auto p = (juce::int64) period;
    const auto a = (juce::uint32) (((i % p) + p) % p);
    const auto b = (juce::uint32) (((j % p) + p) % p);
    juce::uint32 h = (a + 131u * seed) * 374761393u + (b + 977u * seed) * 668265263u;
    h = h ^ (h >> 13);
    h = h * 1274126177u;
    // 24 bits fit a float exactly, so the largest result is 16777215 / 16777216 and 1 is never
    // reached.
    return (float) ((h ^ (h >> 16)) & 0xFFFFFFu) / 16777216.0f;
}

// Moves a point by at most 0.32 units on each axis. The shift depends on position alone, so two
// segments that meet at a point still meet after it. Separate seeds and an offset keep the x and y
// shifts from following each other.
juce::Point<float> jitter (float px, float py)
{
    const float dx = 2.0f * (valueNoise (0.42f * px, 0.42f * py, 3, 4096) - 0.5f);
    const float dy = 2.0f * (valueNoise (0.42f * px + 40.0f, 0.42f * py + 17.0f, 5, 4096) - 0.5f);
    return { px + 0.32f * dx, py + 0.32f * dy };
}

// A finished rough stroke at one pixel scale: its outline and, at whole scales, the outline
// filled in device pixels, kept as the pieces of its image that hold ink, each with its place.
struct RoughStroke
{
    // The four inputs are kept in full because the cache compares them after a hash match.
    juce::Path source;
    float thickness = 0.0f, scale = 0.0f;
    juce::uint32 ink = 0;
    // The outline stays in path units, while area and the places of the pieces are in device
    // pixels.
    juce::Path outline;
    juce::Rectangle<int> area;
    std::vector<std::pair<juce::Image, juce::Point<int>>> pieces;
};

// Finds finished strokes by hash and makes the missing ones. A returned reference holds until a
// later get empties the cache, so use it before asking for another stroke.
class RoughStrokeCache
{
public:
    const RoughStroke& get (const juce::Path& source, float thickness, float scale, juce::Colour ink)
    {
        const auto key = hash (source, thickness, scale, ink.getARGB());
        // Different strokes can share a hash, so each candidate is compared in full before it is
        // returned.
        for (auto [it, end] = entries.equal_range (key); it != end; ++it)
        {
            const auto& e = it->second;
            if (e.thickness == thickness && e.scale == scale && e.ink == ink.getARGB() && e.source == source)
                return e;
        }

        RoughStroke e;
        e.source = source;
        e.thickness = thickness;
        e.scale = scale;
        e.ink = ink.getARGB();

        // The accuracy Graphics::strokePath would use at this scale.
        juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createStrokedPath (e.outline, rough (source), {}, scale);
        // One extra pixel on each side leaves room for soft edges, and the image is never empty.
        e.area = e.outline.getBoundsTransformed (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer().expanded (1);

        // An estimate of the memory held: a fixed part, 28 bytes per path element, then the pixels
        // of the pieces if there are any.
        std::size_t bytes = 256;
        for (juce::Path::Iterator element (e.outline); element.next();)
            bytes += 28;
        if (isWholeScale (scale))
            bytes += keepPieces (e);

        // Going over the budget drops everything at once; there is no tracking of recent use. The
        // new stroke is stored after that, even if it is larger than the budget by itself.
        if (total + bytes > maxBytes)
        {
            entries.clear();
            total = 0;
        }
        total += bytes;
        return entries.emplace (key, std::move (e))->second;
    }

    // Only there do component origins fall on whole device pixels, so that the images land
    // exactly where the outline would have been filled.
    static bool isWholeScale (float scale) noexcept { return scale == std::floor (scale) && scale >= 1.0f; }

private:
    static constexpr int cell = 16;
    static constexpr std::size_t maxBytes = 16u << 20;

    // Fills the whole outline once into a temporary image, then keeps copies of the inked parts
    // and returns their estimated size.
    static std::size_t keepPieces (RoughStroke& e)
    {
        const auto& outline = e.outline;
        const auto scale = e.scale;
        const auto ink = juce::Colour (e.ink);
        juce::Image image (juce::Image::ARGB, juce::jmax (1, e.area.getWidth()), juce::jmax (1, e.area.getHeight()), true);
        {
            juce::Graphics ig (image);
            ig.setColour (ink);
            // Scaled first, then shifted in device pixels, so that the corner of area lands on
            // pixel (0, 0).
            ig.fillPath (outline, juce::AffineTransform::scale (scale).translated ((float) -e.area.getX(), (float) -e.area.getY()));
        }
        std::size_t bytes = 0;
        for (const auto& r : splitAreas (image))
        {
            bytes += (std::size_t) (r.getWidth() * r.getHeight() * 4) + 64;
            // A clipped image shares its parent's pixels; the copy lets the large temporary go.
            // With area at (10, 20), a part found at (0, 16) is placed at (10, 36).
            e.pieces.emplace_back (image.getClippedImage (r).createCopy(), e.area.getPosition() + r.getPosition());
        }
        return bytes;
    }

    // An outline's image is nearly all empty inside: drawing it whole would blend every pixel of
    // the enclosed area. Split into rows of cells, each row's runs of cells that hold ink.
    static std::vector<juce::Rectangle<int>> splitAreas (const juce::Image& image)
    {
        const int w = image.getWidth(), h = image.getHeight();
        // Up to 1024 pixels the image stays whole, as splitting would save little. Only larger
        // images are scanned, and one without ink gives no areas.
        if (w * h <= 4 * cell * cell)
            return { image.getBounds() };

        const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);
        std::vector<juce::Rectangle<int>> areas;
        for (int y0 = 0; y0 < h; y0 += cell)
        {
            const int rows = juce::jmin (cell, h - y0);
            // Start of the open run, or -1 between runs. With w = 40 and ink in the cells at 16
            // and 32, the run opens at 16 and the extra step at 48 closes it with width 40 - 16 =
            // 24.
            int runStart = -1;
            // One step past the last cell, which holds nothing, ends the last run.
            for (int x0 = 0; x0 < w + cell; x0 += cell)
            {
                bool inked = false;
                for (int y = y0; y < y0 + rows && ! inked && x0 < w; ++y)
                    for (int x = x0; x < juce::jmin (w, x0 + cell) && ! inked; ++x)
                        inked = bits.getPixelColour (x, y).getAlpha() != 0;
                if (inked && runStart < 0)
                    runStart = x0;
                if (! inked && runStart >= 0)
                {
                    areas.emplace_back (runStart, y0, juce::jmin (w, x0) - runStart, rows);
                    runStart = -1;
                }
            }
        }
        return areas;
    }

    // Mixes every element's type and coordinates, then the stroke settings, in the manner of
    // FNV-1a but a 32-bit word at a time.
    static std::size_t hash (const juce::Path& source, float thickness, float scale, juce::uint32 ink)
    {
        std::uint64_t h = 1469598103934665603ull;
        const auto mix = [&h] (std::uint32_t v) { h = (h ^ v) * 1099511628211ull; };
        // Copies the float's bits unchanged, so values that differ only slightly are still told
        // apart.
        const auto mixFloat = [&mix] (float f) { std::uint32_t v; std::memcpy (&v, &f, sizeof v); mix (v); };
        for (juce::Path::Iterator element (source); element.next();)
        {
            mix ((std::uint32_t) element.elementType);
            for (const float f : { element.x1, element.y1, element.x2, element.y2, element.x3, element.y3 })
                mixFloat (f);
        }
        mixFloat (thickness);
        mixFloat (scale);
        mix (ink);
        return (std::size_t) h;
    }

    // A multimap, so that strokes with equal hashes can live side by side. Adding entries does not
    // move existing ones.
    std::unordered_multimap<std::size_t, RoughStroke> entries;
    std::size_t total = 0;
};

} // namespace

// Computes the ink of each pixel from four noise layers: two for paper fibre, one for dark specks
// and one for pink flecks. The strongest layer decides both colour and alpha.
juce::Image buildGrainTile (bool light)
{
    const juce::Colour pink (light ? 0xffff4fa3u : 0xffff6db4u);
    const juce::Colour key (light ? 0xff24263au : 0xffece6d8u);
    const float scale = light ? 0.6f : 0.5f;

    juce::Image image (juce::Image::ARGB, 1024, 1024, true);
    juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);

    // nearbyint follows the thread's rounding mode. It is pinned to nearest here and put back
    // after the loop, so the caller's mode does not change the tile.
    const int oldRounding = std::fegetround();
    std::fesetround (FE_TONEAREST);
    for (int y = 0; y < 1024; ++y)
    {
        for (int x = 0; x < 1024; ++x)
        {
            const float fx = (float) x, fy = (float) y;
            // The periods are the frequency times the 1024 pixels, cut to a whole number, so each
            // layer repeats about once per tile: 0.65 * 1024 = 665.6 gives 665, and 0.25 * 1024
            // gives exactly 256.
            const float a = valueNoise (0.65f * fx, 0.65f * fy, 11, 665);
            const float b = valueNoise (1.3f * fx, 1.3f * fy, 12, 1331);
            // An even mix of 0.5 gives a faint 0.08, and below about 0.406 there is no fibre at
            // all. The highest mix stays just under 0.505, so fibre alone is never full ink.
            const float fibre = juce::jlimit (0.0f, 1.0f, (0.62f * a + 0.38f * b - 0.5f) * 0.85f + 0.08f);
            // Only noise above 0.945 leaves a speck, and the steep factor takes it to full
            // strength by about 0.99. That keeps specks rare and hard-edged; the flecks below work
            // the same way.
            const float speck = juce::jlimit (0.0f, 1.0f, (valueNoise (0.225f * fx, 0.225f * fy, 5, 230) - 0.945f) * 22.0f);
            const float fleck = juce::jlimit (0.0f, 1.0f, (valueNoise (0.25f * fx, 0.25f * fy, 21, 256) - 0.955f) * 24.0f);
            const float m = juce::jmax (fibre, speck);
            const bool usePink = fleck > m;
            const auto ink = usePink ? pink : key;
            const float alpha = (usePink ? fleck : m) * scale;

            // Skipped pixels rely on the image having been created cleared.
            if (alpha <= 0.0f)
                continue;

            // getPixelARGB returns the premultiplied form that an ARGB image stores. With the
            // light scale of 0.6, the strongest ink has alpha 153.
            const auto a8 = alpha >= 1.0f ? 255 : (int) std::nearbyint (alpha * 255.0f);
            *reinterpret_cast<juce::PixelARGB*> (bits.getPixelPointer (x, y))
                = ink.withAlpha ((juce::uint8) a8).getPixelARGB();
        }
    }
    std::fesetround (oldRounding);
    return image;
}

namespace
{
// Tiles carry four pixels per drawing unit, hence the 0.25. The pattern is anchored to the origin
// of the Graphics and not to the shape, so dots in neighbouring shapes line up.
void fillWithTile (juce::Graphics& g, const juce::Path& shape, const juce::Image& tile)
{
    g.setFillType (juce::FillType (tile, juce::AffineTransform::scale (0.25f)));
    g.fillPath (shape);
}
} // namespace

// Blends the values of the four surrounding lattice points with smoothstep weights, whose slope is
// zero at the lattice lines, so no creases show there.
float valueNoise (float x, float y, juce::uint32 seed, juce::uint32 period)
{
    // floor and not a plain cast, which would round towards zero: -0.25 belongs to cell -1 with
    // fraction 0.75.
    const float flx = std::floor (x), fly = std::floor (y);
    const int ix = (int) flx, iy = (int) fly;
    const float fx = x - flx, fy = y - fly;
    const float sx = fx * fx * (3.0f - 2.0f * fx);
    const float sy = fy * fy * (3.0f - 2.0f * fy);

    const float c00 = corner (ix, iy, seed, period), c10 = corner (ix + 1, iy, seed, period);
    const float c01 = corner (ix, iy + 1, seed, period), c11 = corner (ix + 1, iy + 1, seed, period);
    const float bottom = c00 + (c10 - c00) * sx;
    const float top = c01 + (c11 - c01) * sx;
    return (1.0f - sy) * bottom + sy * top;
}

// Splits the path into sub-paths, flattens each to straight segments, cuts these into short steps
// and jitters every point. The wobble comes from the steps: a long line with only its two ends
// moved would stay straight.
juce::Path rough (const juce::Path& source, float, float)
{
    // Flattened one sub-path at a time: JUCE's flattening iterator numbers segments, not
    // sub-paths, so it cannot tell where one sub-path ends and the next begins.
    juce::Array<juce::Path> subPaths;
    for (juce::Path::Iterator element (source); element.next();)
    {
        using Type = juce::Path::Iterator::PathElementType;
        // A path that begins without a start point is given one at the origin.
        if (element.elementType == Type::startNewSubPath || subPaths.isEmpty())
        {
            subPaths.add ({});
            if (element.elementType != Type::startNewSubPath)
                subPaths.getReference (0).startNewSubPath (0.0f, 0.0f);
        }
        // Taken after the add above, which may move the array's contents.
        auto& current = subPaths.getReference (subPaths.size() - 1);
        switch (element.elementType)
        {
            case Type::startNewSubPath: current.startNewSubPath (element.x1, element.y1); break;
            case Type::lineTo: current.lineTo (element.x1, element.y1); break;
            case Type::quadraticTo: current.quadraticTo (element.x1, element.y1, element.x2, element.y2); break;
            case Type::cubicTo:
                current.cubicTo (element.x1, element.y1, element.x2, element.y2, element.x3, element.y3);
                break;
            case Type::closePath: current.closeSubPath(); break;
        }
    }

    juce::Path out;
    for (const auto& subPath : subPaths)
    {
        bool started = false;
        bool closed = false;
        for (juce::PathFlatteningIterator it (subPath, juce::AffineTransform(), 0.3f); it.next();)
        {
            // The start is written only once a segment turns up, so a sub-path without segments
            // adds nothing.
            if (! started)
            {
                out.startNewSubPath (jitter (it.x1, it.y1));
                started = true;
            }

            const float dx = it.x2 - it.x1, dy = it.y2 - it.y1;
            // Steps are at most 1.25 units long: a length of 10 gives 8 steps, a length of 3 gives
            // 3 steps of 1. A zero-length segment still gives one point.
            const int n = juce::jmax (1, (int) std::ceil (std::hypot (dx, dy) / 1.25f));
            for (int k = 1; k <= n; ++k)
            {
                const float t = (float) k / (float) n;
                out.lineTo (jitter (it.x1 + dx * t, it.y1 + dy * t));
                closed = false;
            }

            // Closing the copy makes the stroker put a joint at the start instead of two rounded
            // ends.
            if (it.closesSubPath && ! closed)
            {
                out.closeSubPath();
                closed = true;
            }
        }
    }
    return out;
}

// Every way out leaves the Graphics set to ink.
void strokeRough (juce::Graphics& g, const juce::Path& source, float thickness, juce::Colour ink)
{
    g.setColour (ink);
    if (g.isClipEmpty() || source.isEmpty())
        return;

    // One cache per thread needs no lock, at the price of each painting thread building its own
    // strokes.
    thread_local RoughStrokeCache cache;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto& stroke = cache.get (source, thickness, scale, ink);
    // At a fractional scale such as 1.5 there are no pieces, so the kept outline is filled as a
    // path.
    if (! RoughStrokeCache::isWholeScale (scale))
    {
        g.fillPath (stroke.outline);
        return;
    }

    // Turns device pixels into drawing units, rounded outwards so that partly visible pieces are
    // not skipped: at scale 2, pixels 3 to 6 become units 1 to 3.
    const auto toLocal = [scale] (juce::Rectangle<int> r) {
        return r.toFloat().transformedBy (juce::AffineTransform::scale (1.0f / scale)).getSmallestIntegerContainer();
    };
    if (! g.clipRegionIntersects (toLocal (stroke.area)))
        return;

    // The ink is in the images; the current colour's alpha would scale it again.
    g.setColour (juce::Colours::black);
    // Places the piece in device pixels, then shrinks by the scale, so one image pixel covers one
    // device pixel: at scale 2, a piece at 36 is drawn at 18.
    for (const auto& [image, at] : stroke.pieces)
        if (g.clipRegionIntersects (toLocal (image.getBounds() + at)))
            g.drawImageTransformed (image, juce::AffineTransform::translation ((float) at.x, (float) at.y).scaled (1.0f / scale));
    g.setColour (ink);
}

// The stroke is one unit wide and centred on the edge of area, so callers inset by at least half a
// unit to keep it inside their bounds.
void roughOutline (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, juce::Colour ink)
{
    juce::Path p;
    p.addRoundedRectangle (area, cornerSize);
    strokeRough (g, p, 1.0f, ink);
}

void tooltip (juce::Graphics& g, const juce::String& text, int w, int h, const juce::Font& font,
              const Palette& palette, juce::Justification justification)
{
    const auto wf = (float) w, hf = (float) h;
    g.setColour (palette.ctl);
    g.fillRoundedRectangle (0.0f, 0.0f, wf, hf, 2.0f);
    roughOutline (g, { 0.5f, 0.5f, juce::jmax (wf - 1.0f, 0.0f), juce::jmax (hf - 1.0f, 0.0f) }, 2.0f, palette.keyInk);
    g.setFont (font);
    g.setColour (palette.ctlText);
    g.drawText (text, juce::Rectangle<int> (7, 0, juce::jmax (w - 14, 0), h), justification, true);
}

void menuItem (juce::Graphics& g, juce::Rectangle<int> area, bool isSeparator, bool isActive,
               bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
               const juce::String& shortcutText, const juce::Font& font, const Palette& palette, int inset)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto xf = (float) x, yf = (float) y;

    if (isSeparator)
    {
        // The half puts a one-unit line in the middle of a pixel row instead of across two.
        const float c = (float) (y + h / 2) + 0.5f;
        const float dashes[] = { 2.0f, 1.5f };
        g.setColour (palette.keyInk.withAlpha ((juce::uint8) 0x66));
        g.drawDashedLine ({ xf + 6.0f, c, (float) (x + w) - 6.0f, c }, dashes, 2, 1.0f);
        return;
    }

    const bool highlighted = isActive && isHighlighted;
    if (highlighted)
    {
        // The face gives up the shadow's offset so that both fit: for w = 100 it is 92.8 wide, and
        // the shadow ends at 4.2 + 92.8 = 97, three units from the edge.
        const float faceW = juce::jmax ((float) juce::jmax (w - 6, 0) - 1.2f, 0.0f);
        const float faceH = juce::jmax ((float) juce::jmax (h - 2, 0) - 1.0f, 0.0f);
        g.setColour (palette.shadow);
        g.fillRoundedRectangle (xf + 4.2f, yf + 2.0f, faceW, faceH, 1.0f);
        g.setColour (palette.teal);
        g.fillRoundedRectangle (xf + 3.0f, yf + 1.0f, faceW, faceH, 1.0f);
    }

    const auto textColour = highlighted ? palette.activeText : (isActive ? palette.ctlText : palette.textDim);
    g.setFont (font);

    int textWidth = juce::jmax (w - 2 * inset, 0);
    // Keeps up to 12 units free for the mark on the right, without letting the width go negative.
    if (isTicked || hasSubMenu)
        textWidth -= juce::jmin (textWidth, 12);
    const juce::Rectangle<int> textArea (x + inset, y, textWidth, h);

    if (shortcutText.isNotEmpty())
    {
        g.setColour (highlighted ? palette.activeText : palette.textDim);
        g.drawText (shortcutText, textArea, juce::Justification::centredRight, false);
    }
    g.setColour (textColour);
    g.drawText (text, textArea, juce::Justification::centredLeft, true);

    const float mx = (float) (x + w - inset - 2);
    const float my = (float) (y + h / 2);
    // An item with both a submenu and a tick shows only the chevron.
    if (hasSubMenu)
    {
        juce::Path chevron;
        chevron.startNewSubPath (mx - 1.5f, my - 3.0f);
        chevron.lineTo (mx + 1.5f, my);
        chevron.lineTo (mx - 1.5f, my + 3.0f);
        g.setColour (textColour);
        g.strokePath (chevron, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
    else if (isTicked)
    {
        // The highlight face is teal, so a teal dot would vanish on it.
        if (highlighted)
        {
            g.setColour (palette.activeText);
            g.fillEllipse (mx - 2.5f, my - 2.5f, 5.0f, 5.0f);
        }
        else
        {
            g.setColour (palette.shadow);
            g.fillEllipse (mx - 2.5f + 0.9f, my - 2.5f + 0.7f, 5.0f, 5.0f);
            g.setColour (palette.teal);
            g.fillEllipse (mx - 2.5f, my - 2.5f, 5.0f, 5.0f);
        }
    }
}

void menuBackground (juce::Graphics& g, int w, int h, const Palette& palette)
{
    g.setColour (palette.panel);
    g.fillRect (0, 0, w, h);
    // The grain is largely see-through, so the panel colour has to be filled first.
    g.setTiledImageFill (grainTile (palette.light), 0, 0, 0.5f);
    g.fillRect (0, 0, w, h);
    const auto wf = (float) w, hf = (float) h;
    roughOutline (g, { 0.75f, 0.75f, juce::jmax (wf - 1.5f, 0.0f), juce::jmax (hf - 1.5f, 0.0f) }, 1.0f, palette.keyInk);
}

// The first call for each look computes about a million pixels; later calls return the same image,
// whose reference stays valid.
const juce::Image& grainTile (bool light)
{
    static juce::Image tiles[2];
    auto& tile = tiles[light ? 1 : 0];
    if (! tile.isValid())
        tile = buildGrainTile (light);
    return tile;
}

void textEditorOutline (juce::Graphics& g, int w, int h, juce::TextEditor& editor, const Palette& palette)
{
    // isEnabled already answers for the parents too.
    if (! editor.isEnabled())
        return;

    // A read-only field can hold the focus but keeps the plain outline.
    const bool focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    const auto wf = (float) w, hf = (float) h;
    roughOutline (g, { 0.5f, 0.5f, juce::jmax (wf - 1.0f, 0.0f), juce::jmax (hf - 1.0f, 0.0f) }, 1.5f,
                  focused ? palette.teal : palette.keyInk);
}

void box (juce::Graphics& g, juce::Rectangle<float> area, const Palette& palette, bool accent, float cornerSize)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    if (accent)
    {
        // As in a highlighted menu item, the face shrinks by the shadow's offset so that both stay
        // inside area.
        const float faceW = juce::jmax (w - 1.2f, 0.0f), faceH = juce::jmax (h - 1.0f, 0.0f);
        g.setColour (palette.shadow);
        g.fillRoundedRectangle (x + 1.2f, y + 1.0f, faceW, faceH, cornerSize);
        g.setColour (palette.teal);
        g.fillRoundedRectangle (x, y, faceW, faceH, cornerSize);
        return;
    }

    g.setColour (palette.ctl);
    g.fillRoundedRectangle (x, y, w, h, cornerSize);
    roughOutline (g, { x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f) }, cornerSize,
                  palette.keyInk);
}

void fillDots (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float, float)
{
    juce::Path shape;
    shape.addRectangle (area);
    fillWithTile (g, shape, dotTile (colour, 2.4f, 0.5f));
}

void panelShadow (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float)
{
    juce::Path shape;
    shape.addRoundedRectangle (area.translated (2.5f, 2.5f), 3.0f);
    fillWithTile (g, shape, dotTile (colour, 2.0f, 0.62f));
}

// Draws a 5 by 5 block of dots that repeats without a seam. Each new colour or size adds a tile
// that is kept; map entries do not move, so returned references stay valid.
const juce::Image& dotTile (juce::Colour colour, float spacing, float radius)
{
    using Key = std::tuple<juce::uint32, int, int>;
    static std::map<Key, juce::Image> tiles;

    // Sizes are compared in hundredths, so rounding noise in a float does not create a second
    // tile.
    const Key key { colour.getARGB(), juce::roundToInt (spacing * 100.0f), juce::roundToInt (radius * 100.0f) };
    if (auto found = tiles.find (key); found != tiles.end())
        return found->second;

    // Five dots at four pixels per unit: spacing 2.4 gives 48 pixels and a cell of 9.6.
    const int size = juce::jmax (1, juce::roundToInt (spacing * 20.0f));
    juce::Image image (juce::Image::ARGB, size, size, true);
    {
        juce::Graphics g (image);
        g.setColour (colour);
        // A fractional cell keeps the pitch exact when the size is not a multiple of five.
        const float cell = (float) size / 5.0f;
        const float r = radius * 4.0f;
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 5; ++i)
                g.fillEllipse (cell * ((float) i + 0.5f) - r, cell * ((float) j + 0.5f) - r, 2.0f * r, 2.0f * r);
    }
    return tiles.emplace (key, std::move (image)).first->second;
}
} // namespace vantle::ui::riso
