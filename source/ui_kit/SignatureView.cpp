/*
 * Draws the signature right-aligned in the dimmed text colour and the title font, and reports a
 * click when the mouse is released over it.
 */
#include "SignatureView.h"

namespace vantle::ui
{
SignatureView::SignatureView (Theme& t) : theme (t) {}

SignatureView::~SignatureView() = default;

void SignatureView::mouseUp (const juce::MouseEvent& e)
{
    // JUCE sends the release to the component that was pressed, even when the pointer has left it,
    // so dragging off cancels the click.
    const bool inside = e.position.x >= 0.0f && e.position.y >= 0.0f && e.position.x < (float) getWidth()
                        && e.position.y < (float) getHeight();
    if (inside && onClick)
        onClick();
}

void SignatureView::paint (juce::Graphics& g)
{
    g.setColour (theme.palette.textDim);
    g.setFont (theme.titleFont (11.7f));
    g.drawText ("vantle.music", juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), (float) getHeight()),
                juce::Justification::centredRight, false);
}
} // namespace vantle::ui
