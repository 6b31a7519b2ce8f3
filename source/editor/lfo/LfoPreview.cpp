/*
 * Computes the height the LFO preview draws at a given phase and places the playhead dot on that
 * same curve. Both functions replace non-finite input with 0 and finish in the same unipolar
 * mapping, which keeps dot and curve in agreement.
 */
#include "LfoPreview.h"

#include <cmath>

#include <juce_core/juce_core.h>

#include "dsp/LfoShapes.h"

namespace lfobox
{
namespace
{
    float unipolarForm (float value, bool unipolar, float depth) noexcept
    {
        if (! unipolar)
            return value;
        const float oneWay = (value + 1.0f) * 0.5f;
        return depth < 0.0f ? -oneWay : oneWay;
    }

    float finiteOr0 (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }
} // namespace

float previewValue (float shapeValue, float phase, bool unipolar, float depth) noexcept
{
    constexpr int last = qerl::lfo::numShapes - 1;
    // The knob range is spread over the gaps between shapes: with 18 shapes, 0.5 gives d = 8.5, so
    // shape 8 is blended halfway towards 9.
    const float d = juce::jlimit (0.0f, 1.0f, finiteOr0 (shapeValue)) * (float) last;
    const int shape = juce::jlimit (0, last, (int) d);
    const float frac = d - (float) shape;

    float value = qerl::lfo::frameValue (shape, phase, nullptr);
    // The last shape has no successor to blend with.
    if (shape < last && frac > 0.0f)
        value += (qerl::lfo::frameValue (shape + 1, phase, nullptr) - value) * frac;

    return unipolarForm (finiteOr0 (value), unipolar, finiteOr0 (depth));
}

float playheadValue (float publishedValue, bool unipolar, float depth) noexcept
{
    // Taking the offset off restores -1..1: a published 2 becomes 1, and 0 becomes -1, which maps
    // to 0.
    const float value = finiteOr0 (publishedValue) - (unipolar ? 1.0f : 0.0f);
    return unipolarForm (value, unipolar, finiteOr0 (depth));
}
} // namespace lfobox
