/*
 * Draws a live spectrum under three band hills and two crossover handles, and turns mouse input
 * into crossover edits or LFO assignments. A timer drives the motion: each tick takes the latest
 * spectrum, eases the displayed state toward its targets and repaints the part that moved.
 * Parameter callbacks only request a repaint, so they may come from any thread. Drawn handles can
 * follow an LFO, while dragging edits the stored values. beginGesture and endGesture bracket those
 * edits for the host, and a reset glide keeps its gesture open across ticks.
 */
#include "editor/spectrum/EqDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "editor/EditorFont.h"
#include "editor/Pal.h"
#include "ui_kit/Motion.h"
#include "ui_kit/PixelLayer.h"
#include "ui_kit/Riso.h"

namespace
{
// The constructor and destructor both walk this list, so an ID added here is registered and
// unregistered together.
const char* const kListened[] = { "xoverLM", "xoverMH", "bandLevel0", "bandLevel1", "bandLevel2" };

// log10 of 20, the frequency at the left edge; the axis covers three decades, up to 20 kHz.
constexpr float kLog20 = 1.30103f;
constexpr float kFontHeight = 8.47f;
// A press reaches further than the hover: 12 px from a handle grabs it although it was not
// highlighted.
constexpr float kPressRadius = 16.0f, kHoverRadius = 10.0f;

float clamp01 (float v) { return juce::jlimit (0.0f, 1.0f, v); }

// Steps a value toward its target by a fixed amount per tick, never past it.
float stepToward (float value, float target, float up, float down)
{
    // From 0.9 toward 1 with a step of 1/3 this returns exactly 1. Rising and falling have
    // separate steps so that a highlight can fade more slowly than it appears.
    if (target > value)
        return juce::jmin (target, value + up);
    return juce::jmax (target, value - down);
}

// A smooth rise over 80 px: 0 at 40 px left of the centre, 0.5 on it, 1 at 40 px right. At 20 px
// right t is 0.75 and the result about 0.84.
float smoothEdge (float x, float centre)
{
    const float t = juce::jlimit (0.0f, 1.0f, (x - centre + 40.0f) / 80.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The grain's fixed generator: the same noise in every display and every session.
struct GrainRandom
{
    std::uint64_t state = 17;

    float next() noexcept
    {
        // Unsigned overflow wraps by definition and is part of the generator. The lowest 16 bits
        // are dropped, as they repeat after short periods.
        state = state * 25214903917ull + 11ull;
        const auto bits = (std::uint32_t) (state >> 16);
        // The largest values would round up to 1.0 as a float; the cap keeps the result below 1.
        return juce::jmin (0.9999999f, (float) ((double) bits / 4294967296.0));
    }
};
} // namespace

//==============================================================================
EqDisplay::EqDisplay (ParameterAccess parameterAccess, ModulationView& modulationView, ScopeFeed& scope, AssignMode& mode)
    : parameters (parameterAccess),
      modulation (modulationView),
      assignMode (mode),
      gestures (parameters.gestures()),
      paramLM (parameters.getParameter (params::xoverLMRow.id)),
      paramMH (parameters.getParameter (params::xoverMHRow.id)),
      task (scope)
{
    assignMode.addListener (this);
    // Applies the mode already in force, without relying on a change callback to report it.
    assignModeChanged (assignMode.get());
    for (const auto* id : kListened)
        parameters.apvts().addParameterListener (id, this);
    task.start();
    startTimer (timerMs);
}

EqDisplay::~EqDisplay()
{
    // The sources of callbacks go first. An open gesture is then ended while the parameters are
    // still there, so the host is not left with an unfinished edit.
    assignMode.removeListener (this);
    stopTimer();
    task.stop();
    endGesture();
    for (const auto* id : kListened)
        parameters.apvts().removeParameterListener (id, this);
    // Comes after the listeners are removed, so none of them can request another update behind it.
    cancelPendingUpdate();
}

//==============================================================================
float EqDisplay::shownX (int handle) const
{
    const float eased = handle == 0 ? posLM : posMH;
    // A position is negative until the first tick has placed the handle; a paint before that uses
    // the frequency directly.
    return eased >= 0.0f ? eased : xForFrequency (handleFrequency (handle), (float) getWidth());
}

float EqDisplay::xForFrequency (float hz, float width)
{
    // A logarithmic axis: 20 Hz lies at 0, 200 Hz at a third, 2 kHz at two thirds and 20 kHz at
    // the full width. Lower values stay at the left edge; higher ones land beyond the right edge.
    return width * (std::log10 (juce::jmax (hz, 20.0f)) - kLog20) / 3.0f;
}

float EqDisplay::frequencyForX (float x, float width)
{
    // The inverse of xForFrequency: the middle gives 20 times the root of 1000, about 632 Hz. A
    // display without width gives 20 Hz instead of dividing by zero.
    return width > 0.0f ? 20.0f * std::pow (1000.0f, x / width) : 20.0f;
}

juce::String EqDisplay::readoutText (float hz)
{
    // 1234 Hz reads "1.23 khz". The limit is tested before rounding, so 999.6 still reads "1000
    // hz".
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 2) + " khz";
    return juce::String (juce::roundToInt (hz)) + " hz";
}

float EqDisplay::handleFrequency (int handle) const
{
    const int lfo = handle == 0 ? modulation.xoverLfoLM() : modulation.xoverLfoMH();
    const float live = handle == 0 ? modulation.xoverLiveLM() : modulation.xoverLiveMH();
    // The live value counts only while an LFO is attached and it is above 1; otherwise the stored
    // parameter is shown.
    if (lfo >= 1 && live > 1.0f)
        return live;
    return handle == 0 ? parameters.rawValue (params::xoverLMRow.id, params::xoverLMRow.def)
                       : parameters.rawValue (params::xoverMHRow.id, params::xoverMHRow.def);
}

//==============================================================================
void EqDisplay::parameterChanged (const juce::String&, float)
{
    // Any thread: only a request for the message thread.
    triggerAsyncUpdate();
}

void EqDisplay::handleAsyncUpdate()
{
    repaint();
}

void EqDisplay::endGesture()
{
    // Each flag is cleared before end is called, so a repeated or nested call finds nothing left
    // to end.
    if (gestureLM)
    {
        gestureLM = false;
        gestures.end (params::xoverLMRow.id);
    }
    if (gestureMH)
    {
        gestureMH = false;
        gestures.end (params::xoverMHRow.id);
    }
}

void EqDisplay::beginGesture (int handle)
{
    auto* param = handle == 0 ? paramLM : paramMH;
    auto& open = handle == 0 ? gestureLM : gestureMH;
    // A gesture that is already open is not begun twice. Without a parameter the flag stays false,
    // so endGesture has nothing to end.
    if (param == nullptr || open)
        return;
    gestures.begin (param->paramID);
    open = true;
}

void EqDisplay::setFrequency (juce::RangedAudioParameter* param, float hz)
{
    if (param != nullptr)
        gestures.setPlain (param->paramID, hz);
}

//==============================================================================
void EqDisplay::timerCallback()
{
    // Comes before the easing, so the levels move toward the spectrum taken in this tick.
    takeSpectrum();
    const float loudest = easeSpectrum();
    // Each stage runs every tick; any of them may ask for a whole repaint.
    bool changed = followCrossoverLfos();
    // The call stands to the left of ||, so it runs even when changed is already true. Swapping
    // the operands would freeze the easing whenever an earlier stage had moved.
    changed = easeHandles() || changed;
    changed = easeHighlights() || changed;
    changed = stepGlide() || changed;
    stepGrain();
    repaintWhatMoved (changed, loudest);
}

void EqDisplay::takeSpectrum()
{
    task.take (spectrum);
}

float EqDisplay::easeSpectrum()
{
    const bool reduced = vantle::ui::Motion::reduced();
    float loudest = 0.0f;
    for (size_t j = 0; j < (size_t) numBins; ++j)
    {
        const float target = spectrum.levels[j];
        // Covers 35 percent of the remaining distance per tick: from 0 toward 1 it shows 0.35,
        // then 0.5775. Reduced motion jumps straight to the target.
        display[j] = reduced ? target : display[j] + (target - display[j]) * 0.35f;
        // Counts the shown level and its target, so both a fading spectrum and one about to appear
        // keep the repaints going.
        loudest = juce::jmax (loudest, display[j], target);
    }
    return loudest;
}

void EqDisplay::assignModeChanged (int lfo)
{
    assignSeen = lfo;
    // From 1 upward the mode names the LFO being assigned; presses then toggle assignments instead
    // of dragging.
    setMouseCursor (assignSeen >= 1 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

bool EqDisplay::followCrossoverLfos()
{
    // A host restore may attach or detach a crossover's LFO: the handle's colour follows.
    if (modulation.xoverLfoLM() == lfoSeenLM && modulation.xoverLfoMH() == lfoSeenMH)
        return false;
    // Remembered so that one change asks for one whole repaint, not one per tick.
    lfoSeenLM = modulation.xoverLfoLM();
    lfoSeenMH = modulation.xoverLfoMH();
    return true;
}

bool EqDisplay::easeHandles()
{
    const bool reduced = vantle::ui::Motion::reduced();
    const float w = (float) getWidth();
    const float xLM = xForFrequency (handleFrequency (0), w);
    const float xMH = xForFrequency (handleFrequency (1), w);
    const float oldLM = posLM, oldMH = posMH;
    // A negative position means not placed yet, so the handle appears at its target instead of
    // sliding in. Later it closes 55 percent of the gap per tick: from 100 toward 200 it reaches
    // 155, then 179.75.
    posLM = reduced || posLM < 0.0f ? xLM : posLM + (xLM - posLM) * 0.55f;
    posMH = reduced || posMH < 0.0f ? xMH : posMH + (xMH - posMH) * 0.55f;
    // The easing ends in ever smaller steps. Ignoring moves of 0.01 px or less ends the whole
    // repaints once the handles look still.
    return std::abs (posLM - oldLM) > 0.01f || std::abs (posMH - oldMH) > 0.01f;
}

bool EqDisplay::easeHighlights()
{
    // Drag mode 2 moves both crossovers, so it lights both handles.
    const float hoverLM = (dragMode == 0 || dragMode == 2 || hoverHandle == 0) ? 1.0f : 0.0f;
    const float hoverMH = (dragMode == 1 || dragMode == 2 || hoverHandle == 1) ? 1.0f : 0.0f;
    const float dragTargetLM = (dragMode == 0 || dragMode == 2) ? 1.0f : 0.0f;
    const float dragTargetMH = (dragMode == 1 || dragMode == 2) ? 1.0f : 0.0f;
    const float before[] = { hiLM, hiMH, dragLM, dragMH };
    if (vantle::ui::Motion::reduced())
    {
        hiLM = hoverLM;
        hiMH = hoverMH;
        dragLM = dragTargetLM;
        dragMH = dragTargetMH;
    }
    else
    {
        // Highlights rise and fall within three ticks; the drag colour also rises in three but
        // needs five to fade.
        constexpr float third = 1.0f / 3.0f, fade = 3.0f / 14.0f;
        hiLM = stepToward (hiLM, hoverLM, third, third);
        hiMH = stepToward (hiMH, hoverMH, third, third);
        dragLM = stepToward (dragLM, dragTargetLM, third, fade);
        dragMH = stepToward (dragMH, dragTargetMH, third, fade);
    }
    // Exact comparison works because stepToward lands on the target itself, so a finished fade
    // reports no change.
    return before[0] != hiLM || before[1] != hiMH || before[2] != dragLM || before[3] != dragMH;
}

bool EqDisplay::stepGlide()
{
    if (glideHandle < 0)
        return false;

    glideProgress += glideStep;
    const float p = clamp01 (glideProgress);
    // Cubic ease-out: halfway through the time, 1 - 0.125 = 0.875 of the distance is done.
    const float eased = 1.0f - (1.0f - p) * (1.0f - p) * (1.0f - p);
    auto* param = glideHandle == 0 ? paramLM : paramMH;
    // The last step writes glideTo itself, so no rounding from the interpolation remains in the
    // parameter.
    if (param != nullptr)
        gestures.setNormalised (param->paramID, p >= 1.0f ? glideTo : glideFrom + (glideTo - glideFrom) * eased);
    if (p >= 1.0f)
    {
        // The gesture was opened in mouseDoubleClick and spans the whole glide, which makes it one
        // edit for the host.
        glideHandle = -1;
        endGesture();
    }
    return true;
}

void EqDisplay::stepGrain()
{
    // A new grain frame every third tick.
    ++tick;
    // Cycles through frames 0 to 3. The index also advances while nothing is repainted; the next
    // paint shows whichever frame is due.
    if (tick % 3 == 0)
        grainIndex = (grainIndex + 1) % 4;
}

void EqDisplay::repaintWhatMoved (bool changed, float loudest)
{
    // A display with no spectrum to show and nothing moving looks the same as the last tick.
    const bool showsSomething = loudest > 1.0e-4f;
    if (changed)
    {
        repaint();
        // The whole repaint covers the spectrum as well, so the next partial one has to start from
        // these bounds.
        spectrumDrawn = spectrumBounds();
    }
    else if (showsSomething || drewSomething)
    {
        // Only the spectrum and its grain moved: the rows it covered and the rows it covers now.
        const auto now = spectrumBounds();
        // The union clears a peak that has dropped: if the old area began at row 40 and the new
        // one at 60, repainting from 60 would leave the old tip standing.
        repaint (now.getUnion (spectrumDrawn.isEmpty() ? now : spectrumDrawn));
        spectrumDrawn = now;
    }
    // Gives one more repaint after the levels fall below the threshold, which wipes the last
    // traces.
    drewSomething = showsSomething;
}

juce::Rectangle<int> EqDisplay::spectrumBounds() const
{
    const float w = (float) getWidth(), base = (float) getHeight() - labelStrip;
    float top = base;
    // Uses the same 2 px steps and height formula as spectrumArea. Change both together, or a
    // partial repaint may cut off a peak.
    for (float x = 0.0f; x < w; x += 2.0f)
        top = juce::jmin (top, base - 0.85f * base * display[(size_t) binAt (x, w)]);
    // The shadow lies 1.1 below and 1.6 right of the area; antialiasing reaches one pixel out.
    const int y = juce::jmax (0, (int) std::floor (top) - 2);
    return { 0, y, getWidth(), juce::jmin (getHeight(), (int) std::ceil (base) + 3) - y };
}

int EqDisplay::binAt (float x, float width) const
{
    const float f = frequencyForX (x, width);
    // Bins are rate / fftSize apart. At a low sample rate the right end of the axis can lie past
    // the last bin, which the limit then repeats. The rate is a divisor, so it must not be 0 even
    // before the first spectrum arrives.
    return juce::jlimit (0, numBins - 1, (int) (f * (float) SpectrumTask::fftSize / spectrum.rate));
}

//==============================================================================
void EqDisplay::resized()
{
    // The grain has twice the display's resolution and is drawn at half scale. The minimum of 8
    // keeps the images valid for an empty display.
    const int w2 = juce::jmax (8, 2 * getWidth());
    const int h2 = juce::jmax (8, 2 * getHeight());
    // The four frames are made together at one size, so the first speaks for all. Without this
    // check each layout pass would redo the noise for every pixel.
    if (grain.frames[0].isValid() && grain.frames[0].getWidth() == w2 && grain.frames[0].getHeight() == h2)
        return;

    GrainRandom random;
    // One coarse cell is 22 px, with two spare cells for the right and lower neighbours. A width
    // of 220 gives 12 columns, and its last pixel, 219, reads columns 9 and 10.
    const int cols = w2 / 22 + 2, rows = h2 / 22 + 2;
    std::vector<float> coarse ((size_t) (cols * rows));

    for (auto& frame : grain.frames)
    {
        // The generator runs on from frame to frame, so the frames differ although the sequence is
        // fixed. Changing the order or number of draws changes the picture.
        for (auto& c : coarse)
            c = random.next();

        juce::Image image (juce::Image::ARGB, w2, h2, false);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int i = 0; i < h2; ++i)
        {
            const float gy = (float) i / 22.0f;
            const int r0 = (int) gy;
            const float fy = gy - (float) r0;
            auto* line = pixels.getLinePointer (i);
            for (int j = 0; j < w2; ++j)
            {
                const float gx = (float) j / 22.0f;
                const int c0 = (int) gx;
                const float fx = gx - (float) c0;
                const float* top = coarse.data() + (size_t) (r0 * cols + c0);
                const float* bottom = top + cols;
                // Blends the four surrounding coarse values by distance, first across, then down,
                // so the coarse noise shows no cell edges.
                const float n = (top[0] + (top[1] - top[0]) * fx) * (1.0f - fy) + (bottom[0] + (bottom[1] - bottom[0]) * fx) * fy;
                const float r = random.next();
                // Mixes fine and coarse noise, then subtracts and stretches to raise the contrast.
                // With both at 0.5, (0.39 + 0.21 - 0.36) * 2.6 = 0.624 gives level 159; with both
                // at 0 the pixel is clear.
                const float a = juce::jlimit (0.0f, 1.0f, (0.78f * r + 0.42f * n - 0.36f) * 2.6f);
                const auto level = (juce::uint8) juce::roundToInt (a * 255.0f);
                // Four equal channels make premultiplied white at that alpha. inkedGrain later
                // uses the alpha alone.
                reinterpret_cast<juce::PixelARGB*> (line + j * pixels.pixelStride)->setARGB (level, level, level, level);
            }
        }
        frame = image;
    }
}

//==============================================================================
void EqDisplay::paint (juce::Graphics& g)
{
    // The panel, its outline and the frequency labels lie under everything that moves and
    // overlap none of it: one picture, copied while the spectrum moves over it. At whole pixel
    // scales the rough outline comes from kept images already, and filling the panel costs
    // less than copying it.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    vantle::ui::LayerKey key;
    // Any further colour that paintPanel or paintLabels uses must join this key, or a palette
    // change would leave the old picture in place.
    key.add (Pal::pal.panel).add (Pal::pal.keyInk).add (Pal::value);
    // At a whole scale the layer is not tried at all. If it cannot paint, the result is false as
    // well, and the panel and labels are drawn directly below.
    const bool underKept = scale != std::round (scale) && panelLayer.paint (g, getLocalBounds(), key, [this] (juce::Graphics& lg) {
        paintPanel (lg);
        paintLabels (lg);
    });
    if (! underKept)
        paintPanel (g);
    const float xLM = shownX (0);
    const float xMH = shownX (1);
    paintSpectrum (g, spectrumArea());
    paintBands (g, xLM, xMH);
    paintHandles (g, xLM, xMH);
    if (! underKept)
        paintLabels (g);
}

void EqDisplay::paintPanel (juce::Graphics& g) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto& pal = Pal::pal;
    g.setColour (pal.panel);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
    juce::Path outline;
    // Inset by half the line width so that the 1 px outline stays inside the bounds; jmax avoids a
    // negative size on a tiny display.
    outline.addRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 3.0f);
    vantle::ui::riso::strokeRough (g, outline, 1.0f, pal.keyInk);
}

juce::Path EqDisplay::spectrumArea() const
{
    const float w = (float) getWidth(), base = (float) getHeight() - labelStrip;
    // Level 1 reaches 85 percent of the height above the label strip: with a base of 100 it lies
    // at y = 15.
    const auto yAt = [&] (float x) { return base - 0.85f * base * display[(size_t) binAt (x, w)]; };
    juce::Path area;
    area.startNewSubPath (0.0f, yAt (0.0f));
    for (float x = 2.0f; x < w; x += 2.0f)
        area.lineTo (x, yAt (x));
    area.lineTo (w, base);
    area.lineTo (0.0f, base);
    area.closeSubPath();
    return area;
}

void EqDisplay::paintSpectrum (juce::Graphics& g, const juce::Path& area)
{
    // Shadow, fill and grain inside the panel's border.
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto& pal = Pal::pal;
    // Undoes both clips on every return, so the bands and handles drawn next are not cut to the
    // spectrum.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (juce::Rectangle<float> (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f)).toNearestInt());
    const auto shadowAlpha = (juce::uint8) juce::jmin (255, juce::roundToInt ((float) pal.shadow.getAlpha() * 0.85f));
    g.setColour (pal.shadow.withAlpha (shadowAlpha));
    // Drawn before the clip narrows to the area, which would cut off the offset edge that makes it
    // a shadow.
    g.fillPath (area, juce::AffineTransform::translation (1.6f, 1.1f));
    // The fill and the grain over it share the area's edges: the area becomes the clip once,
    // and both fill all of it.
    g.reduceClipRegion (area);
    g.setColour (Pal::viz);
    g.fillRect (getLocalBounds());
    // The teal through the grain frame's alpha, drawn at half its resolution; kept resampled
    // to the display's pixels, one picture per frame.
    const int frame = juce::jlimit (0, 3, grainIndex);
    const auto ink = pal.teal.withAlpha ((juce::uint8) 0xf2);
    const auto& inkedFrame = inkedGrain (frame, ink);
    // There is no grain until resized has made some; the plain fill then stands alone.
    if (! inkedFrame.isValid())
        return;
    const auto texture = [this, &inkedFrame] (juce::Graphics& tg) {
        tg.setFillType (juce::FillType (inkedFrame, juce::AffineTransform::scale (0.5f)));
        tg.fillRect (getLocalBounds());
    };
    vantle::ui::LayerKey key;
    // The noise is the same for a given size, so ink and size are enough to tell one frame's
    // pictures apart. Each frame has its own layer, so its index is not needed.
    key.add (ink).add (inkedFrame.getWidth()).add (inkedFrame.getHeight());
    if (! grainLayers[(size_t) frame].paint (g, getLocalBounds(), key, texture))
        texture (g);
}

void EqDisplay::paintBands (juce::Graphics& g, float xLM, float xMH)
{
    float level[3];
    // A stored level of 10 gives 1, the full hill. Above 11 it stays at 1.1, which keeps the hill
    // within 0.85 * 1.1 = 0.935 of the height.
    for (int b = 0; b < 3; ++b)
        level[b] = juce::jlimit (0.0f, 1.1f, parameters.rawValue ("bandLevel" + juce::String (b), 10.0f) * 0.1f);

    // The hovered band last and highlighted, so it lies on top.
    for (int b = 0; b < 3; ++b)
        if (b != hoverBand)
            drawBand (g, b, xLM, xMH, false, level[b]);
    if (hoverBand >= 0 && hoverBand <= 2)
        drawBand (g, hoverBand, xLM, xMH, true, level[hoverBand]);
}

void EqDisplay::paintHandles (juce::Graphics& g, float xLM, float xMH)
{
    const float w = (float) getWidth(), base = (float) getHeight() - labelStrip;
    const auto assignments = modulation.getAssignments();
    const auto font = mbInterFont (kFontHeight);
    const auto drawHandle = [&] (float x, float hover, float drag, float hz, const char* id) {
        const auto found = assignments.find (id);
        // 0 stands for no LFO; LFO numbers start at 1, one above their accent index.
        const int k = found != assignments.end() ? found->second : 0;
        float barWidth, left;
        juce::Colour colour;
        if (k >= 1 && k <= (int) Pal::accent.size())
        {
            colour = Pal::accent[(size_t) (k - 1)];
            barWidth = 2.0f + 0.5f * hover;
            // The left edge moves by half of the added width, so the bar stays centred: at full
            // hover it is 2.5 wide and starts 1.25 left of x.
            left = x - 1.0f - 0.25f * hover;
        }
        else
        {
            // The drag colour is blended last, so at full drag it replaces the hover colour. A
            // handle with an LFO keeps that LFO's colour and only widens.
            colour = Pal::border.withAlpha ((juce::uint8) 0x40).interpolatedWith (Pal::title, hover).interpolatedWith (Pal::active, drag);
            barWidth = 1.0f + 0.5f * hover;
            left = x - barWidth / 2.0f;
        }
        g.setColour (colour);
        g.fillRect (juce::Rectangle<float> (left, 1.0f, barWidth, base - 1.0f));

        if (hover > 0.01f)
        {
            g.setFont (font);
            g.setColour (Pal::title.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (hover * 255.0f))));
            // The text needs 4 + 50 px to the right of the handle. Closer than that to the edge it
            // moves to the left side.
            const bool flip = x > w - 54.0f;
            const juce::Rectangle<float> box (flip ? x - 54.0f : x + 4.0f, 3.0f, 50.0f, 10.0f);
            g.drawText (readoutText (hz), box, flip ? juce::Justification::centredRight : juce::Justification::centredLeft, false);
        }
    };
    drawHandle (xLM, hiLM, dragLM, handleFrequency (0), "xoverLM");
    drawHandle (xMH, hiMH, dragMH, handleFrequency (1), "xoverMH");
}

void EqDisplay::paintLabels (juce::Graphics& g) const
{
    struct Mark { float hz; const char* text; };
    static constexpr Mark marks[] = { { 20.0f, "20" },    { 80.0f, "80" },    { 200.0f, "200" },
                                      { 400.0f, "400" },  { 1000.0f, "1k" },  { 3000.0f, "3k" },
                                      { 6000.0f, "6k" },  { 10000.0f, "10k" }, { 20000.0f, "20k" } };
    const int labelY = getHeight() - 12;
    // Below the spectrum's rows: a tick that repaints only those has nothing to write.
    if (! g.clipRegionIntersects ({ 0, labelY, getWidth(), 10 }))
        return;
    g.setFont (mbInterFont (kFontHeight));
    g.setColour (Pal::value);
    for (const auto& mark : marks)
    {
        // The two end labels are aligned to the borders, since centring them on their frequencies
        // would push half of each outside.
        if (mark.hz <= 20.0f)
            g.drawText (mark.text, 6, labelY, 30, 10, juce::Justification::centredLeft, true);
        else if (mark.hz >= 20000.0f)
            g.drawText (mark.text, getWidth() - 36, labelY, 30, 10, juce::Justification::centredRight, true);
        else
            g.drawText (mark.text, (int) xForFrequency (mark.hz, (float) getWidth()) - 15, labelY, 30, 10, juce::Justification::centred, true);
    }
}

const juce::Image& EqDisplay::inkedGrain (int index, juce::Colour ink)
{
    const auto& frame = grain.frames[(size_t) index];
    auto& image = inked[(size_t) index];
    if (ink.getARGB() != inkedColour)
    {
        // A new ink makes all tinted frames outdated, not just the one asked for.
        for (auto& i : inked)
            i = {};
        inkedColour = ink.getARGB();
    }
    // Passes on the invalid frame, which paintSpectrum checks for before drawing.
    if (! frame.isValid())
        return frame;
    // Image equality compares the shared pixel storage, not the pixels, so new frames from resized
    // are noticed. Holding the source in inkedFrom also keeps its storage from being reused for
    // another image.
    if (image.isValid() && inkedFrom[(size_t) index] == frame)
        return image;

    image = juce::Image (juce::Image::ARGB, frame.getWidth(), frame.getHeight(), false);
    const juce::Image::BitmapData src (frame, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (image, juce::Image::BitmapData::writeOnly);
    juce::PixelARGB inkPixel (ink.getPixelARGB());   // premultiplied
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
        {
            auto p = inkPixel;
            // Scaling a premultiplied colour by an alpha leaves it premultiplied, so it can be
            // stored in the ARGB image as it is.
            p.multiplyAlpha (reinterpret_cast<const juce::PixelARGB*> (src.getPixelPointer (x, y))->getAlpha());
            *reinterpret_cast<juce::PixelARGB*> (dst.getPixelPointer (x, y)) = p;
        }
    inkedFrom[(size_t) index] = frame;
    return image;
}

void EqDisplay::drawBand (juce::Graphics& g, int band, float xLM, float xMH, bool highlight, float level)
{
    const int width = getWidth();
    const float base = (float) getHeight() - labelStrip;
    const float c = juce::jlimit (0.0f, 1.1f, level);
    const auto& accent = Pal::accent;
    const auto bandIndex = (size_t) juce::jlimit (0, 2, band);
    // Assign mode shows the LFO's colour on the band under the pointer.
    const auto colour = ! highlight ? accent[bandIndex].withAlpha ((juce::uint8) 0x99)
                      : assignSeen >= 1 && assignSeen <= (int) accent.size() ? accent[(size_t) (assignSeen - 1)]
                                                                             : accent[bandIndex];

    // The hills change only with the handles, the levels and the hover: their outlines are kept,
    // stroked as Graphics::strokePath would at the context's pixel scale.
    auto& cached = bandStrokes[bandIndex];
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The colour is not part of the key: it is applied when the kept outline is filled, so a new
    // LFO colour needs no new curve.
    const BandStroke::Key key { xLM, xMH, c, scale, width, highlight };
    if (! (cached.key == key))
    {
        juce::Path curve;
        // The low hill falls at the lower crossover, the high one rises at the upper, and the
        // middle takes the smaller of both edges. With equal levels and the handles well apart,
        // neighbours cross at half height on the handle.
        for (int px = 0; px <= width; ++px)
        {
            const float x = (float) px;
            float shape;
            if (band == 0)
                shape = 1.0f - smoothEdge (x, xLM);
            else if (band == 1)
                shape = juce::jmin (1.0f - smoothEdge (x, xMH), smoothEdge (x, xLM));
            else
                shape = smoothEdge (x, xMH);
            const float y = base - 0.85f * base * c * shape;
            if (px == 0)
                curve.startNewSubPath (x, y);
            else
                curve.lineTo (x, y);
        }

        cached.key = key;
        // Emptied first, because only a highlighted hill gets a fill; the others are drawn as
        // lines.
        cached.fill.clear();
        if (highlight)
        {
            cached.fill = curve;
            cached.fill.lineTo ((float) width, base);
            cached.fill.lineTo (0.0f, base);
            cached.fill.closeSubPath();
        }
        juce::PathStrokeType (highlight ? 1.5f : 1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createStrokedPath (cached.stroke, curve, {}, scale);
    }

    if (highlight)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x29));
        g.fillPath (cached.fill);
    }
    g.setColour (colour);
    g.fillPath (cached.stroke);
}

//==============================================================================
void EqDisplay::mouseMove (const juce::MouseEvent& e)
{
    const float w = (float) getWidth(), x = e.position.x;
    const float xLM = xForFrequency (handleFrequency (0), w);
    const float xMH = xForFrequency (handleFrequency (1), w);
    // The lower handle wins where both are within reach. Distances are measured to the live
    // positions, so the hover follows a handle moved by an LFO.
    hoverHandle = std::abs (x - xLM) < kHoverRadius ? 0 : std::abs (x - xMH) < kHoverRadius ? 1 : -1;
    hoverBand = x < xLM ? 0 : x > xMH ? 2 : 1;
    repaint();
}

void EqDisplay::mouseExit (const juce::MouseEvent&)
{
    hoverHandle = -1;
    hoverBand = -1;
    repaint();
}

void EqDisplay::mouseDown (const juce::MouseEvent& e)
{
    // A press stops a running glide at the value it has reached and closes its gesture before a
    // new one can begin.
    dragMode = -1;
    glideHandle = -1;
    endGesture();

    const float x = e.position.x;
    if (assignSeen >= 1)
    {
        const int lfo = assignSeen;
        // A local copy taken before any toggle, so the first toggle below cannot influence the
        // decision about the second crossover.
        const auto assignments = modulation.getAssignments();
        const auto carries = [&] (const char* id) {
            const auto found = assignments.find (id);
            return found != assignments.end() && found->second == lfo;
        };

        if (x < shownX (0))
            modulation.toggleAssignment ("xoverLM", lfo);
        else if (x > shownX (1))
            modulation.toggleAssignment ("xoverMH", lfo);
        else if (carries ("xoverLM") && carries ("xoverMH"))
        {
            modulation.toggleAssignment ("xoverLM", lfo);
            modulation.toggleAssignment ("xoverMH", lfo);
        }
        else
        {
            // Between the handles a press works on the pair. If just one carries the LFO, only the
            // other is toggled, so both end up assigned; the next press removes both.
            if (! carries ("xoverLM"))
                modulation.toggleAssignment ("xoverLM", lfo);
            if (! carries ("xoverMH"))
                modulation.toggleAssignment ("xoverMH", lfo);
        }
        repaint();
        // dragMode is still -1 here, so moving the mouse after this press edits nothing.
        return;
    }

    const float w = (float) getWidth();
    // The press is compared with the stored values, because those are what a drag changes. While
    // an LFO moves a handle, its drawn position can lie elsewhere.
    const float rawLM = parameters.rawValue (params::xoverLMRow.id, params::xoverLMRow.def);
    const float rawMH = parameters.rawValue (params::xoverMHRow.id, params::xoverMHRow.def);
    const float xLM = xForFrequency (rawLM, w), xMH = xForFrequency (rawMH, w);

    // Closeness comes first, with the lower handle winning a tie. Farther away the region decides:
    // left of both moves the lower, between them moves both, right of both moves the upper.
    if (std::abs (x - xLM) < kPressRadius)
        dragMode = 0;
    else if (std::abs (x - xMH) < kPressRadius)
        dragMode = 1;
    else if (x < xLM)
        dragMode = 0;
    else if (x <= xMH)
    {
        dragMode = 2;
        // The start values are kept so that each drag event is worked out from the press, and
        // rounding does not add up over many events.
        dragStartX = x;
        dragStartLM = rawLM;
        dragStartMH = rawMH;
    }
    else
        dragMode = 1;

    if (dragMode == 0 || dragMode == 2)
        beginGesture (0);
    if (dragMode == 1 || dragMode == 2)
        beginGesture (1);
}

void EqDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode < 0)
        return;

    const float w = (float) getWidth(), x = e.position.x;
    // The clamp keeps a pointer dragged past either side at 20 Hz or 20 kHz.
    const float f = w > 0.0f ? 20.0f * std::pow (1000.0f, clamp01 (x / w)) : 20.0f;

    if (dragMode == 0)
    {
        const float rawMH = parameters.rawValue (params::xoverMHRow.id, params::xoverMHRow.def);
        // The other crossover is not pushed along; the lower one stops minGap Hz below it.
        setFrequency (paramLM, f < lowest ? lowest : juce::jmin (f, rawMH - minGap));
    }
    else if (dragMode == 1)
    {
        const float rawLM = parameters.rawValue (params::xoverLMRow.id, params::xoverLMRow.def);
        setFrequency (paramMH, f < rawLM + minGap ? rawLM + minGap : juce::jmin (f, highest));
    }
    else
    {
        const float dx = x - dragStartX;
        // Both crossovers shift by the same number of pixels, which multiplies both frequencies by
        // the same ratio: a third of the width turns 200 and 2000 Hz into 2 and 20 kHz before the
        // limits apply.
        const auto moved = [&] (float hz) {
            return w > 0.0f ? frequencyForX (clamp01 ((xForFrequency (hz, w) + dx) / w) * w, w) : hz;
        };
        const float lm1 = moved (dragStartLM), mh1 = moved (dragStartMH);
        // The clamping at the edges can bring the two closer than minGap. The lower crossover
        // gives way first; where it already sits at lowest, the next line raises the upper one
        // instead.
        const float lm = lm1 < lowest ? lowest : juce::jmin (lm1, mh1 - minGap);
        const float mh = lm + minGap <= mh1 ? juce::jmin (mh1, highest) : lm + minGap;
        setFrequency (paramLM, lm);
        setFrequency (paramMH, mh);
    }
}

void EqDisplay::mouseUp (const juce::MouseEvent&)
{
    dragMode = -1;
    // A running glide still needs the open gesture; stepGlide ends it on the last step.
    if (glideHandle < 0)
        endGesture();
}

void EqDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    // In assign mode the presses have already toggled assignments, so a double click resets
    // nothing.
    if (assignSeen >= 1)
        return;

    const float x = e.position.x;
    const int handle = std::abs (x - shownX (0)) < kPressRadius ? 0 : std::abs (x - shownX (1)) < kPressRadius ? 1 : -1;
    if (handle < 0)
        return;

    // Closes whatever a press may have left open, so that the reset gets a gesture of its own.
    endGesture();
    auto* param = handle == 0 ? paramLM : paramMH;
    if (param == nullptr)
        return;

    // Resets to the default unless that would come closer than minGap to the other crossover,
    // which stays where it is.
    const float hz = handle == 0 ? juce::jmin (param->convertFrom0to1 (param->getDefaultValue()),
                                               parameters.rawValue (params::xoverMHRow.id, params::xoverMHRow.def) - minGap)
                                 : juce::jmax (param->convertFrom0to1 (param->getDefaultValue()),
                                               parameters.rawValue (params::xoverLMRow.id, params::xoverLMRow.def) + minGap);
    const float target = param->convertTo0to1 (hz);

    beginGesture (handle);
    if (vantle::ui::Motion::reduced())
    {
        // Without motion the reset is one write with its gesture opened and closed around it.
        gestures.setNormalised (param->paramID, target);
        endGesture();
        return;
    }

    // Setting the handle hands the reset to stepGlide, which takes the first step on the next
    // tick.
    glideHandle = handle;
    glideProgress = 0.0f;
    // getValue is normalised like glideTo, so the glide interpolates in the parameter's 0..1
    // range, not in Hz.
    glideFrom = param->getValue();
    glideTo = target;
}
