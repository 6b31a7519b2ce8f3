/*
 * Draws both halves from uni and passes a click on the inactive half to onChange, without changing
 * uni itself.
 */
#include "PolaritySwitch.h"

#include "SwitchFrame.h"

namespace vantle::ui
{
PolaritySwitch::PolaritySwitch (Theme& t) : theme (t) {}

PolaritySwitch::~PolaritySwitch() = default;

void PolaritySwitch::mouseDown (const juce::MouseEvent& e)
{
    if (! onChange)
        return;
    // At width 101 the split is at 50: x 49 picks uni, x 50 picks bi.
    const bool choice = e.getPosition().x < getWidth() / 2;
    // A click on the half already chosen is dropped, so onChange hears only real changes.
    if (choice != uni)
        onChange (choice);
}

void PolaritySwitch::paint (juce::Graphics& g)
{
    const auto& pal = theme.palette;
    const int w = getWidth(), h = getHeight();
    detail::drawSwitchFrame (g, w, h, pal);
    detail::drawSwitchIndicator (g, w, h, uni ? 0.0f : 1.0f, pal);

    g.setFont (theme.font (8.47f));
    const float half = (float) w / 2.0f;
    g.setColour (uni ? pal.activeText : pal.muted);
    g.drawText ("uni", juce::Rectangle<float> (0.0f, 0.0f, half, (float) h), juce::Justification::centred, false);
    g.setColour (uni ? pal.muted : pal.activeText);
    g.drawText ("bi", juce::Rectangle<float> (half, 0.0f, half, (float) h), juce::Justification::centred, false);
}
} // namespace vantle::ui
