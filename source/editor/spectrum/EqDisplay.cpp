#include "editor/spectrum/EqDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "editor/EditorFont.h"
#include "editor/MultibandFXEditor.h"
#include "editor/Pal.h"
#include "ui_kit/Motion.h"
#include "ui_kit/Riso.h"

namespace
{
const char* const kListened[] = { "xoverLM", "xoverMH", "bandLevel0", "bandLevel1", "bandLevel2" };

constexpr float kLog20 = 1.30103f;
constexpr float kFontHeight = 8.47f;
constexpr float kPressRadius = 16.0f, kHoverRadius = 10.0f;

float clamp01 (float v) { return juce::jlimit (0.0f, 1.0f, v); }

// Steps a value toward its target by a fixed amount per tick, never past it.
float stepToward (float value, float target, float up, float down)
{
    if (target > value)
        return juce::jmin (target, value + up);
    return juce::jmax (target, value - down);
}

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
        state = state * 25214903917ull + 11ull;
        const auto bits = (std::uint32_t) (state >> 16);
        return juce::jmin (0.9999999f, (float) ((double) bits / 4294967296.0));
    }
};
} // namespace

//==============================================================================
EqDisplay::EqDisplay (EditorModel m)
    : model (m),
      paramLM (model.getParameter ("xoverLM")),
      paramMH (model.getParameter ("xoverMH"))
{
    for (const auto* id : kListened)
        model.apvts().addParameterListener (id, this);
    startTimer (timerMs);
}

EqDisplay::~EqDisplay()
{
    stopTimer();
    endGesture();
    for (const auto* id : kListened)
        model.apvts().removeParameterListener (id, this);
    cancelPendingUpdate();
}

//==============================================================================
float EqDisplay::shownX (int handle) const
{
    const float eased = handle == 0 ? posLM : posMH;
    return eased >= 0.0f ? eased : xForFrequency (handleFrequency (handle), (float) getWidth());
}

float EqDisplay::xForFrequency (float hz, float width)
{
    return width * (std::log10 (juce::jmax (hz, 20.0f)) - kLog20) / 3.0f;
}

float EqDisplay::frequencyForX (float x, float width)
{
    return width > 0.0f ? 20.0f * std::pow (1000.0f, x / width) : 20.0f;
}

juce::String EqDisplay::readoutText (float hz)
{
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 2) + " khz";
    return juce::String (juce::roundToInt (hz)) + " hz";
}

float EqDisplay::handleFrequency (int handle) const
{
    const int lfo = handle == 0 ? model.xoverLfoLM() : model.xoverLfoMH();
    const float live = handle == 0 ? model.xoverLiveLM() : model.xoverLiveMH();
    if (lfo >= 1 && live > 1.0f)
        return live;
    return handle == 0 ? model.rawValue (params::xoverLMRow.id, params::xoverLMRow.def) : model.rawValue (params::xoverMHRow.id, params::xoverMHRow.def);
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
    if (gestureLM)
    {
        gestureLM = false;
        if (paramLM != nullptr)
            paramLM->endChangeGesture();
    }
    if (gestureMH)
    {
        gestureMH = false;
        if (paramMH != nullptr)
            paramMH->endChangeGesture();
    }
}

void EqDisplay::beginGesture (int handle)
{
    auto* param = handle == 0 ? paramLM : paramMH;
    auto& open = handle == 0 ? gestureLM : gestureMH;
    if (param == nullptr || open)
        return;
    param->beginChangeGesture();
    open = true;
}

void EqDisplay::setFrequency (juce::RangedAudioParameter* param, float hz)
{
    if (param != nullptr)
        param->setValueNotifyingHost (param->convertTo0to1 (hz));
}

//==============================================================================
void EqDisplay::analyseFrame()
{
    std::copy (std::begin (fifo), std::end (fifo), fftData);
    std::fill (fftData + fftSize, fftData + 2 * fftSize, 0.0f);
    window.multiplyWithWindowingTable (fftData, (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (fftData, true);

    for (int j = 0; j < numBins; ++j)
    {
        const float m = fftData[j];
        // 0 dB is a magnitude of the FFT size; the scale spans 80 dB below it.
        float level = m > 0.0f ? (20.0f * std::log10 (m / (float) fftSize) + 80.0f) / 80.0f : 0.0f;
        level = std::isfinite (level) ? clamp01 (level) : 0.0f;
        spectrum[j] = 0.15f * level + 0.85f * spectrum[j];
    }
    triggerAsyncUpdate();
}

void EqDisplay::timerCallback()
{
    static float scratch[2 * fftSize];

    // 1. The ring: the counts wrap at 2^32, so only their difference means anything.
    const std::uint32_t written = model.scopeWritten();
    std::uint32_t& read = model.scopeRead();
    const std::uint32_t fresh = written - read;
    constexpr auto ringSize = (std::uint32_t) EditorModel::scopeRingSize;

    if (fresh == 0)
    {
        for (auto& s : spectrum)
            s = s * decay < 1.0e-6f ? 0.0f : s * decay;
    }
    else
    {
        const std::uint32_t n = juce::jmin (fresh, ringSize);
        const std::uint32_t start = fresh <= ringSize ? read : written - ringSize;
        const float* ring = model.scopeRing();
        for (std::uint32_t i = 0; i < n; ++i)
            scratch[i] = ring[(start + i) & (ringSize - 1)];
        read = start + n;

        const float ringRate = model.scopeRate();
        if (std::isfinite (ringRate) && ringRate > 0.0f)
            rate = ringRate;

        for (std::uint32_t i = 0; i < n; ++i)
        {
            fifo[fifoIndex] = scratch[i];
            fifoIndex = (fifoIndex + 1) & (fftSize - 1);
            if (fifoIndex == 0)
                analyseFrame();
        }
    }

    // 2. Easing.
    const bool reduced = vantle::ui::Motion::reduced();
    float loudest = 0.0f;
    for (int j = 0; j < numBins; ++j)
    {
        display[j] = reduced ? spectrum[j] : display[j] + (spectrum[j] - display[j]) * 0.35f;
        loudest = juce::jmax (loudest, display[j], spectrum[j]);
    }

    // 3. Handle targets.
    const float w = (float) getWidth();
    const float xLM = xForFrequency (handleFrequency (0), w);
    const float xMH = xForFrequency (handleFrequency (1), w);

    // 4. The assign cursor.
    bool changed = false;
    if (auto* editor = findParentComponentOfClass<MultibandFXEditor>())
    {
        if (editor->assignLfo != assignSeen)
        {
            assignSeen = editor->assignLfo;
            setMouseCursor (assignSeen >= 1 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
            changed = true;
        }
    }

    // A host restore may attach or detach a crossover's LFO: the handle's colour follows.
    if (model.xoverLfoLM() != lfoSeenLM || model.xoverLfoMH() != lfoSeenMH)
    {
        lfoSeenLM = model.xoverLfoLM();
        lfoSeenMH = model.xoverLfoMH();
        changed = true;
    }

    // 5. Handle positions.
    const float oldLM = posLM, oldMH = posMH;
    posLM = reduced || posLM < 0.0f ? xLM : posLM + (xLM - posLM) * 0.55f;
    posMH = reduced || posMH < 0.0f ? xMH : posMH + (xMH - posMH) * 0.55f;
    changed = changed || std::abs (posLM - oldLM) > 0.01f || std::abs (posMH - oldMH) > 0.01f;

    // 6. Highlights.
    const float hoverLM = (dragMode == 0 || dragMode == 2 || hoverHandle == 0) ? 1.0f : 0.0f;
    const float hoverMH = (dragMode == 1 || dragMode == 2 || hoverHandle == 1) ? 1.0f : 0.0f;
    const float dragTargetLM = (dragMode == 0 || dragMode == 2) ? 1.0f : 0.0f;
    const float dragTargetMH = (dragMode == 1 || dragMode == 2) ? 1.0f : 0.0f;
    const float before[] = { hiLM, hiMH, dragLM, dragMH };
    if (reduced)
    {
        hiLM = hoverLM;
        hiMH = hoverMH;
        dragLM = dragTargetLM;
        dragMH = dragTargetMH;
    }
    else
    {
        constexpr float third = 1.0f / 3.0f, fade = 3.0f / 14.0f;
        hiLM = stepToward (hiLM, hoverLM, third, third);
        hiMH = stepToward (hiMH, hoverMH, third, third);
        dragLM = stepToward (dragLM, dragTargetLM, third, fade);
        dragMH = stepToward (dragMH, dragTargetMH, third, fade);
    }
    changed = changed || before[0] != hiLM || before[1] != hiMH || before[2] != dragLM || before[3] != dragMH;

    // 7. The reset glide.
    if (glideHandle >= 0)
    {
        glideProgress += glideStep;
        const float p = clamp01 (glideProgress);
        const float eased = 1.0f - (1.0f - p) * (1.0f - p) * (1.0f - p);
        auto* param = glideHandle == 0 ? paramLM : paramMH;
        if (param != nullptr)
            param->setValueNotifyingHost (p >= 1.0f ? glideTo : glideFrom + (glideTo - glideFrom) * eased);
        if (p >= 1.0f)
        {
            glideHandle = -1;
            endGesture();
        }
        changed = true;
    }

    // 8. Grain animation.
    ++tick;
    if (tick % 3 == 0)
        grainIndex = (grainIndex + 1) % 4;

    // 9. A display with no spectrum to show and nothing moving looks the same as the last tick.
    const bool showsSomething = loudest > 1.0e-4f;
    if (showsSomething || drewSomething || changed)
        repaint();
    drewSomething = showsSomething;
}

//==============================================================================
void EqDisplay::resized()
{
    const int w2 = juce::jmax (8, 2 * getWidth());
    const int h2 = juce::jmax (8, 2 * getHeight());
    if (grain.frames[0].isValid() && grain.frames[0].getWidth() == w2 && grain.frames[0].getHeight() == h2)
        return;

    GrainRandom random;
    const int cols = w2 / 22 + 2, rows = h2 / 22 + 2;
    std::vector<float> coarse ((size_t) (cols * rows));

    for (auto& frame : grain.frames)
    {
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
                const float n = (top[0] + (top[1] - top[0]) * fx) * (1.0f - fy) + (bottom[0] + (bottom[1] - bottom[0]) * fx) * fy;
                const float r = random.next();
                const float a = juce::jlimit (0.0f, 1.0f, (0.78f * r + 0.42f * n - 0.36f) * 2.6f);
                const auto level = (juce::uint8) juce::roundToInt (a * 255.0f);
                reinterpret_cast<juce::PixelARGB*> (line + j * pixels.pixelStride)->setARGB (level, level, level, level);
            }
        }
        frame = image;
    }
}

//==============================================================================
void EqDisplay::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float base = h - labelStrip;
    const auto& pal = Pal::pal;
    const auto assignments = model.getAssignments();

    // 1. Panel.
    g.setColour (pal.panel);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
    juce::Path outline;
    outline.addRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 3.0f);
    vantle::ui::riso::strokeRough (g, outline, 1.0f, pal.keyInk);

    // 2. Handle x, 3. band level factors.
    const float xLM = shownX (0);
    const float xMH = shownX (1);
    float level[3];
    for (int b = 0; b < 3; ++b)
        level[b] = juce::jlimit (0.0f, 1.1f, model.rawValue ("bandLevel" + juce::String (b), 10.0f) * 0.1f);

    // 4. Spectrum area.
    const auto yAt = [&] (float x) {
        const float f = frequencyForX (x, w);
        const int bin = juce::jlimit (0, numBins - 1, (int) (f * (float) fftSize / rate));
        return base - 0.85f * base * display[bin];
    };
    juce::Path area;
    area.startNewSubPath (0.0f, yAt (0.0f));
    for (float x = 2.0f; x < w; x += 2.0f)
        area.lineTo (x, yAt (x));
    area.lineTo (w, base);
    area.lineTo (0.0f, base);
    area.closeSubPath();

    // 5. Shadow, fill and grain inside the panel's border.
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (juce::Rectangle<float> (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f)).toNearestInt());
        const auto shadowAlpha = (juce::uint8) juce::jmin (255, juce::roundToInt ((float) pal.shadow.getAlpha() * 0.85f));
        g.setColour (pal.shadow.withAlpha (shadowAlpha));
        g.fillPath (area, juce::AffineTransform::translation (1.6f, 1.1f));
        g.setColour (Pal::viz);
        g.fillPath (area);
        // The teal through the grain frame's alpha, drawn at half its resolution.
        const auto& inkedFrame = inkedGrain (juce::jlimit (0, 3, grainIndex), pal.teal.withAlpha ((juce::uint8) 0xf2));
        if (inkedFrame.isValid())
        {
            g.setFillType (juce::FillType (inkedFrame, juce::AffineTransform::scale (0.5f)));
            g.fillPath (area);
        }
    }

    // 6. Bands, the hovered one last and highlighted.
    for (int b = 0; b < 3; ++b)
        if (b != hoverBand)
            drawBand (g, b, xLM, xMH, false, level[b]);
    if (hoverBand >= 0 && hoverBand <= 2)
        drawBand (g, hoverBand, xLM, xMH, true, level[hoverBand]);

    // 7. Handles.
    const auto font = mbInterFont (kFontHeight);
    const auto drawHandle = [&] (float x, float hover, float drag, float hz, const char* id) {
        const auto found = assignments.find (id);
        const int k = found != assignments.end() ? found->second : 0;
        float barWidth, left;
        juce::Colour colour;
        if (k >= 1 && k <= (int) Pal::accent.size())
        {
            colour = Pal::accent[(size_t) (k - 1)];
            barWidth = 2.0f + 0.5f * hover;
            left = x - 1.0f - 0.25f * hover;
        }
        else
        {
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
            const bool flip = x > w - 54.0f;
            const juce::Rectangle<float> box (flip ? x - 54.0f : x + 4.0f, 3.0f, 50.0f, 10.0f);
            g.drawText (readoutText (hz), box, flip ? juce::Justification::centredRight : juce::Justification::centredLeft, false);
        }
    };
    drawHandle (xLM, hiLM, dragLM, handleFrequency (0), "xoverLM");
    drawHandle (xMH, hiMH, dragMH, handleFrequency (1), "xoverMH");

    // 8. Frequency labels.
    struct Mark { float hz; const char* text; };
    static constexpr Mark marks[] = { { 20.0f, "20" },    { 80.0f, "80" },    { 200.0f, "200" },
                                      { 400.0f, "400" },  { 1000.0f, "1k" },  { 3000.0f, "3k" },
                                      { 6000.0f, "6k" },  { 10000.0f, "10k" }, { 20000.0f, "20k" } };
    g.setFont (font);
    g.setColour (Pal::value);
    const int labelY = getHeight() - 12;
    for (const auto& mark : marks)
    {
        if (mark.hz <= 20.0f)
            g.drawText (mark.text, 6, labelY, 30, 10, juce::Justification::centredLeft, true);
        else if (mark.hz >= 20000.0f)
            g.drawText (mark.text, getWidth() - 36, labelY, 30, 10, juce::Justification::centredRight, true);
        else
            g.drawText (mark.text, (int) xForFrequency (mark.hz, w) - 15, labelY, 30, 10, juce::Justification::centred, true);
    }
}

const juce::Image& EqDisplay::inkedGrain (int index, juce::Colour ink)
{
    const auto& frame = grain.frames[(size_t) index];
    auto& image = inked[(size_t) index];
    if (ink.getARGB() != inkedColour)
    {
        for (auto& i : inked)
            i = {};
        inkedColour = ink.getARGB();
    }
    if (! frame.isValid())
        return frame;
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

    juce::Path curve;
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

    const auto& accent = Pal::accent;
    const auto bandIndex = (size_t) juce::jlimit (0, 2, band);
    if (! highlight)
    {
        g.setColour (accent[bandIndex].withAlpha ((juce::uint8) 0x99));
        g.strokePath (curve, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        return;
    }

    const auto colour = assignSeen >= 1 && assignSeen <= (int) accent.size() ? accent[(size_t) (assignSeen - 1)] : accent[bandIndex];
    juce::Path fill (curve);
    fill.lineTo ((float) width, base);
    fill.lineTo (0.0f, base);
    fill.closeSubPath();
    g.setColour (colour.withAlpha ((juce::uint8) 0x29));
    g.fillPath (fill);
    g.setColour (colour);
    g.strokePath (curve, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

//==============================================================================
void EqDisplay::mouseMove (const juce::MouseEvent& e)
{
    const float w = (float) getWidth(), x = e.position.x;
    const float xLM = xForFrequency (handleFrequency (0), w);
    const float xMH = xForFrequency (handleFrequency (1), w);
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
    dragMode = -1;
    glideHandle = -1;
    endGesture();

    const float x = e.position.x;
    if (assignSeen >= 1)
    {
        const int lfo = assignSeen;
        const auto assignments = model.getAssignments();
        const auto carries = [&] (const char* id) {
            const auto found = assignments.find (id);
            return found != assignments.end() && found->second == lfo;
        };

        if (x < shownX (0))
            model.toggleAssignment ("xoverLM", lfo);
        else if (x > shownX (1))
            model.toggleAssignment ("xoverMH", lfo);
        else if (carries ("xoverLM") && carries ("xoverMH"))
        {
            model.toggleAssignment ("xoverLM", lfo);
            model.toggleAssignment ("xoverMH", lfo);
        }
        else
        {
            if (! carries ("xoverLM"))
                model.toggleAssignment ("xoverLM", lfo);
            if (! carries ("xoverMH"))
                model.toggleAssignment ("xoverMH", lfo);
        }
        repaint();
        return;
    }

    const float w = (float) getWidth();
    const float rawLM = model.rawValue (params::xoverLMRow.id, params::xoverLMRow.def), rawMH = model.rawValue (params::xoverMHRow.id, params::xoverMHRow.def);
    const float xLM = xForFrequency (rawLM, w), xMH = xForFrequency (rawMH, w);

    if (std::abs (x - xLM) < kPressRadius)
        dragMode = 0;
    else if (std::abs (x - xMH) < kPressRadius)
        dragMode = 1;
    else if (x < xLM)
        dragMode = 0;
    else if (x <= xMH)
    {
        dragMode = 2;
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
    const float f = w > 0.0f ? 20.0f * std::pow (1000.0f, clamp01 (x / w)) : 20.0f;

    if (dragMode == 0)
    {
        const float rawMH = model.rawValue (params::xoverMHRow.id, params::xoverMHRow.def);
        setFrequency (paramLM, f < lowest ? lowest : juce::jmin (f, rawMH - minGap));
    }
    else if (dragMode == 1)
    {
        const float rawLM = model.rawValue (params::xoverLMRow.id, params::xoverLMRow.def);
        setFrequency (paramMH, f < rawLM + minGap ? rawLM + minGap : juce::jmin (f, highest));
    }
    else
    {
        const float dx = x - dragStartX;
        const auto moved = [&] (float hz) {
            return w > 0.0f ? frequencyForX (clamp01 ((xForFrequency (hz, w) + dx) / w) * w, w) : hz;
        };
        const float lm1 = moved (dragStartLM), mh1 = moved (dragStartMH);
        const float lm = lm1 < lowest ? lowest : juce::jmin (lm1, mh1 - minGap);
        const float mh = lm + minGap <= mh1 ? juce::jmin (mh1, highest) : lm + minGap;
        setFrequency (paramLM, lm);
        setFrequency (paramMH, mh);
    }
}

void EqDisplay::mouseUp (const juce::MouseEvent&)
{
    dragMode = -1;
    if (glideHandle < 0)
        endGesture();
}

void EqDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (assignSeen >= 1)
        return;

    const float x = e.position.x;
    const int handle = std::abs (x - shownX (0)) < kPressRadius ? 0 : std::abs (x - shownX (1)) < kPressRadius ? 1 : -1;
    if (handle < 0)
        return;

    endGesture();
    auto* param = handle == 0 ? paramLM : paramMH;
    if (param == nullptr)
        return;

    const float hz = handle == 0 ? juce::jmin (param->convertFrom0to1 (param->getDefaultValue()),
                                               model.rawValue (params::xoverMHRow.id, params::xoverMHRow.def) - minGap)
                                 : juce::jmax (param->convertFrom0to1 (param->getDefaultValue()),
                                               model.rawValue (params::xoverLMRow.id, params::xoverLMRow.def) + minGap);
    const float target = param->convertTo0to1 (hz);

    beginGesture (handle);
    if (vantle::ui::Motion::reduced())
    {
        param->setValueNotifyingHost (target);
        endGesture();
        return;
    }

    glideHandle = handle;
    glideProgress = 0.0f;
    glideFrom = param->getValue();
    glideTo = target;
}
