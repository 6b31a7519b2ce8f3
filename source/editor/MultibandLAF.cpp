/*
 * Paints JUCE controls from the process-wide Pal colours, handing menus, tooltips, text editor
 * outlines and button boxes to the riso routines and drawing combo boxes, knobs and the corner
 * resizer directly. JUCE calls these overrides during layout and painting, so colours are mostly
 * read afresh at each paint; the combo box label is an exception, since it stores its colour. The
 * shared instance holds no state of its own, while the tooltip subclass adds a scale and reuses
 * the shared drawing beneath it. Fonts for measuring and for drawing come from the same constants
 * and must stay paired.
 */
#include "editor/MultibandLAF.h"

#include <cmath>

#include "editor/EditorFont.h"
#include "editor/Pal.h"
#include "ui_kit/Motion.h"
#include "ui_kit/SliderMotion.h"
#include "ui_kit/Riso.h"

namespace riso = vantle::ui::riso;

namespace
{
constexpr float kControlFontHeight = 8.47f;
constexpr float kMenuFontHeight = 13.0f;
constexpr float kTooltipFontHeight = 12.0f;
constexpr int kMenuTextInset = 10;


using riso::strokeRough;
} // namespace

MultibandLAF& getMultibandLAF()
{
    static MultibandLAF instance;
    return instance;
}

// Both focus calls are needed: the first makes the button refuse the focus, the second stops a
// click from starting a focus grab that could end at a parent instead.
void styleButton (juce::TextButton& button)
{
    button.setLookAndFeel (&getMultibandLAF());
    button.setWantsKeyboardFocus (false);
    button.setMouseClickGrabsKeyboardFocus (false);
}

void MultibandLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                         bool highlighted, bool down)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    const bool on = button.getToggleState();

    // Stays in force for the text too: a pressed button shrinks as a whole.
    if (down)
        g.addTransform (juce::AffineTransform::scale (0.96f, 0.96f, w * 0.5f, h * 0.5f));

    riso::box (g, { 0.0f, 0.0f, w, h }, Pal::pal, on, 1.5f);

    if (! (highlighted || down))
        return;

    // The wash goes over the box but under the text, which JUCE draws afterwards. The casts pick
    // the 0..255 overload of withAlpha, not the 0..1 float one: 0x38 is about 22 % and 0x1a about
    // 10 %.
    if (on)
    {
        g.setColour (Pal::activeText.withAlpha ((juce::uint8) (down ? 0x38 : 0x1a)));
        g.fillRoundedRectangle (0.0f, 0.0f, juce::jmax (w - 1.2f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 1.0f);
    }
    else
    {
        g.setColour (Pal::hi.withAlpha ((juce::uint8) (down ? 0xf2 : 0x8c)));
        g.fillRoundedRectangle (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f), 1.0f);
    }
}

juce::Font MultibandLAF::getTextButtonFont (juce::TextButton&, int)
{
    return mbInterFont (kControlFontHeight);
}

void MultibandLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (mbInterFont (kControlFontHeight));
    g.setColour (button.getToggleState() ? Pal::activeText : Pal::btnText);
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, false);
}

void MultibandLAF::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    riso::textEditorOutline (g, width, height, editor, Pal::pal);
}

void MultibandLAF::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    riso::menuBackground (g, width, height, Pal::pal);
}

void MultibandLAF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                      bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                      const juce::String& text, const juce::String& shortcutKeyText,
                                      const juce::Drawable*, const juce::Colour*)
{
    riso::menuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text, shortcutKeyText,
                    mbInterFont (kMenuFontHeight), Pal::pal, kMenuTextInset);
}

juce::Font MultibandLAF::getPopupMenuFont()
{
    // JUCE sizes menu items with this font, so it has to match the one drawPopupMenuItem passes
    // on, or text would not fit its row.
    return mbInterFont (kMenuFontHeight);
}

void MultibandLAF::preparePopupMenuWindow (juce::Component& window)
{
    vantle::ui::Motion::fadeInMenu (window);
}

void MultibandLAF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                 juce::ComboBox& box)
{
    const auto w = (float) width, h = (float) height;

    g.setColour (Pal::pal.ctl);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 1.5f);

    juce::Path outline;
    // The half-pixel inset puts a 1 px stroke between 0 and 1 inside the edge; the hover wash
    // below starts at 1 and so leaves the outline clear.
    outline.addRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 1.5f);
    strokeRough (g, outline, 1.0f, Pal::pal.keyInk);

    // The label over the box counts as the box.
    if (box.isMouseOver (true))
    {
        g.setColour (Pal::hi.withAlpha ((juce::uint8) 0x8c));
        g.fillRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 1.0f);
    }

    // Placed from the right edge, ignoring JUCE's button rectangle: in a 60 px wide box it spans x
    // 50 to 55.
    juce::Path chevron;
    chevron.startNewSubPath (w - 10.0f, h * 0.5f - 1.2f);
    chevron.lineTo (w - 7.5f, h * 0.5f + 1.3f);
    chevron.lineTo (w - 5.0f, h * 0.5f - 1.2f);
    g.setColour (Pal::caret);
    g.strokePath (chevron, juce::PathStrokeType (0.75f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

juce::Font MultibandLAF::getComboBoxFont (juce::ComboBox&)
{
    return mbInterFont (kControlFontHeight);
}

void MultibandLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text area ends at width - 12, two pixels short of the chevron: 3 to 48 in a 60 px box.
    label.setBounds (3, 0, box.getWidth() - 15, box.getHeight());

    const auto font = mbInterFont (kControlFontHeight);
    if (label.getFont() != font)
    {
        label.setFont (font);
        label.repaint();
    }
    // Stored in the label, not read at paint time, so a palette change shows here only once the
    // colour is set again.
    label.setColour (juce::Label::textColourId, Pal::ctlText);
}

// The sweep is fixed at 270 degrees and JUCE's own start and end angles are ignored, so changing
// them on a slider does not move the drawing.
void MultibandLAF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float pos, float,
                                     float, juce::Slider& slider)
{
    // A missing, zero or negative tint leaves both colours default-constructed, which is
    // transparent; the alpha tests below use that as the sign for no tint. Values 1 to 6 pick
    // entries 0 to 5, and a larger one is held at entry 5.
    const int t = (int) slider.getProperties().getWithDefault ("tint", 0);
    juce::Colour accent, arc;
    if (t >= 1)
    {
        const int i = juce::jmin (t, 6) - 1;
        accent = Pal::accent[(size_t) i];
        arc = Pal::arcInk[(size_t) i];
    }
    const float near = vantle::ui::SliderMotion::nearOf (slider);

    const float d = (float) juce::jmin (width, height);
    const auto face = juce::Rectangle<float> (d, d).withCentre (juce::Rectangle<int> (x, y, width, height).toFloat().getCentre());
    const float cx = face.getCentreX(), cy = face.getCentreY();

    g.setColour (Pal::pal.panel);
    g.fillEllipse (face);

    const bool untinted = accent.getAlpha() == 0;
    const float sw = untinted ? 1.0f + 0.5f * near : 2.0f;
    // Shrunk by the stroke width so the ring's outer edge meets the face: with d = 30 and sw = 2
    // the path has radius 14 and the stroke reaches 15.
    const float ringDiameter = juce::jmax (d - sw, 0.0f);
    juce::Path ring;
    ring.addEllipse (juce::Rectangle<float> (ringDiameter, ringDiameter).withCentre ({ cx, cy }));
    strokeRough (g, ring, sw, untinted ? Pal::pal.keyInk : accent);

    // Clockwise from twelve o'clock: pos 0 gives -135 degrees, 0.5 gives 0 and 1 gives 135.
    const float a = juce::degreesToRadians (pos * 270.0f - 135.0f);
    // Arc and dot distances are written for a 30 px knob and scaled by u.
    const float u = d / 30.0f;

    if (pos > 0.005f)
    {
        juce::Path valueArc;
        const float r = 12.2f * u;
        valueArc.addCentredArc (cx + 0.7f, cy + 0.5f, r, r, 0.0f, juce::degreesToRadians (-135.0f), a, true);
        g.setColour (arc.getAlpha() != 0 ? arc : Pal::pal.teal);
        // The 1.6 px floor takes over below a diameter of 20, keeping the arc readable on small
        // knobs.
        g.strokePath (valueArc, juce::PathStrokeType (juce::jmax (2.4f * u, 1.6f), juce::PathStrokeType::curved,
                                                      juce::PathStrokeType::butt));
    }

    const float s = d >= 28.0f ? 4.5f : 3.5f;
    // Screen y grows downwards, hence the minus: at pos 0.5 the dot sits straight above the
    // centre.
    const juce::Point<float> dot (cx + 8.75f * u * std::sin (a), cy - 8.75f * u * std::cos (a));
    g.setColour (Pal::pal.keyInk);
    g.fillEllipse (juce::Rectangle<float> (s, s).withCentre (dot));
}

void MultibandLAF::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    riso::tooltip (g, text, width, height, mbInterFont (kTooltipFontHeight), Pal::pal,
                   juce::Justification::centredLeft);
}

juce::Rectangle<int> ScaledTooltipLAF::getTooltipBounds (const juce::String& text, juce::Point<int> pos,
                                                        juce::Rectangle<int> parent)
{
    if (scale == 1.0f)
        return MultibandLAF::getTooltipBounds (text, pos, parent);

    // JUCE's size for the text, scaled, beside the pointer by JUCE's own rule.
    const auto unscaled = MultibandLAF::getTooltipBounds (text, {}, { 0, 0, 1 << 20, 1 << 20 });
    // Only the size is scaled, not the gaps to the pointer. At scale 1.5 a 100 by 20 tip becomes
    // 150 by 30; with the pointer at x 700, right of a parent centre of 500, it starts at 538 and
    // ends 12 px before the pointer.
    const int w = juce::roundToInt ((float) unscaled.getWidth() * scale);
    const int h = juce::roundToInt ((float) unscaled.getHeight() * scale);
    return juce::Rectangle<int> (pos.x > parent.getCentreX() ? pos.x - (w + 12) : pos.x + 24,
                                 pos.y > parent.getCentreY() ? pos.y - (h + 6) : pos.y + 6, w, h)
        .constrainedWithin (parent);
}

void ScaledTooltipLAF::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    if (scale == 1.0f)
    {
        MultibandLAF::drawTooltip (g, text, width, height);
        return;
    }

    // At design size under the scale, as the content draws: text, inset and outline alike.
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale (scale));
    // Undoes the scaling of getTooltipBounds, so a 150 px window at 1.5 is laid out as 100 px and
    // the transform fills it again. The scale must be above zero.
    MultibandLAF::drawTooltip (g, text, juce::roundToInt ((float) width / scale), juce::roundToInt ((float) height / scale));
}

void MultibandLAF::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    // Three parallel diagonals, shorter towards the corner: in a 20 px square the first runs from
    // (15, 1) to (1, 15), the last from (15, 9) to (9, 15).
    g.setColour (Pal::textDim);
    for (const float k : { 1.0f, 5.0f, 9.0f })
        g.drawLine ((float) w - 5.0f, k, k, (float) h - 5.0f, 1.0f);
}
