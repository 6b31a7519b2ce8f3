/*
 * Fits an editor's size limit to a display. keepOnScreen takes the area from the query set for
 * testing, or else from the display under the mouse, and leaves the editor alone when there is no
 * constrainer, no area or no usable size.
 */
#include "KeepOnScreen.h"

namespace vantle::ui
{
namespace screen
{
namespace
{
UserAreaQuery& queryOverride()
{
    static UserAreaQuery query;
    return query;
}
} // namespace

std::optional<juce::Rectangle<int>> userAreaUnderMouse()
{
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (mouse))
        return display->userArea;
    return std::nullopt;
}

void setUserAreaForTesting (UserAreaQuery query)
{
    queryOverride() = std::move (query);
}
} // namespace screen

void keepOnScreen (juce::AudioProcessorEditor& editor)
{
    auto* constrainer = editor.getConstrainer();
    if (constrainer == nullptr)
        return;

    const auto& seam = screen::queryOverride();
    const auto area = seam ? seam() : screen::userAreaUnderMouse();
    if (! area.has_value())
        return;

    const int maxW = constrainer->getMaximumWidth(), maxH = constrainer->getMaximumHeight();
    const int uw = area->getWidth();
    const int uh = area->getHeight() - 30; // the host window's title bar
    if (maxW < 1 || maxH < 1 || uw < 1 || uh <= 0)
        return;

    // One factor for both sides keeps the proportions, and 1.0 bars growth: a 1000 x 800 maximum
    // in a 1920 x 630 area gives uh 600, s 0.75 and a 750 x 600 limit.
    const double s = juce::jmin ((double) uh / maxH, (double) uw / maxW, 1.0);
    const int newW = juce::jmax (constrainer->getMinimumWidth(), juce::roundToInt (s * maxW));
    const int newH = juce::jmax (constrainer->getMinimumHeight(), juce::roundToInt (s * maxH));
    constrainer->setMaximumSize (newW, newH);

    const int w = editor.getWidth(), h = editor.getHeight();
    // Setting the maximum does not resize the editor, so one that is already larger is scaled
    // here.
    if (w > newW || h > newH)
    {
        const double k = juce::jmin ((double) newW / w, (double) newH / h);
        editor.setSize (juce::roundToInt (w * k), juce::roundToInt (h * k));
    }
}
} // namespace vantle::ui
