/*
 * Draws the name box and tells a click from a drag. Drag events go on to the parent in its own
 * coordinates, and the release either ends that drag or calls onClick, never both.
 */
#include "NameMenu.h"

#include <cmath>

#include "editor/EditorFont.h"
#include "editor/MultibandLAF.h"
#include "editor/Pal.h"
#include "ui_kit/Riso.h"

void NameMenu::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void NameMenu::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void NameMenu::mouseDown (const juce::MouseEvent&)
{
    dragging = false;
}

void NameMenu::mouseDrag (const juce::MouseEvent& e)
{
    // Rounded before comparing: 5.4 px is still a click, 5.5 px counts as 6 and is a drag. Moving
    // back does not clear the flag.
    if (std::round (e.position.getDistanceFrom (e.mouseDownPosition)) > 5.0f)
        dragging = true;

    // The panel decides itself when the drag moves it.
    if (auto* parent = getParentComponent())
        parent->mouseDrag (e.getEventRelativeTo (parent));
}

void NameMenu::mouseUp (const juce::MouseEvent& e)
{
    if (dragging)
    {
        dragging = false;
        if (auto* parent = getParentComponent())
            parent->mouseUp (e.getEventRelativeTo (parent));
        return;
    }

    // A release outside the box cancels the click.
    const auto p = e.getPosition();
    if (onClick && p.x >= 0 && p.x < getWidth() && p.y >= 0 && p.y < getHeight())
        onClick();
}

void NameMenu::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    vantle::ui::riso::box (g, getLocalBounds().toFloat(), Pal::pal, false, 1.5f);

    if (hover)
    {
        g.setColour (Pal::hi.withAlpha ((juce::uint8) 0x8c));
        g.fillRoundedRectangle (1.0f, 1.0f, std::max (w - 2.0f, 0.0f), std::max (h - 2.0f, 0.0f), 1.0f);
    }

    g.setColour (Pal::ctlText);
    g.setFont (mbInterFont (8.47f));
    // The text starts at 6 and ends 14 px before the right edge, leaving room for the chevron,
    // which spans w - 10 to w - 5.
    g.drawText (name, juce::Rectangle<float> (6.0f, 0.0f, w - 20.0f, h), juce::Justification::centredLeft, false);

    juce::Path chevron;
    chevron.startNewSubPath (w - 10.0f, h * 0.5f - 1.2f);
    chevron.lineTo (w - 7.5f, h * 0.5f + 1.3f);
    chevron.lineTo (w - 5.0f, h * 0.5f - 1.2f);
    g.setColour (Pal::caret);
    g.strokePath (chevron, juce::PathStrokeType (0.75f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
