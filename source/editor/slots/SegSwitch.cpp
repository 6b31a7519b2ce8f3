/*
 * Lays out labelled segments, selects one on a click and slides a highlight to it. segEdges()
 * gives both mouseDown and paint the same edges, so clicks land on what is drawn. A change to
 * selected takes effect at the next paint, which starts the timer; each tick moves position
 * towards selected until they meet.
 */
#include "SegSwitch.h"

#include <cmath>

#include "editor/EditorFont.h"
#include "editor/MultibandLAF.h"
#include "editor/Pal.h"
#include "ui_kit/Motion.h"
#include "ui_kit/Riso.h"
#include "ui_kit/TextWidth.h"

namespace
{
// Shared by measuring and drawing; the edges fit the text only while both use one height.
constexpr float labelHeight = 8.47f;
}

SegSwitch::~SegSwitch()
{
    stopTimer();
}

std::vector<float> SegSwitch::segEdges (const juce::StringArray& labels, float width)
{
    const auto font = mbInterFont (labelHeight);
    const int n = labels.size();

    std::vector<float> widths;
    widths.reserve ((size_t) n);
    float sum = 0.0f;
    for (const auto& label : labels)
    {
        widths.push_back (vantle::ui::textWidth (font, label));
        sum += widths.back();
    }

    // With a width of 100 and labels of 20 and 30, the gap is (100 - 50) / 2 = 25 and the edges
    // are 0, 45 and 100.
    const float gap = n > 0 ? (width - sum) / (float) n : 0.0f;

    std::vector<float> edges (1, 0.0f);
    for (int i = 0; i < n; ++i)
        edges.push_back (edges.back() + widths[(size_t) i] + gap);
    return edges;
}

int SegSwitch::preferredWidth (const juce::StringArray& labels)
{
    const auto font = mbInterFont (labelHeight);
    double sum = 0.0;
    for (const auto& label : labels)
        sum += (double) vantle::ui::textWidth (font, label) + 12.0;
    // Each label gets 12 px of room, plus 2 px overall: labels of 20 and 30 need 76, and short
    // ones get at least 68.
    return std::max (68, 2 + (int) std::round (sum));
}

void SegSwitch::mouseDown (const juce::MouseEvent& e)
{
    const auto edges = segEdges (labels, (float) getWidth());
    const int n = labels.size();
    const int x = e.getPosition().x;

    // Segments, not edges: a switch without labels has one edge and no segment.
    int k = -1;
    for (int i = 0; i < n; ++i)
    {
        if ((float) x < edges[(size_t) i + 1])
        {
            k = i;
            break;
        }
    }

    if (k < 0 || k == selected)
        return;

    // Set before onChange runs, so the callback already sees the new selection.
    selected = std::min (k, std::max (n - 1, 0));
    repaint();
    if (onChange)
        onChange (selected);
}

void SegSwitch::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    vantle::ui::riso::box (g, getLocalBounds().toFloat(), Pal::pal, false, 1.5f);

    const auto edges = segEdges (labels, w);
    const int n = labels.size();

    // The first paint places the highlight directly, without a slide.
    if (position < 0.0f)
        position = (float) selected;
    if (! juce::approximatelyEqual (position, (float) selected) && ! isTimerRunning())
        startTimer (16);

    if (n >= 1)
    {
        // Interpolates between edges: with 0, 45 and 100, position 0.5 gives 22.5 and 1.5 gives
        // 72.5. At n the index stays at n - 1 and the fraction is 1, giving the last edge.
        const auto edgeAt = [&] (float at) {
            const float p = juce::jlimit (0.0f, (float) n, at);
            const int i = std::min (n - 1, (int) p);
            return edges[(size_t) i] + (edges[(size_t) i + 1] - edges[(size_t) i]) * (p - (float) i);
        };

        const float left = std::max (edgeAt (position), 1.0f);
        const float right = edgeAt (position + 1.0f);
        const float faceWidth = std::max (std::min (right, w - 1.0f) - left, 0.0f);
        vantle::ui::riso::box (g, { left, 1.0f, faceWidth, h - 2.0f }, Pal::pal, true, 1.0f);
    }

    g.setFont (mbInterFont (labelHeight));
    for (int i = 0; i < n; ++i)
    {
        g.setColour (i == selected ? Pal::activeText : Pal::value);
        const juce::Rectangle<float> area (edges[(size_t) i], 0.0f, edges[(size_t) i + 1] - edges[(size_t) i], h);
        g.drawText (labels[i], area, juce::Justification::centred, false);
    }
}

void SegSwitch::timerCallback()
{
    const float target = (float) selected;

    // The last partial step snaps to the target, so the highlight cannot overshoot and swing back.
    // One segment takes 9 ticks: 8 steps reach 0.914, and the ninth lands.
    if (vantle::ui::Motion::reduced() || std::abs (target - position) <= stepPerTick)
    {
        position = target;
        stopTimer();
    }
    else
    {
        position += target > position ? stepPerTick : -stepPerTick;
    }
    repaint();
}
