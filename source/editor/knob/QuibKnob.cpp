/*
 * Draws a name, a value text and a modulation arc around a child slider, and sorts mouse input
 * between the two. The slider holds the value, which painting reads back from it, while the tint
 * and the arc's far end arrive through refreshModulation. The knob also listens to the slider's
 * mouse events, so the click handlers use eventComponent to tell the two apart. In assign mode the
 * slider lets clicks through to the knob, which hands them to the context. A typed value goes
 * through a temporary text editor that is deleted later, from the message loop.
 */
#include "editor/knob/QuibKnob.h"

#include <cmath>

#include "editor/EditorFont.h"
#include "editor/MultibandLAF.h"
#include "editor/knob/KnobContext.h"
#include "editor/Pal.h"

namespace
{
constexpr int kSliderSize = 30;
constexpr int kSliderTop = 14;
constexpr double kDragPixels = 250.0;
constexpr double kFineDragPixels = 1250.0;

// A colour's alpha scaled by an amount 0..1, rounded to nearest.
juce::Colour fadedBy (juce::Colour c, float amount)
{
    // The result is held to 0..255 before the cast to uint8, which would wrap for an amount
    // outside 0..1.
    const int alpha = juce::jmin (255, juce::roundToInt ((float) c.getAlpha() * amount));
    return c.withAlpha ((juce::uint8) juce::jmax (0, alpha));
}
} // namespace

QuibKnob::QuibKnob (KnobContext& knobContext, const juce::String& knobName) : QuibKnob (&knobContext, knobName) {}

QuibKnob::QuibKnob (const juce::String& knobName) : QuibKnob (nullptr, knobName) {}

QuibKnob::QuibKnob (KnobContext* knobContext, const juce::String& knobName)
    : name (knobName), motion (*this, slider), context (knobContext)
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (0.0, 10.0, 0.0);
    // The sweep runs from 225 to 495 degrees, the same as -135 to +135 around the top. The arc
    // code below turns a position into an angle with t * 270 - 135, so both must change together.
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    slider.setLookAndFeel (&getMultibandLAF());
    // The value text is painted by the knob, not by the slider, so a new value has to repaint the
    // knob too.
    slider.onValueChange = [this] { repaint(); };
    slider.setWantsKeyboardFocus (false);
    slider.addMouseListener (this, false);
    addAndMakeVisible (slider);

    motion.keepNear = [this] { return editing; };
    // paramId is read at the time of the call, because owners set it after construction.
    motion.gestureParameter = [this]() -> juce::RangedAudioParameter* {
        return context != nullptr ? context->parameter (paramId) : nullptr;
    };

    if (context != nullptr)
    {
        context->add (this);
        context->assignMode.addListener (this);
        // Listeners hear only later changes, so a knob made while the mode is already on picks it
        // up here.
        showAssignMode (context->assignMode.isOn());
    }
}

QuibKnob::~QuibKnob()
{
    // Undoes the constructor's registration; the context asserts at its own end that no knob is
    // left in its list.
    if (context != nullptr)
    {
        context->assignMode.removeListener (this);
        context->remove (this);
    }
    // The editor's focus loss must not call back into a knob that is going away.
    clearEditorCallbacks();
    valueEditor.reset();
    slider.removeMouseListener (this);
    slider.setLookAndFeel (nullptr);
}

void QuibKnob::clearEditorCallbacks()
{
    if (valueEditor == nullptr)
        return;
    valueEditor->onReturnKey = nullptr;
    valueEditor->onEscapeKey = nullptr;
    valueEditor->onFocusLost = nullptr;
}

void QuibKnob::refreshModulation (int lfo, float pos)
{
    // The colour arrays have six entries.
    lfo = juce::jlimit (0, 6, lfo);
    if (lfo != tint)
    {
        tint = lfo;
        slider.getProperties().set ("tint", lfo);
        slider.repaint();
        repaint();
    }

    // The new position is compared with the stored one, not with the previous call's, so a slow
    // drift adds up until it passes the threshold. 0.002 of the 270-degree sweep is about half a
    // degree. Without a tint modPos stays as it was.
    if (tint > 0 && std::abs (pos - modPos) > 0.002f)
    {
        // Only the ring's far end moved: the box around the ring between its old and new ends,
        // widened by half the stroke, its round cap and the antialiasing, so that the slider
        // under the rest of the ring is not drawn again.
        const auto centre = slider.getBounds().toFloat().getCentre();
        const float r = (float) slider.getWidth() * 0.5f + 2.5f;
        const float from = juce::degreesToRadians (modPos * 270.0f - 135.0f), to = juce::degreesToRadians (pos * 270.0f - 135.0f);
        const int steps = 1 + (int) std::ceil (std::abs (to - from) / juce::degreesToRadians (5.0f));
        juce::Rectangle<float> moved;
        for (int i = 0; i <= steps; ++i)
        {
            const float a = from + (to - from) * (float) i / (float) steps;
            const juce::Point<float> p (centre.x + r * std::sin (a), centre.y - r * std::cos (a));
            moved = i == 0 ? juce::Rectangle<float> (p, p) : moved.getUnion (juce::Rectangle<float> (p, p));
        }
        modPos = pos;
        repaint (moved.expanded (3.0f).getSmallestIntegerContainer());
    }
}

void QuibKnob::assignModeChanged (int lfo)
{
    showAssignMode (lfo >= 1);
}

void QuibKnob::showAssignMode (bool assign)
{
    // Going from one LFO to another calls this with true again; only a switch between on and off
    // matters here.
    if (assign == assignMode)
        return;
    // Assign clicks go to the knob, not to the slider.
    assignMode = assign;
    slider.setInterceptsMouseClicks (! assign, ! assign);
    setMouseCursor (assign ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

// The tooltip is set on both components, because the pointer may be over either one, and in assign
// mode it is over the knob even where the slider is drawn.
void QuibKnob::setTip (const juce::String& text)
{
    setTooltip (text);
    slider.setTooltip (text);
}

void QuibKnob::hoverRefresh()
{
    motion.wake();
}

void QuibKnob::mouseEnter (const juce::MouseEvent&) { hoverRefresh(); }
void QuibKnob::mouseExit (const juce::MouseEvent&) { hoverRefresh(); }

void QuibKnob::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent != &slider)
        return;

    // A full sweep takes 250 pixels of drag, or 1250 with shift. Shift is read at the press only,
    // so changing it during a drag keeps the scale.
    slider.setMouseDragSensitivity ((int) (e.mods.isShiftDown() ? kFineDragPixels : kDragPixels));

    // The attachment's own double-click jump becomes a glide.
    if (slider.isDoubleClickReturnEnabled())
    {
        // Read at the press because the attachment is bound after construction. Turning the
        // slider's own return off makes the enclosing test false, so this runs once unless
        // something enables it again.
        motion.defaultValue = slider.getDoubleClickReturnValue();
        motion.hasDefault = true;
        slider.setDoubleClickReturnValue (false, motion.defaultValue, juce::ModifierKeys::altModifier);
    }

    hoverRefresh();
}

void QuibKnob::mouseUp (const juce::MouseEvent& e)
{
    hoverRefresh();

    // Releases over the slider arrive here as well through the listener; only the knob's own count
    // as assign clicks.
    if (! assignMode || paramId.isEmpty() || e.eventComponent != this || context == nullptr)
        return;

    context->toggleAssignment (paramId);
}

void QuibKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.eventComponent == &slider && ! assignMode)
    {
        if (motion.hasDefault)
        {
            const auto range = slider.getRange();
            motion.glideTo (juce::jlimit (range.getStart(), range.getEnd(), motion.defaultValue));
            hoverRefresh();
        }
        return;
    }

    // In a knob 57 high the strip starts at y 45, just under the slider, which ends at 44.
    if (e.eventComponent == this && e.y >= getHeight() - valueStripHeight && ! editing && ! assignMode)
        openValueEditor();
}

void QuibKnob::openValueEditor()
{
    valueEditor = std::make_unique<juce::TextEditor>();
    auto& ed = *valueEditor;
    ed.setInputRestrictions (10, "-0123456789.");
    ed.setJustification (juce::Justification::centred);
    ed.setIndents (0, 0);
    ed.setFont (mbInterFont (8.47f));
    // The editor opens with the slider's raw number to two decimals, not the format text, because
    // finishEdit reads the entry back in the slider's units.
    ed.setText (juce::String (slider.getValue(), 2), false);
    ed.setColour (juce::TextEditor::backgroundColourId, Pal::ctl);
    ed.setColour (juce::TextEditor::textColourId, Pal::ctlText);
    ed.setColour (juce::TextEditor::outlineColourId, Pal::ctlBorder);
    ed.setColour (juce::TextEditor::focusedOutlineColourId, Pal::active);
    ed.setBounds (0, getHeight() - valueStripHeight, getWidth(), valueStripHeight);
    addAndMakeVisible (ed);

    // While this is set, paint leaves out the value text under the editor and keepNear answers
    // true.
    editing = true;
    hoverRefresh();
    repaint();

    const juce::Component::SafePointer<QuibKnob> knob (this);
    const juce::Component::SafePointer<juce::TextEditor> editor (&ed);
    const auto finish = [knob, editor] (bool commit) {
        if (knob != nullptr && editor != nullptr)
            knob->finishEdit (commit);
    };
    // Only Return commits; losing focus drops the text just as Escape does.
    ed.onReturnKey = [finish] { finish (true); };
    ed.onEscapeKey = [finish] { finish (false); };
    ed.onFocusLost = [finish] { finish (false); };

    ed.grabKeyboardFocus();
    ed.selectAll();
}

void QuibKnob::finishEdit (bool commit)
{
    if (valueEditor == nullptr)
        return;

    if (commit)
    {
        // The number in the slider's own units; text that is no number counts as 0.
        const auto range = slider.getRange();
        const double typed = valueEditor->getText().getDoubleValue();
        // With the constructor's range 0..10, typing 12.5 gives 10 and a lone minus sign gives 0.
        slider.setValue (juce::jlimit (range.getStart(), range.getEnd(), std::isfinite (typed) ? typed : 0.0),
                         juce::sendNotificationAsync);
    }

    // Never deleted from inside its own callback.
    const juce::Component::SafePointer<QuibKnob> knob (this);
    const juce::Component::SafePointer<juce::TextEditor> editor (valueEditor.get());
    juce::MessageManager::callAsync ([knob, editor] {
        if (knob == nullptr)
            return;
        // Return and a focus loss can both queue this call. The comparison keeps a late one from
        // deleting an editor other than the one it was queued for.
        if (editor != nullptr && knob->valueEditor.get() == editor.getComponent())
        {
            knob->clearEditorCallbacks();
            knob->valueEditor.reset();
        }
        knob->editing = false;
        knob->repaint();
    });
}

void QuibKnob::paint (juce::Graphics& g)
{
    const float near = vantle::ui::SliderMotion::nearOf (slider);
    const int w = getWidth(), h = getHeight();

    if (name.isNotEmpty())
    {
        g.setFont (mbInterFont (9.68f));
        // Tint 1..6 picks entry 0..5 of the accent colours; 0 means no LFO, and the colour then
        // follows the pointer's nearness.
        g.setColour (tint >= 1 ? Pal::accentText[(size_t) tint - 1] : Pal::text.interpolatedWith (Pal::title, near));
        g.drawText (name, juce::Rectangle<int> (-6, 0, w + 12, 10), juce::Justification::centred, false);
    }

    if (editing || near <= 0.01f)
        return;

    g.setFont (mbInterFont (8.47f));
    const auto ink = tint >= 1 ? Pal::accentText[(size_t) tint - 1] : Pal::value.interpolatedWith (Pal::title, near);
    g.setColour (fadedBy (ink, near));

    const double v = slider.getValue();
    const auto text = format ? format (v) : juce::String (v, 1);
    g.drawText (text, juce::Rectangle<int> (-6, h - 9, w + 12, 9), juce::Justification::centred, false);
}

void QuibKnob::paintOverChildren (juce::Graphics& g)
{
    if (tint < 1)
        return;

    // The proportion includes the slider's skew, which puts the value on the same 0..1 scale as
    // modPos.
    const float t = juce::jlimit (0.0f, 1.0f, (float) slider.valueToProportionOfLength (slider.getValue()));
    const auto centre = slider.getBounds().toFloat().getCentre();
    const float r = (float) slider.getWidth() * 0.5f + 2.5f;

    juce::Path arc;
    // The arc runs from the slider's value to the modulated position. A value at 0.5 starts at 0
    // degrees, the top, and a modPos of 0.75 ends at 67.5 degrees, to the right of it.
    arc.addCentredArc (centre.x, centre.y, r, r, 0.0f, juce::degreesToRadians (t * 270.0f - 135.0f),
                       juce::degreesToRadians (modPos * 270.0f - 135.0f), true);
    g.setColour (Pal::accent[(size_t) tint - 1]);
    g.strokePath (arc, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void QuibKnob::resized()
{
    slider.setBounds ((getWidth() - kSliderSize) / 2, kSliderTop, kSliderSize, kSliderSize);
}
