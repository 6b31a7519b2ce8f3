/*
 * Paints the same string twice, the shadow first so that the title covers it, and runs the owner's
 * callback, if one is set, on a click.
 */
#include "TitleView.h"

namespace vantle::ui
{
TitleView::TitleView (Theme& t) : theme (t) {}

TitleView::~TitleView() = default;

void TitleView::mouseUp (const juce::MouseEvent& e)
{
    // JUCE sends the release to the component that was pressed, so letting go outside the bounds
    // cancels the click.
    const bool inside = e.position.x >= 0.0f && e.position.y >= 0.0f && e.position.x < (float) getWidth()
                        && e.position.y < (float) getHeight();
    if (inside && onClick)
        onClick();
}

void TitleView::paint (juce::Graphics& g)
{
    const auto& pal = theme.palette;
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setFont (theme.titleFont (20.8f));
    g.setColour (pal.shadow.withAlpha ((juce::uint8) (pal.light ? 0xbf : 0x99)));
    g.drawText (text, juce::Rectangle<float> (0.9f, 0.7f, w, h), juce::Justification::centredLeft, false);
    g.setColour (pal.title);
    g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::Justification::centredLeft, false);
}
} // namespace vantle::ui
