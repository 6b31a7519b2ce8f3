/*
 * Builds the plug-in window, lays it out in fixed design units and scales the whole surface with
 * one transform. The constructor fills the colours, wires the children's callbacks to handlers
 * here, restores the stored size and starts the timer that polls the processor for knob
 * modulation. Resizing changes the transform and stores the new scale. A theme change refills the
 * shared colour tokens and repaints, and the cached backdrop is redrawn because its key no longer
 * matches.
 */
#include "editor/MultibandFXEditor.h"

#include <cmath>

#include "PluginProcessor.h"
#include "editor/EditorFont.h"
#include "editor/band_strip/BandChannel.h"
#include "editor/MultibandLAF.h"
#include "editor/Pal.h"
#include "ui_kit/Riso.h"

namespace riso = vantle::ui::riso;

namespace
{
const juce::Rectangle<int> kTitleBounds { 12, 10, 440, 24 };
const juce::Rectangle<int> kDisplayBounds { 12, 42, 800, 98 };
const juce::Rectangle<int> kLevelKnobBounds { 826, 68, 48, 57 };
const juce::Rectangle<int> kSignatureBounds { 772, 709, 100, 14 };
const juce::Rectangle<float> kOutputPanel { 820.0f, 42.0f, 60.0f, 98.0f };
const juce::Rectangle<int> kOutCaption { 828, 50, 30, 12 };

constexpr float kCaptionFontHeight = 10.89f;

// Rounded to the nearest integer, ties to even, as the sizes are specified.
int roundedSize (float scale, int design)
{
    // At the default scale, 735 * 1.1 gives 808.5, which becomes 808, and 892 * 1.1 gives 981.2,
    // which becomes 981.
    return (int) std::nearbyint (scale * (float) design);
}
} // namespace

//==============================================================================
void MultibandFXEditor::Content::drawLayer (juce::Graphics& g, Layer& layer, std::vector<juce::uint32> key,
                                            bool opaque, const std::function<void (juce::Graphics&)>& draw)
{
    // Physical pixels per design unit, covering both the window's scale and the display's, so
    // moving to a display of another density also makes a new image.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::jmax (1, juce::roundToInt ((float) getWidth() * scale));
    const int h = juce::jmax (1, juce::roundToInt ((float) getHeight() * scale));

    if (! layer.image.getImage().isValid() || layer.scale != scale || layer.key != key)
    {
        // The backdrop covers everything and needs no alpha channel. The grain needs one, and
        // starts transparent, so the children show through.
        juce::Image image (opaque ? juce::Image::RGB : juce::Image::ARGB, w, h, true);
        {
            juce::Graphics lg (image);
            // Uses the rounded image size rather than scale itself, so that the design fills the
            // image exactly to its last row and column.
            lg.addTransform (juce::AffineTransform::scale ((float) w / (float) getWidth(), (float) h / (float) getHeight()));
            draw (lg);
        }
        layer.image.setImage (image);
        layer.scale = scale;
        layer.key = std::move (key);
    }

    // Images are drawn with the context's current opacity, which earlier drawing may have changed.
    g.setOpacity (1.0f);
    const auto& image = layer.image.getImage();
    // Shrinks the image back to design units. The context's own scaling then cancels this, so
    // image pixels land on window pixels about one to one.
    layer.image.draw (g, juce::AffineTransform::scale ((float) getWidth() / (float) image.getWidth(),
                                                       (float) getHeight() / (float) image.getHeight()));
}

void MultibandFXEditor::Content::paint (juce::Graphics& g)
{
    if (! paintHook)
        return;

    // What the backdrop is drawn with.
    const auto& p = Pal::pal;
    // Every colour paintBackdrop comes to use has to be in this key, or changing it would leave
    // the old image on screen.
    std::vector<juce::uint32> key { p.paper.getARGB(), p.guide.getARGB(), p.teal.getARGB(), p.panel.getARGB(),
                                    p.keyInk.getARGB(), Pal::caption.getARGB(), (juce::uint32) p.light };
    for (const auto& c : Pal::accent)
        key.push_back (c.getARGB());

    drawLayer (g, backdrop, std::move (key), true, paintHook);
}

void MultibandFXEditor::Content::paintOverChildren (juce::Graphics& g)
{
    const bool light = Pal::pal.light;
    // The light flag alone selects the tile, so it is the whole key. Other palette edits reuse the
    // image.
    drawLayer (g, grain, { (juce::uint32) light }, false, [this, light] (juce::Graphics& lg) {
        lg.setFillType (juce::FillType (riso::grainTile (light), juce::AffineTransform::scale (0.5f)));
        lg.fillRect (getLocalBounds());
    });
}

//==============================================================================
MultibandFXEditor::MultibandFXEditor (MultibandFXProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      model (p),
      presets (model.parameters.apvts(), model.state),
      titleView (theme),
      signatureView (theme),
      updateLink (theme),
      presetBar (theme, presets),
      palettePanel (theme),
      tooltipWindow (this, tooltipDelayMs),
      levelKnob (knobContext, "level")
{
    titleView.text = "Kestrune";
    titleView.setTitle (titleView.text + ", switch light or dark");
    titleView.setTooltip ("click to switch light and dark");
    titleView.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    signatureView.setTitle ("vantle.music, open the palette");
    signatureView.setTooltip ("click to edit the colours");
    signatureView.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // Fills the colour tokens before the band strips are built, so anything they read while being
    // constructed already belongs to the theme.
    applyTheme();

    setLookAndFeel (&getMultibandLAF());
    tooltipWindow.setLookAndFeel (&tooltipLook);

    addAndMakeVisible (content);
    content.paintHook = [this] (juce::Graphics& g) { paintBackdrop (g); };

    // Set before the strips are made, since they receive this same context.
    knobContext.refresh = [this] { refreshKnobs(); };
    const char* bandNames[] = { "lows", "mids", "highs" };
    for (int b = 0; b < 3; ++b)
        bands[(size_t) b] = std::make_unique<BandChannel> (model.parameters, model.slotEditing, model.modulation, knobContext,
                                                           theme, b, bandNames[b]);

    // Declared after levelKnob in the class, so it is destroyed first and detaches while the
    // slider still exists.
    levelAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        model.parameters.apvts(), "volume", levelKnob.slider);
    levelKnob.format = [] (double v) { return levelText (v); };
    levelKnob.paramId = "volume";
    levelKnob.setTip ("output level. above 0 db adds warm drive");
    eqDisplay.setTooltip ("drag a band edge to move its crossover. drag the middle band to move both");
    presetBar.showResetButton ("every setting back to its default, and every effect removed");
    presetBar.onReset = [this] { resetAll(); };

    content.addAndMakeVisible (eqDisplay);
    for (auto& strip : bands)
        content.addAndMakeVisible (*strip);
    content.addAndMakeVisible (levelKnob);
    titleView.onClick = [this] { toggleLight(); };
    signatureView.onClick = [this] { togglePalette(); };
    presets.onLoaded = [this] { refreshAllBands(); };
    content.addAndMakeVisible (titleView);
    content.addAndMakeVisible (signatureView);

    // Clicks on the frame never take the keyboard focus from the host.
    setWantsKeyboardFocus (false);
    // Reaches just the children added so far, which is why the preset bar and the palette are
    // added after this loop.
    for (auto* child : content.getChildren())
        child->setWantsKeyboardFocus (false);

    // The patch strip and the palette keep their own focus rules: both take typed text.
    content.addAndMakeVisible (presetBar);
    // Added without being made visible; togglePalette() shows it.
    content.addChildComponent (palettePanel);
    palettePanel.onChange = [this] { applyTheme(); };
    palettePanel.onClose = [this] { hidePalette(); };

    // Read before the window rules: setting the limits passes through resized() at the
    // smallest size, which stores its scale for a moment.
    const float s = scaleFromStored (model.state.getUiScale());

    // Hides itself again until a newer version is known.
    content.addAndMakeVisible (updateLink);

    setResizable (true, true);
    if (auto* rules = getConstrainer())
        rules->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    // The limits are the design size at scales 0.8 and 1.8, rounded: 892 * 0.8 = 713.6 gives 714,
    // and 735 * 1.8 gives 1323.
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);

    // Passes through resized() again, which replaces the scale stored for a moment above. A stored
    // 1.1 becomes 981 / 892, about 1.0998, and that value opens at 981 again.
    setSize (roundedSize (s, designWidth), roundedSize (s, designHeight));
    vantle::ui::keepOnScreen (*this);

    // Run once by hand so that the first paint does not have to wait for a timer tick.
    refreshKnobs();
    startTimer (refreshMs);
}

MultibandFXEditor::~MultibandFXEditor()
{
    // No refresh may run once teardown begins. The looks are detached next, since a component must
    // not keep pointing at a look-and-feel that is destroyed before it.
    stopTimer();
    tooltipWindow.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

//==============================================================================
float MultibandFXEditor::scaleFromStored (const juce::var& stored)
{
    // Void means that no scale was stored, which differs from a stored value that cannot be used.
    if (stored.isVoid())
        return defaultScale;

    const float s = (float) (double) stored;
    // NaN passes a clamp; text that is no number reads as 0.
    if (std::isnan (s))
        return minScale;
    // Keeps the restored window within the resize limits: a stored 2.5 opens at 1.8.
    return juce::jlimit (minScale, maxScale, s);
}

juce::String MultibandFXEditor::levelText (double v)
{
    // Positive levels are labelled as drive: 3 reads "+3.0 drive", -6 reads "-6.0 db" and -0.03
    // reads "0.0 db".
    if (v > 0.05)
        return "+" + juce::String (v, 1) + " drive";
    // No "-0.0" for a level a hair below zero.
    const double shown = std::abs (v) < 0.05 ? 0.0 : v;
    return juce::String (shown, 1) + " db";
}

//==============================================================================
void MultibandFXEditor::paint (juce::Graphics& g)
{
    // Shows where rounding leaves the content short of the window: at 1070 x 882 the scaled design
    // is only about 881.7 pixels high.
    g.fillAll (Pal::bg);
}

void MultibandFXEditor::resized()
{
    // A host collapsing the window would make a singular transform and store a scale of 0.
    if (getWidth() < 1)
        return;

    // The content keeps its design size whatever the window's size, so the bounds below are
    // constants in design units and need no scaling of their own.
    content.setBounds (0, 0, designWidth, designHeight);
    const float s = (float) getWidth() / (float) designWidth;
    content.setTransform (juce::AffineTransform::scale (s));
    model.state.setUiScale ((double) s);
    // The tooltip window is not a child of content, so the transform does not reach it and its
    // look needs the scale separately.
    tooltipLook.scale = s;

    titleView.setBounds (kTitleBounds);
    presetBar.setBounds (680, 15, 200, 16);
    palettePanel.setBounds (12, 42, 536, 185);
    eqDisplay.setBounds (kDisplayBounds);
    levelKnob.setBounds (kLevelKnobBounds);
    // Strips are 284 wide with gaps of 8, hence the step of 292: they start at 12, 304 and 596,
    // and the last ends at 880, level with the output panel.
    for (int b = 0; b < 3; ++b)
        bands[(size_t) b]->setBounds (12 + 292 * b, 148, 284, 553);
    signatureView.setBounds (kSignatureBounds);
    updateLink.placeBeside (designWidth, 709, 14);
}

void MultibandFXEditor::timerCallback()
{
    refreshKnobs();
}

// Runs when drawLayer makes a new backdrop image, not on every repaint. Later calls paint over
// earlier ones, so the paper and its dots come first.
void MultibandFXEditor::paintBackdrop (juce::Graphics& g)
{
    const auto& pal = Pal::pal;
    const auto all = content.getLocalBounds().toFloat();

    g.setColour (pal.paper);
    g.fillRect (all);
    riso::fillDots (g, all, pal.guide, 0.0f, 0.0f);

    // The shadows belong to the backdrop, so they lie beneath the strips, which paint later as
    // children. Index b pairs each strip with its accent.
    for (size_t b = 0; b < bands.size(); ++b)
        if (bands[b] != nullptr)
            riso::panelShadow (g, bands[b]->getBounds().toFloat(), Pal::accent[b], 0.0f);

    riso::panelShadow (g, kOutputPanel, pal.teal, 0.0f);
    g.setColour (pal.panel);
    g.fillRoundedRectangle (kOutputPanel, 3.0f);

    juce::Path outline;
    // The output panel inset by half a unit, so that the one-unit stroke stays inside the panel's
    // edge.
    outline.addRoundedRectangle (820.5f, 42.5f, 59.0f, 97.0f, 3.0f);
    g.setColour (pal.keyInk);
    g.strokePath (riso::rough (outline, 0.0f, 0.0f),
                  juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setFont (mbInterFont (kCaptionFontHeight));
    g.setColour (Pal::caption);
    g.drawText ("out", kOutCaption, juce::Justification::centredLeft, true);
}

//==============================================================================
void MultibandFXEditor::applyTheme()
{
    // Has to come first: the setColour calls below copy the token values, and would otherwise copy
    // the previous theme's.
    Pal::fill (theme.palette, theme.light);

    auto& laf = getMultibandLAF();
    laf.setColour (juce::AlertWindow::backgroundColourId, Pal::panel);
    laf.setColour (juce::AlertWindow::textColourId, Pal::caption);
    laf.setColour (juce::AlertWindow::outlineColourId, Pal::ctlBorder);
    laf.setColour (juce::TextEditor::backgroundColourId, Pal::ctl);
    laf.setColour (juce::TextEditor::textColourId, Pal::ctlText);
    laf.setColour (juce::TextEditor::outlineColourId, Pal::ctlBorder);
    laf.setColour (juce::PopupMenu::backgroundColourId, Pal::ctl);
    laf.setColour (juce::PopupMenu::textColourId, Pal::ctlText);
    laf.setColour (juce::PopupMenu::highlightedBackgroundColourId, Pal::hi);
    laf.setColour (juce::PopupMenu::highlightedTextColourId, Pal::hiText);

    // Tells the child components about the new colours. The repaint then makes Content compare its
    // layer keys again.
    sendLookAndFeelChange();
    repaint();
}

void MultibandFXEditor::toggleLight()
{
    auto& settings = *theme.settings;
    // Reads the stored settings afresh before changing one, so that the save and the palette
    // lookup below work from current values.
    settings.reload();
    // Flips what this editor shows rather than the value just reloaded, so a click changes the
    // visible theme even if another instance saved a different one.
    const bool light = ! theme.light;
    settings.setValue ("light", light);
    settings.saveIfNeeded();
    theme.light = light;
    theme.palette = theme.paletteFor (light);
    // The panel's fields follow the palette of the newly chosen mode before everything is
    // repainted.
    palettePanel.fill();
    applyTheme();
}

void MultibandFXEditor::togglePalette()
{
    const bool show = ! palettePanel.isVisible();
    if (show)
    {
        // What another plug-in saved shows in the fields, the palette and the editor alike.
        palettePanel.reloadSettings();
        palettePanel.toFront (false);
    }
    // Shown after the reload, so stale fields do not appear first. Closing needs no reload.
    palettePanel.setVisible (show);
}

void MultibandFXEditor::resetAll()
{
    // As loading "init" does, so that the reset state is never offered for saving under the
    // name of the patch it replaced.
    presets.loadInit();
}

// Called after a preset has loaded, when the effect slots on screen may no longer match the
// parameters.
void MultibandFXEditor::refreshAllBands()
{
    for (auto& strip : bands)
        if (strip != nullptr)
            strip->refreshAllSlots();
}

// Hides the panel without destroying it, so togglePalette() can show the same one again.
void MultibandFXEditor::hidePalette()
{
    palettePanel.setVisible (false);
}
