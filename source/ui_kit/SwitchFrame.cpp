/*
 * Draws a switch in two layers: the filled, outlined face first, then an indicator with an offset
 * shadow. Sizes are clamped at zero, so a tiny switch gives no negative rectangles.
 */
#include "SwitchFrame.h"

#include "Riso.h"

namespace vantle::ui::detail
{
void drawSwitchFrame (juce::Graphics& g, int w, int h, const Palette& palette)
{
    const auto wf = (float) w, hf = (float) h;
    g.setColour (palette.ctl);
    g.fillRoundedRectangle (0.0f, 0.0f, wf, hf, 1.5f);
    riso::roughOutline (g, { 0.5f, 0.5f, juce::jmax (wf - 1.0f, 0.0f), juce::jmax (hf - 1.0f, 0.0f) }, 1.5f,
                        palette.keyInk);
}

void drawSwitchIndicator (juce::Graphics& g, int w, int h, float position, const Palette& palette)
{
    const auto wf = (float) w, hf = (float) h;
    const float half = wf / 2.0f;
    // Position 0 is the left half and 1 the right. At a width of 40 the indicator runs from 1 or
    // from 20, and is 17.8 wide in both cases; the 1.2 taken off leaves room for the shadow.
    const float left = juce::jmax (half * position, 1.0f);
    const float right = juce::jmin (half * (position + 1.0f), wf - 1.0f);
    const float width = juce::jmax (juce::jmax (right - left, 0.0f) - 1.2f, 0.0f);
    const float height = juce::jmax (hf - 3.0f, 0.0f);
    g.setColour (palette.shadow);
    g.fillRoundedRectangle (left + 1.2f, 2.0f, width, height, 1.0f);
    g.setColour (palette.teal);
    g.fillRoundedRectangle (left, 1.0f, width, height, 1.0f);
}
} // namespace vantle::ui::detail
