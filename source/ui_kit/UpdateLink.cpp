/*
 * A one-second timer asks the shared checker whether it holds a newer version and shows or hides
 * the link to match. The owner positions it with placeBeside; the mouse handlers set the hover
 * flag, which ink() and paint() turn into colour and underline. When the owner makes it visible,
 * the same question is asked again.
 */
#include "UpdateLink.h"

#include "MakerAddress.h"
#include "Platform.h"
#include "TextWidth.h"

namespace vantle::ui
{
UpdateLink::UpdateLink (Theme& t) : theme (t)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setVisible (false);
    startTimer (pollMs);
    // Called at once so that a version known from the cache shows without waiting a second.
    timerCallback();
}

UpdateLink::~UpdateLink()
{
    stopTimer();
}

void UpdateLink::placeBeside (int x, int y, int h)
{
    anchorX = x;
    anchorY = y;
    anchorHeight = h;
    // The width follows the measured text while the right edge stays put: x = 500 and w = 70 give
    // a left edge of 340, a width of 78 and a right edge of 418.
    const int w = juce::roundToInt (textWidth (theme.font (fontHeight), text));
    setBounds (x - w - 90, y, w + 8, h);
}

void UpdateLink::timerCallback()
{
    if (! textApplied)
    {
        textApplied = true;
        setTitle (text);
        setTooltip (juce::String ("a new version is in your downloads at ") + maker::webAddress);
        if (anchorX > 0)
            placeBeside (anchorX, anchorY, anchorHeight);
        repaint();
    }

    const bool wanted = updates->newerVersion().isNotEmpty();
    if (wanted != isVisible())
        setVisible (wanted);
}

void UpdateLink::visibilityChanged()
{
    // The owner shows its children while it builds itself; this one waits for a newer version.
    if (isVisible() && updates->newerVersion().isEmpty())
        setVisible (false);
}

juce::Colour UpdateLink::ink() const
{
    const auto c = theme.palette.active;
    if (! hover)
        return c;
    // Darker on a light look, brighter on a dark one, capped at full: 0.9 * 1.2 is 1.08, so 1.0.
    return c.withBrightness (juce::jmin (1.0f, c.getBrightness() * (theme.light ? 0.8f : 1.2f)));
}

void UpdateLink::paint (juce::Graphics& g)
{
    const auto font = theme.font (fontHeight);
    const auto colour = ink();
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, getLocalBounds().toFloat(), juce::Justification::centredRight, false);

    if (hover)
    {
        const float tw = textWidth (font, text);
        g.fillRect (juce::Rectangle<float> ((float) getWidth() - tw, (float) getHeight() / 2.0f + fontHeight / 2.0f, tw, 1.0f));
    }
}

void UpdateLink::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void UpdateLink::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void UpdateLink::mouseUp (const juce::MouseEvent& e)
{
    const bool inside = e.position.x >= 0.0f && e.position.y >= 0.0f && e.position.x < (float) getWidth()
                        && e.position.y < (float) getHeight();
    if (inside)
        openInBrowser (juce::URL (maker::downloadsAddress));
}
} // namespace vantle::ui
