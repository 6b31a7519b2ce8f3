#pragma once

namespace lfobox
{
// The preview's curve value -1..1 at phase t for a shape knob value 0..1: a value between two
// shapes draws the blend of the two, as the LFO plays it. A unipolar LFO shows its one-way push:
// 0..1 for a positive depth, 0..-1 for a negative one.
float previewValue (float shapeValue, float phase, bool unipolar, float depth) noexcept;

// Where the playhead dot sits on that curve for the LFO's published output, which carries the
// unipolar +1 offset.
float playheadValue (float publishedValue, bool unipolar, float depth) noexcept;
} // namespace lfobox
