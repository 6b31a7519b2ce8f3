/*
 * Shows the owner's current page and slides an indicator to it. A click only calls onPick; paint
 * then finds that getPage differs from pos and starts the timer, which moves pos until they agree.
 * The owner therefore has to repaint the switch after changing page.
 */
#include "PageSwitch.h"

#include "Motion.h"
#include "SwitchFrame.h"

namespace vantle::ui
{
namespace
{
constexpr float switchStep = 16.0f / 140.0f;
}

PageSwitch::PageSwitch (Theme& t) : theme (t) {}

PageSwitch::~PageSwitch() { stopTimer(); }

void PageSwitch::mouseUp (const juce::MouseEvent& e)
{
    // Releasing outside the switch cancels the click.
    const bool inside = e.position.x >= 0.0f && e.position.y >= 0.0f && e.position.x < (float) getWidth()
                        && e.position.y < (float) getHeight();
    if (inside && onPick)
        onPick (e.position.x >= (float) getWidth() / 2.0f ? 1 : 0);
}

void PageSwitch::paint (juce::Graphics& g)
{
    const auto& pal = theme.palette;
    const int w = getWidth(), h = getHeight();
    detail::drawSwitchFrame (g, w, h, pal);

    const int page = getPage ? getPage() : 0;
    // A negative pos means not yet painted, so the first paint starts on the page without a slide.
    if (pos < 0.0f)
        pos = (float) page;
    if (pos != (float) page && ! isTimerRunning())
        startTimer (16);

    detail::drawSwitchIndicator (g, w, h, pos, pal);

    g.setFont (theme.font (8.47f));
    const float half = (float) w / 2.0f;
    const float labelW = juce::jmax (half - 2.0f, 0.0f), labelH = (float) juce::jmax (h - 2, 0);
    const char* labels[] = { "a", "b" };
    for (int p = 0; p < 2; ++p)
    {
        juce::Colour colour = pal.activeText;
        if (p != page)
            colour = (hasContent && hasContent (p) && colourOf) ? colourOf (p) : pal.muted;
        g.setColour (colour);
        const float x = p == 0 ? 1.0f : half + 1.0f;
        g.drawText (labels[p], juce::Rectangle<float> (x, 1.0f, labelW, labelH), juce::Justification::centred, false);
    }
}

void PageSwitch::timerCallback()
{
    const float target = (float) (getPage ? getPage() : 0);
    // Snapping within one step prevents overshoot. A full slide takes nine ticks: eight steps of
    // 16/140 reach about 0.914, and the ninth lands on 1.
    if (Motion::reduced() || std::abs (target - pos) <= switchStep)
    {
        pos = target;
        stopTimer();
    }
    else
    {
        pos += target > pos ? switchStep : -switchStep;
    }
    repaint();
}
} // namespace vantle::ui
