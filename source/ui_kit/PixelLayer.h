#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace vantle::ui
{
// What JUCE's software renderer knows and keeps to itself: where a context's drawing lands in
// the target's pixels and, when its clip is made of rectangles only, those rectangles there.
// Any other context tells nothing.
struct RendererState
{
    juce::AffineTransform transform;
    const juce::RectangleList<int>* clipRectangles = nullptr;
};
std::optional<RendererState> rendererState (juce::Graphics& g);

// An image drawn as g.drawImageTransformed would draw it, but, where it lands on whole device
// pixels and the clip is a list of rectangles, copied one clip rectangle at a time: drawn at
// once it would first build an edge table of all of it and cut every clip rectangle out of
// that, on each repaint of a few small places.
class PixelImage
{
public:
    void setImage (const juce::Image& newImage) { image = newImage; }
    const juce::Image& getImage() const noexcept { return image; }

    // onWholePixels: the caller made the image to land on whole device pixels, so that a
    // placement a hair off one is rounded rather than resampled.
    void draw (juce::Graphics& g, const juce::AffineTransform& imageToUser, bool onWholePixels = false) const;

private:
    juce::Image image;
};

// What a PixelLayer's picture is drawn from, compared value for value.
struct LayerKey
{
    std::vector<juce::uint32> values;

    LayerKey& add (juce::uint32 v) { values.push_back (v); return *this; }
    LayerKey& add (int v) { return add ((juce::uint32) v); }
    LayerKey& add (bool v) { return add ((juce::uint32) (v ? 1 : 0)); }
    LayerKey& add (float v);
    LayerKey& add (juce::Colour c) { return add (c.getARGB()); }
    bool operator== (const LayerKey&) const = default;
};

// A picture of an area kept in the target's own pixels, at the sub-pixel place the area lands
// on, and copied instead of drawn again while its key, the context's scale and that place stay
// the same. Message thread.
class PixelLayer
{
public:
    // Draws what `draw` paints inside `area` (the context's coordinates; draw is given a context
    // in the same coordinates), first making the picture when it is missing or stale. False,
    // with nothing drawn, when the context cannot say where its pixels lie: the caller draws
    // directly instead.
    bool paint (juce::Graphics& g, juce::Rectangle<int> area, const LayerKey& key,
                const std::function<void (juce::Graphics&)>& draw);

    // Forgets the picture, so that the next paint makes it again.
    void reset();

    bool isValid() const noexcept { return picture.getImage().isValid(); }

private:
    PixelImage picture;
    juce::AffineTransform placed;   // the context's coordinates to the picture's pixels
    juce::Rectangle<int> drawnArea;
    LayerKey drawnKey;
};
} // namespace vantle::ui
