#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Theme.h"

// The hand-printed look: wobbly outlines, paper grain, dot screens and misregistered accent
// faces. Deterministic (coordinates only, never time or chance); message thread only.
namespace vantle::ui::riso
{
// Smooth value noise in [0, 1) at (x, y), repeating every `period` units on both axes.
float valueNoise (float x, float y, juce::uint32 seed, juce::uint32 period);

// The wobbly re-trace of a path. The two numbers are accepted for callers' convenience; the
// wobble itself is fixed so that every outline of the kit matches.
juce::Path rough (const juce::Path& source, float = 0.0f, float = 0.0f);

// Strokes the rough re-trace of a path in one ink (curved joints, rounded ends), as
// g.strokePath (rough (source), ...) would. Finished outlines are kept per thread: re-tracing
// and filling a wobbly outline costs many times more than drawing it again.
void strokeRough (juce::Graphics& g, const juce::Path& source, float thickness, juce::Colour ink);

// Strokes the rough re-trace of a rounded rectangle in one ink.
void roughOutline (juce::Graphics& g, juce::Rectangle<float> area, float corner, juce::Colour ink);

void tooltip (juce::Graphics& g, const juce::String& text, int w, int h, const juce::Font& font,
              const Palette& palette, juce::Justification justification = juce::Justification::centred);

void menuItem (juce::Graphics& g, juce::Rectangle<int> area, bool isSeparator, bool isActive,
               bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
               const juce::String& shortcutText, const juce::Font& font, const Palette& palette, int inset);

void menuBackground (juce::Graphics& g, int w, int h, const Palette& palette);

// The 1024 x 1024 paper grain of one look, made once per process.
const juce::Image& grainTile (bool light);
// Makes a new grain tile (what grainTile makes once and keeps).
juce::Image buildGrainTile (bool light);

void textEditorOutline (juce::Graphics& g, int w, int h, juce::TextEditor& editor, const Palette& palette);

void box (juce::Graphics& g, juce::Rectangle<float> area, const Palette& palette, bool accent, float corner);

// A dot screen over a rectangle; the two numbers are accepted for callers' convenience.
void fillDots (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float = 0.0f, float = 0.0f);

// A dot-screen drop shadow 2.5 px down and right of a panel; the number is accepted for callers'
// convenience.
void panelShadow (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float = 0.0f);

// The cached dot tile at four times the drawing resolution (its users scale it by 0.25).
const juce::Image& dotTile (juce::Colour colour, float spacing, float radius);
} // namespace vantle::ui::riso
