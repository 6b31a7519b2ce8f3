#include "PixelLayer.h"

#include <cmath>
#include <cstring>

namespace vantle::ui
{
std::optional<RendererState> rendererState (juce::Graphics& g)
{
    // The renderer keeps its state stack to itself and its subclasses; a pointer to the member,
    // named through a subclass, reads it without making one.
    struct Renderer : juce::LowLevelGraphicsSoftwareRenderer
    {
        static RendererState stateOf (juce::LowLevelGraphicsSoftwareRenderer& r)
        {
            using Regions = juce::RenderingHelpers::ClipRegions<juce::RenderingHelpers::SoftwareRendererSavedState>;
            const auto& state = *(r.*(&Renderer::stack)).operator->();
            const auto* rectangles = dynamic_cast<const Regions::RectangleListRegion*> (state.clip.get());
            return { state.transform.getTransform(), rectangles != nullptr ? &rectangles->clip : nullptr };
        }
    };

    if (auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext()))
        return Renderer::stateOf (*renderer);
    return std::nullopt;
}

//==============================================================================
void PixelImage::draw (juce::Graphics& g, const juce::AffineTransform& imageToUser, bool onWholePixels) const
{
    if (! image.isValid())
        return;

    // JUCE copies an image's pixels unresampled, to the nearest whole device pixel, when it
    // lands within an eighth of a pixel past one.
    const auto state = rendererState (g);
    if (! state.has_value())
    {
        g.drawImageTransformed (image, imageToUser);
        return;
    }
    const auto t = imageToUser.followedBy (state->transform);
    const auto tx = (int) (t.getTranslationX() * 256.0f), ty = (int) (t.getTranslationY() * 256.0f);
    const bool unscaled = std::abs (t.mat01) < 0.002f && std::abs (t.mat10) < 0.002f
                       && std::abs (t.mat00 - 1.0f) < 0.002f && std::abs (t.mat11 - 1.0f) < 0.002f;
    if (! unscaled || ! (onWholePixels || ((tx | ty) & 224) == 0))
    {
        g.drawImageTransformed (image, imageToUser);
        return;
    }

    juce::Graphics::ScopedSaveState saved (g);
    // An offset a hair below a whole pixel is rounded, not resampled.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    if (state->clipRectangles == nullptr)
    {
        g.drawImageTransformed (image, imageToUser);
        return;
    }
    const juce::Rectangle<int> placed ((tx + 128) >> 8, (ty + 128) >> 8, image.getWidth(), image.getHeight());
    for (const auto& r : *state->clipRectangles)
    {
        const auto piece = r.getIntersection (placed) - placed.getPosition();
        if (! piece.isEmpty())
            g.drawImageTransformed (image.getClippedImage (piece),
                                    juce::AffineTransform::translation ((float) piece.getX(), (float) piece.getY())
                                        .followedBy (imageToUser));
    }
}

//==============================================================================
LayerKey& LayerKey::add (float v)
{
    juce::uint32 bits;
    std::memcpy (&bits, &v, sizeof (bits));
    return add (bits);
}

//==============================================================================
namespace
{
// A window's repaint draws from wherever its dirty region starts, so the same place reaches here
// through different sums, a float's rounding apart; the renderer places edges to 1/256 of a
// pixel, far coarser than the tolerance.
bool samePlace (const juce::AffineTransform& a, const juce::AffineTransform& b)
{
    constexpr float tolerance = 1.0f / 4096.0f;
    const float da[] = { a.mat00, a.mat01, a.mat02, a.mat10, a.mat11, a.mat12 };
    const float db[] = { b.mat00, b.mat01, b.mat02, b.mat10, b.mat11, b.mat12 };
    for (size_t i = 0; i < 6; ++i)
        if (! (std::abs (da[i] - db[i]) <= tolerance))
            return false;
    return true;
}
} // namespace

bool PixelLayer::paint (juce::Graphics& g, juce::Rectangle<int> area, const LayerKey& key,
                        const std::function<void (juce::Graphics&)>& draw)
{
    const auto state = rendererState (g);
    if (! state.has_value() || state->transform.mat01 != 0.0f || state->transform.mat10 != 0.0f)
        return false;
    const auto& device = state->transform;

    // The device pixels the area's clip covers, as the renderer itself rounds it.
    const auto pixels = area.transformedBy (device);
    if (pixels.isEmpty())
        return true;

    const auto placing = device.translated ((float) -pixels.getX(), (float) -pixels.getY());
    const auto& image = picture.getImage();
    if (! image.isValid() || image.getBounds() != pixels.withZeroOrigin() || ! samePlace (placing, placed) || area != drawnArea
        || ! (key == drawnKey))
    {
        juce::Image made (juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true);
        {
            juce::Graphics lg (made);
            lg.addTransform (placing);
            lg.reduceClipRegion (area);
            draw (lg);
        }
        picture.setImage (made);
        placed = placing;
        drawnArea = area;
        drawnKey = key;
    }

    picture.draw (g, placed.inverted(), true);
    return true;
}

void PixelLayer::reset()
{
    picture.setImage ({});
    drawnKey = {};
}
} // namespace vantle::ui
