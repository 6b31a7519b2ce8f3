/*
 * Mouse events set the hover and down flags, and a 16 ms timer moves press towards the down state.
 * Painting turns press into a slight shrink and the flags into a highlight over the face. The
 * callbacks run after the button has updated its own state.
 */
#include "SmallButton.h"

#include "Motion.h"
#include "Riso.h"

namespace vantle::ui
{
namespace
{
// About 0.27 per tick, so a full press or release takes four ticks, the last one snapping to the
// target.
constexpr float pressStep = 16.0f / 60.0f;

bool inside (const juce::Component& c, const juce::MouseEvent& e)
{
    return e.position.x >= 0.0f && e.position.y >= 0.0f && e.position.x < (float) c.getWidth()
           && e.position.y < (float) c.getHeight();
}
} // namespace

SmallButton::SmallButton (Theme& t, const juce::String& label) : theme (t), text (label) {}

SmallButton::~SmallButton() { stopTimer(); }

void SmallButton::setAccent (bool shouldBeAccent)
{
    if (accent == shouldBeAccent)
        return;
    accent = shouldBeAccent;
    repaint();
}

void SmallButton::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void SmallButton::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void SmallButton::mouseDown (const juce::MouseEvent&)
{
    down = true;
    startTimer (16);
    repaint();
    // Called last, so nothing here touches the button after the callback returns.
    if (onPress)
        onPress();
}

void SmallButton::mouseUp (const juce::MouseEvent& e)
{
    down = false;
    startTimer (16);
    repaint();

    // Decided before onRelease runs, since that callback may delete the button and the position
    // test needs it alive.
    const bool clicked = inside (*this, e);
    // An action may delete this button.
    juce::Component::SafePointer<SmallButton> self (this);
    if (onRelease)
        onRelease();
    if (clicked && self != nullptr && onClick)
        onClick();
}

void SmallButton::timerCallback()
{
    const float target = down ? 1.0f : 0.0f;
    // Snapping within one step prevents overshoot and gives the timer a definite end.
    if (Motion::reduced() || std::abs (target - press) <= pressStep)
    {
        press = target;
        stopTimer();
    }
    else
    {
        press += target > press ? pressStep : -pressStep;
    }
    repaint();
}

void SmallButton::paint (juce::Graphics& g)
{
    const auto& pal = theme.palette;
    const int w = getWidth(), h = getHeight();
    const float wm = (float) juce::jmax (w - 1, 0), hm = (float) juce::jmax (h - 1, 0);

    if (press > 0.001f)
    {
        // Fully pressed, the face is drawn at 96 percent. The pivot works out to the true centre:
        // a width of 100 gives 99 / 2 + 0.5 = 50. The transform also applies to everything drawn
        // below.
        const float s = 1.0f - 0.04f * press;
        g.addTransform (juce::AffineTransform::scale (s, s, wm / 2.0f + 0.5f, hm / 2.0f + 0.5f));
    }

    riso::box (g, { 0.0f, 0.0f, (float) w, (float) h }, pal, accent, 1.5f);

    if (hover || down)
    {
        if (accent)
        {
            // Both highlights are translucent and get stronger while pressed; the text is drawn
            // afterwards so that it stays on top.
            g.setColour (pal.activeText.withAlpha ((juce::uint8) (down ? 0x38 : 0x1a)));
            g.fillRoundedRectangle (0.5f, 0.5f, juce::jmax (wm - 1.2f, 0.0f), juce::jmax (hm - 1.0f, 0.0f), 1.0f);
        }
        else
        {
            g.setColour (pal.hi.withAlpha ((juce::uint8) (down ? 0xf2 : 0x8c)));
            g.fillRoundedRectangle (1.5f, 1.5f, juce::jmax (wm - 2.0f, 0.0f), juce::jmax (hm - 2.0f, 0.0f), 1.0f);
        }
    }

    g.setColour (accent ? pal.activeText : pal.btnText);
    g.setFont (theme.font (fontHeight));
    // Text that is not centred is inset by 6 on both sides, so a 60 wide button leaves 48 for it.
    const int i = justification == juce::Justification (juce::Justification::centred) ? 0 : 6;
    g.drawText (text, juce::Rectangle<int> (i, 0, juce::jmax (w - 2 * i, 0), h), justification, false);
}
} // namespace vantle::ui
