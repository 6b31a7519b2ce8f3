/*
 * Runs the box of one LFO: knobs and a sync button bound to its parameters, page and polarity
 * switches, assign and clear buttons, and a preview curve with a moving dot. The LFO is fixed at
 * construction, and LFOs n and n + 3 are the two pages of one band, so picking a page changes the
 * modulation's page and refreshes the editor instead of turning this box into another. A timer
 * compares the current state with the last one stored in drawn and repaints what differs; paint
 * places the dot from that stored state. LFOs count from 0 here, but from 1 in the assign mode,
 * the clear call and the in-use mask, hence the many + 1.
 */
#include "LfoModule.h"

#include "editor/MultibandLAF.h"
#include "editor/Pal.h"
#include "editor/EditorFont.h"
#include "editor/lfo/LfoPreview.h"
#include "editor/lfo/LfoText.h"
#include "ui_kit/Riso.h"

namespace
{
// The curve is centred in the preview box. The box spans x w - 116 to w - 8 and the curve w -
// 110.5 to w - 13.5, which leaves 5.5 pixels on either side. Vertically the box spans 35 to 79, so
// its middle is 57 and the curve stays within 42.5 to 71.5.
constexpr float previewWidth = 97.0f;
constexpr float previewCentreY = 57.0f;
constexpr float previewAmplitude = 14.5f;
constexpr int previewPoints = 97;

float previewX0 (int w) { return (float) w - 110.5f; }
} // namespace

// The index is clamped to 0..5 before band is taken from it, so lfo has to be declared ahead of
// band in the class. Index 4 gives band 1 on its second page.
LfoModule::LfoModule (ParameterAccess parameterAccess, ModulationView& modulationView, KnobContext& context,
                      vantle::ui::Theme& theme, int lfoIndex)
    : parameters (parameterAccess), modulation (modulationView), knobContext (context), lfo (juce::jlimit (0, 5, lfoIndex)),
      band (lfo % 3), pageSwitch (theme), polaritySwitch (theme)
{
    pageSwitch.setTooltip (lfobox::tip::page);
    polaritySwitch.setTooltip (lfobox::tip::polarity);

    pageSwitch.getPage = [this] { return modulation.lfoPage (band); };
    pageSwitch.onPick = [this] (int page) { onPick (page); };
    pageSwitch.hasContent = [this] (int page) { return hasContent (page); };
    // Gives the same index as the LFO on that page: band 1, page 1 is accent 4.
    pageSwitch.colourOf = [this] (int page) { return Pal::accent[(size_t) juce::jlimit (0, 5, band + 3 * page)]; };
    addAndMakeVisible (pageSwitch);

    auto& tree = parameters.apvts();
    const juce::String n (lfo);
    const std::pair<QuibKnob*, const char*> knobs[] = { { &shapeKnob, "lfoShape" }, { &rateKnob, "lfoRate" }, { &depthKnob, "lfoDepth" } };
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>* attachments[] = { &shapeAttachment, &rateAttachment, &depthAttachment };
    for (size_t i = 0; i < std::size (knobs); ++i)
    {
        // Parameter IDs end in the index counted from 0, such as lfoShape4 for index 4.
        const juce::String id = knobs[i].second + n;
        *attachments[i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, id, knobs[i].first->slider);
        // With a paramId these knobs take assign clicks like others, so an LFO can be attached to
        // an LFO's own controls.
        knobs[i].first->paramId = id;
        addAndMakeVisible (*knobs[i].first);
    }

    shapeKnob.format = [] (double v) { return shapeText (v); };
    rateKnob.format = [this] (double v) { return rateText (v); };
    depthKnob.format = [] (double v) { return depthText (v); };

    for (auto* button : { &syncButton, &assignButton, &clearButton })
    {
        button->setLookAndFeel (&getMultibandLAF());
        addAndMakeVisible (*button);
    }
    syncButton.setClickingTogglesState (true);
    syncAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, "lfoSync" + n, syncButton);
    syncButton.onStateChange = [this] { onSyncState(); };

    polaritySwitch.uni = isUnipolar();
    polaritySwitch.onChange = [this] (bool uni) { onPolarity (uni); };
    addAndMakeVisible (polaritySwitch);
    assignButton.onClick = [this] { onAssign(); };
    clearButton.onClick = [this] { onClear(); };

    shapeKnob.setTip (lfobox::tip::shape);
    rateKnob.setTip (lfobox::tip::rate);
    depthKnob.setTip (lfobox::tip::depth);
    syncButton.setTooltip (lfobox::tip::sync);
    assignButton.setTooltip (lfobox::tip::assign);
    clearButton.setTooltip (lfobox::tip::clear);

    // Comes after the last child is added, since the loop reaches only the children present at
    // this point.
    for (auto* child : getChildren())
        child->setWantsKeyboardFocus (false);

    knobContext.assignMode.addListener (this);
    // The listener hears only later changes, so the button takes the current mode here.
    assignModeChanged (knobContext.assignMode.get());
    startTimer (33);
}

LfoModule::~LfoModule()
{
    knobContext.assignMode.removeListener (this);
    stopTimer();
    for (auto* button : { &syncButton, &assignButton, &clearButton })
        button->setLookAndFeel (nullptr);
}

juce::String LfoModule::shapeText (double value) { return lfobox::shapeText (value); }
juce::String LfoModule::depthText (double value) { return lfobox::depthText (value); }
juce::String LfoModule::rateText (double value) const { return lfobox::rateText (value, syncButton.getToggleState()); }

void LfoModule::setLfosInUse (unsigned mask)
{
    // Bit n of the mask stands for LFO number n, 1..6. For index 1 the band's other LFO is index
    // 4, number 5, so bit 5 is the one whose change repaints the switch.
    const unsigned otherLfo = 1u << (band + 3 * (lfo < 3 ? 1 : 0) + 1);
    const bool changed = ((mask ^ lfosInUse) & otherLfo) != 0;
    lfosInUse = mask;
    if (changed)
        pageSwitch.repaint();
}

bool LfoModule::hasContent (int page) const
{
    // Any page other than 1 counts as the first. Band 2 gives number 3 on the first page and 6 on
    // the second.
    const int number = band + 3 * (page == 1 ? 1 : 0) + 1;
    return (lfosInUse & (1u << number)) != 0;
}

bool LfoModule::isUnipolar() const
{
    return parameters.rawValue ("lfoUni" + juce::String (lfo)) > 0.5f;
}

juce::Rectangle<int> LfoModule::previewArea() const
{
    // At width 200 this is x 84 to 192 and y 35 to 79. The limits keep the sizes from going
    // negative while the box is still tiny or has no size yet.
    const int left = juce::jmax (0, getWidth() - 116);
    return { left, 35, juce::jmax (0, getWidth() - 8 - left), juce::jmin (44, juce::jmax (0, getHeight() - 35)) };
}

//==============================================================================
void LfoModule::onPick (int page)
{
    const int shown = lfo < 3 ? 0 : 1;
    const int picked = page == 1 ? 1 : 0;
    // The switch reports every click; only a change of page leaves this LFO's assign mode.
    if (picked == shown)
        return;

    // The mode is left before the refresh, so what the refresh updates already sees it off. leave
    // does nothing when another LFO holds the mode.
    knobContext.assignMode.leave (lfo + 1);
    modulation.setLfoPage (band, picked);
    knobContext.refreshNow();
}

void LfoModule::onPolarity (bool uni)
{
    parameters.gestures().writeNormalised ("lfoUni" + juce::String (lfo), uni ? 1.0f : 0.0f);
    // The switch shows what the parameter holds after the write, not what the click asked for.
    polaritySwitch.uni = isUnipolar();
    polaritySwitch.repaint();
}

void LfoModule::onSyncState()
{
    // The rate text is made at paint time from the sync state. A sync click need not move the rate
    // slider, so the text has to be redrawn from here.
    rateKnob.repaint();
}

void LfoModule::onAssign()
{
    // The button is not lit here: the change comes back through assignModeChanged, which also
    // reaches the other boxes and unlights the one that had the mode.
    knobContext.assignMode.toggle (lfo + 1);
}

void LfoModule::assignModeChanged (int assigned)
{
    // No notification is sent, so that showing the mode cannot act as a click and toggle it again.
    assignButton.setToggleState (assigned == lfo + 1, juce::dontSendNotification);
}

void LfoModule::onClear()
{
    modulation.clearLfoAssignments (lfo + 1);
}

//==============================================================================
void LfoModule::timerCallback()
{
    // A hidden box (the band's other page, or a hidden strip) has nothing to follow.
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return;

    // The polarity switch has no attachment, so a change made elsewhere, such as by host
    // automation, reaches it through this poll.
    const bool uni = isUnipolar();
    if (uni != polaritySwitch.uni)
    {
        polaritySwitch.uni = uni;
        polaritySwitch.repaint();
    }

    const Drawn now { (float) shapeKnob.slider.getValue(), modulation.lfoPhase (lfo), modulation.lfoValue (lfo),
                      uni, modulation.lfoDepth (lfo) < 0.0f };
    // While nothing has moved, a tick ends here without a repaint.
    if (now == drawn)
        return;

    // While only the playhead runs along an unchanged curve, only the dot's old and new places
    // are drawn again.
    const bool curveKept = now.shape == drawn.shape && now.uni == drawn.uni && now.negative == drawn.negative;
    if (curveKept)
    {
        // Apart, not as one box that would span the curve between them.
        repaint (playheadArea (drawn).getIntersection (previewArea()));
        repaint (playheadArea (now).getIntersection (previewArea()));
    }
    else
        repaint (previewArea());
    // Stored only after the repaint requests, because the dot's old place is worked out from the
    // previous state.
    drawn = now;
}

// Uses the same centre formula as the dot in paint; if the two drift apart, the dot leaves traces
// or is cut off. At width 200, phase 0.5 and output 1 the centre is (138, 42.5), and the 7-pixel
// square is rounded outward to whole pixels. The depth is passed as -1 or 1 because Drawn keeps
// only its sign.
juce::Rectangle<int> LfoModule::playheadArea (const Drawn& d) const
{
    const float x0 = previewX0 (getWidth());
    const float phase = juce::jlimit (0.0f, 1.0f, d.phase);
    const float o = juce::jlimit (-1.0f, 1.0f, lfobox::playheadValue (d.value, d.uni, d.negative ? -1.0f : 1.0f));
    // The 5-pixel dot with a pixel of antialiasing around it.
    return juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ x0 + phase * previewWidth, previewCentreY - previewAmplitude * o })
        .getSmallestIntegerContainer();
}

void LfoModule::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const auto& pal = Pal::pal;

    if (w >= 1)
    {
        g.setColour (Pal::line);
        g.fillRect (0, 0, w, 1);
    }

    g.setColour (Pal::caption);
    g.setFont (mbInterFont (10.89f));
    g.drawText ("lfo", juce::Rectangle<float> (8.0f, 8.0f, 20.0f, 16.0f), juce::Justification::centredLeft, true);

    const float x0 = previewX0 (w);
    const float shape = (float) shapeKnob.slider.getValue();
    const bool uni = isUnipolar();
    const float depth = modulation.lfoDepth (lfo);

    juce::Path curve;
    for (int i = 0; i < previewPoints; ++i)
    {
        const float t = (float) i / (float) (previewPoints - 1);
        const float v = juce::jlimit (-1.0f, 1.0f, lfobox::previewValue (shape, t, uni, depth));
        // Screen y grows downward, so the value is subtracted to make positive output rise.
        const juce::Point<float> p (x0 + t * previewWidth, previewCentreY - previewAmplitude * v);
        if (i == 0)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }

    const auto ink = Pal::accent[(size_t) lfo];
    // The box and its curve change with the shape, the polarity and the depth's sign only: kept
    // as a picture while the dot runs along them.
    const auto drawBox = [&] (juce::Graphics& bg) {
        const juce::Rectangle<float> box ((float) w - 116.0f, 35.0f, 108.0f, 44.0f);
        bg.setColour (pal.ctl);
        bg.fillRoundedRectangle (box, 1.5f);
        vantle::ui::riso::strokeRough (bg, previewFrame, 1.0f, pal.keyInk);

        const float dashes[] = { 2.0f, 1.5f };
        bg.setColour (pal.guide);
        bg.drawDashedLine (juce::Line<float> (x0, previewCentreY + 0.5f, x0 + previewWidth, previewCentreY + 0.5f), dashes, 2, 1.0f);

        bg.setColour (pal.yellow);
        // The wider yellow stroke, shifted one pixel right and down, is drawn first so that the
        // ink curve lies on top of it.
        bg.strokePath (curve, juce::PathStrokeType (3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                       juce::AffineTransform::translation (1.0f, 1.0f));

        bg.setColour (ink);
        bg.strokePath (curve, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    vantle::ui::LayerKey key;
    // The values and colours drawBox paints with belong in this key. If it comes to depend on
    // another one, add that here too, or the stored picture could outlive a change.
    key.add (shape).add (uni).add (depth < 0.0f).add (pal.ctl).add (pal.keyInk).add (pal.guide).add (pal.yellow).add (ink);
    // The rough frame wobbles a little past the box.
    if (! boxLayer.paint (g, previewArea().expanded (2), key, drawBox))
        drawBox (g);
    // Set on g again, because drawBox may have painted into the stored picture or not run at all.
    g.setColour (ink);

    // The dot where the last tick saw it, so that it lies inside what that tick asked to repaint.
    const bool ticked = drawn.phase >= 0.0f;
    const float phase = juce::jlimit (0.0f, 1.0f, ticked ? drawn.phase : modulation.lfoPhase (lfo));
    const float o = juce::jlimit (-1.0f, 1.0f, lfobox::playheadValue (ticked ? drawn.value : modulation.lfoValue (lfo), uni, depth));
    g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre ({ x0 + phase * previewWidth, previewCentreY - previewAmplitude * o }));
}

void LfoModule::resized()
{
    const int w = getWidth();
    previewFrame.clear();
    // The half-pixel inset centres a one-pixel stroke on the border pixels of the 108 by 44 box.
    previewFrame.addRoundedRectangle ((float) w - 116.0f + 0.5f, 35.5f, 107.0f, 43.0f, 1.5f);

    pageSwitch.setBounds (28, 9, 32, 14);
    polaritySwitch.setBounds (w - 150, 9, 36, 14);
    syncButton.setBounds (w - 110, 9, 30, 14);
    assignButton.setBounds (w - 76, 9, 34, 14);
    clearButton.setBounds (w - 38, 9, 30, 14);
    // The knobs are placed from the left edge and end at x 152, while the preview is placed from
    // the right and starts at w - 116. They stay apart from a width of 268 upward.
    shapeKnob.setBounds (8, 28, 48, 57);
    rateKnob.setBounds (56, 28, 48, 57);
    depthKnob.setBounds (104, 28, 48, 57);
}
