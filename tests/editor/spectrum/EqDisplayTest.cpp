#include "editor/EditorFixture.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>

#include "editor/Pal.h"
#include "editor/spectrum/EqDisplay.h"
#include "editor/spectrum/SpectrumProbes.h"
#include "processor/ProcessorTestSeam.h"

using namespace editor_test;

namespace
{
// The display's axis: 20 Hz at the left edge, three decades across its width.
float axisX (float hz, float width = 800.0f)
{
    return width * (std::log10 (hz) - std::log10 (20.0f)) / 3.0f;
}

juce::MouseEvent at (juce::Component& c, float x, float y = 40.0f, int clicks = 1)
{
    return mouseEvent (c, { x, y }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), clicks);
}

// A horizontal press, drag and release in display coordinates.
void dragAcross (EqDisplay& d, float from, float to)
{
    d.mouseDown (at (d, from));
    constexpr int steps = 6;
    for (int i = 1; i <= steps; ++i)
        d.mouseDrag (at (d, from + (to - from) * (float) i / steps));
    d.mouseUp (at (d, to));
}
} // namespace

// The editor's display at its design width of 800, its timer and its task stopped: ticks come from
// the test.
class EqDisplayTest : public EditorFixture
{
protected:
    EqDisplay& display()
    {
        auto& ed = openEditor();
        ed.setSize (892, 735);
        EqDisplayProbe::hold (ed.eqDisplay);
        EXPECT_EQ (ed.eqDisplay.getWidth(), 800);
        EXPECT_EQ (ed.eqDisplay.getHeight(), 98);
        return ed.eqDisplay;
    }

    void setHz (const juce::String& id, float hz)
    {
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 (hz));
    }

    float hz (const juce::String& id) { return processor->parameters().getRawParameterValue (id)->load(); }

    // Writes samples into the processor's ring as its block loop does.
    void writeRing (const float* samples, int n)
    {
        const auto w = processor->scopeFeed().written();
        for (int i = 0; i < n; ++i)
            ProcessorTestSeam::scopeRing (*processor)[(w + (std::uint32_t) i) & 4095u] = samples[i];
        ProcessorTestSeam::scopeWritten (*processor).store (w + (std::uint32_t) n);
    }
};

TEST_F (EqDisplayTest, FullScaleSineSettlesAtItsBinThenDecays)
{
    auto& d = display();
    constexpr double rate = 48000.0;
    constexpr int bin = 100;
    ProcessorTestSeam::scopeRate (*processor).store ((float) rate);

    // A sine exactly on bin 100 of a 2048-point transform, 30 ms of it per tick.
    const double hz = bin * rate / 2048.0;
    std::vector<float> tickSamples (1440);
    long long t = 0;
    for (int tick = 0; tick < 120; ++tick)
    {
        for (auto& s : tickSamples)
            s = (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) t++ / rate);
        writeRing (tickSamples.data(), (int) tickSamples.size());
        EqDisplayProbe::tick (d);
    }

    // The window sums to 2048, so a unit sine's bin holds half of that: 1024, 6.02 dB below the
    // 0 dB magnitude of 2048, on a scale from -80 dB (0) to 0 dB (1).
    const float expected = (float) ((20.0 * std::log10 (1024.0 / 2048.0) + 80.0) / 80.0);
    EXPECT_NEAR (EqDisplayProbe::level (d, bin), expected, 0.003f);
    for (int far : { bin - 40, bin - 20, bin + 20, bin + 40, 600 })
        EXPECT_LT (EqDisplayProbe::level (d, far), 0.1f) << "bin " << far;
    EXPECT_EQ (EqDisplayProbe::rate (d), 48000.0f);
    writePng (snapshot (d, 2.0f), artefactsFolder().getChildFile ("eq-display sine@2x.png"));

    const auto readBefore = SpectrumTaskProbe::readCount (EqDisplayProbe::task (d));
    float level = EqDisplayProbe::level (d, bin);
    for (int tick = 0; tick < 5; ++tick)
    {
        EqDisplayProbe::tick (d);
        EXPECT_NEAR (EqDisplayProbe::level (d, bin), level * 0.9f, 1.0e-6f);
        level = EqDisplayProbe::level (d, bin);
    }
    EXPECT_EQ (SpectrumTaskProbe::readCount (EqDisplayProbe::task (d)), readBefore);
}

TEST_F (EqDisplayTest, Drags)
{
    struct Row
    {
        const char* what;
        float pressHz;   // where the press lands, on the axis
        float dragPx;    // the pointer's horizontal travel
        float lm, mh;
        bool gestureLM, gestureMH;
    };
    const float lm0 = axisX (500.0f), mh0 = axisX (3000.0f);
    const float up = std::pow (1000.0f, 50.0f / 800.0f);   // 50 px along three decades of 800 px
    const float down = std::pow (1000.0f, -100.0f / 800.0f);
    const Row rows[] = {
        { "low/mid handle to 1 kHz", 510.0f, axisX (1000.0f) - axisX (510.0f), 1000.0f, 3000.0f, true, false },
        { "low/mid handle past the mid/high one", 510.0f, axisX (6000.0f) - axisX (510.0f), 2950.0f, 3000.0f, true, false },
        { "low/mid handle to the left edge", 490.0f, -axisX (490.0f), 80.0f, 3000.0f, true, false },
        { "mid/high handle to the right edge", 2950.0f, 800.0f - axisX (2950.0f), 500.0f, 18000.0f, false, true },
        { "mid/high handle back past the low/mid one", 3100.0f, axisX (200.0f) - axisX (3100.0f), 500.0f, 550.0f, false, true },
        { "middle band right", 1200.0f, 50.0f, 500.0f * up, 3000.0f * up, true, true },
        { "middle band left", 1200.0f, -100.0f, 500.0f * down, 3000.0f * down, true, true },
        { "middle band far left", 1200.0f, -700.0f, 80.0f, 500.0f, true, true },
        { "low band far from the handle", 100.0f, axisX (250.0f) - axisX (100.0f), 250.0f, 3000.0f, true, false },
        { "high band far from the handle", 12000.0f, axisX (9000.0f) - axisX (12000.0f), 500.0f, 9000.0f, false, true },
    };
    ASSERT_GT (mh0 - lm0, 2.0f * 16.0f);

    auto& d = display();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        setHz ("xoverLM", 500.0f);
        setHz ("xoverMH", 3000.0f);
        ParameterRecorder lm (param ("xoverLM")), mh (param ("xoverMH"));

        const float from = axisX (row.pressHz);
        dragAcross (d, from, from + row.dragPx);

        EXPECT_NEAR (hz ("xoverLM"), row.lm, 0.01f * row.lm);
        EXPECT_NEAR (hz ("xoverMH"), row.mh, 0.01f * row.mh);
        EXPECT_EQ (lm.begins.load(), row.gestureLM ? 1 : 0);
        EXPECT_EQ (mh.begins.load(), row.gestureMH ? 1 : 0);
        EXPECT_TRUE (lm.balanced());
        EXPECT_TRUE (mh.balanced());
        EXPECT_EQ (EqDisplayProbe::dragMode (d), -1);
    }
}

TEST_F (EqDisplayTest, DoubleClickGlidesAHandleToItsDefault)
{
    struct Row
    {
        const char* what;
        int handle;
        float lm, mh;   // before the double-click
        float target;
    };
    const Row rows[] = {
        { "low/mid home", 0, 1500.0f, 6000.0f, 500.0f },
        { "mid/high home", 1, 300.0f, 9000.0f, 3000.0f },
        { "low/mid held 50 hz below a close mid/high", 0, 300.0f, 520.0f, 470.0f },
        { "mid/high held 50 hz above a close low/mid", 1, 3500.0f, 5000.0f, 3550.0f },
    };

    auto& d = display();
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        setHz ("xoverLM", row.lm);
        setHz ("xoverMH", row.mh);
        for (int i = 0; i < 20; ++i)
            EqDisplayProbe::tick (d);   // handles eased onto their crossovers

        const char* id = row.handle == 0 ? "xoverLM" : "xoverMH";
        auto& p = param (id);
        ParameterRecorder rec (p);
        const float x = row.handle == 0 ? axisX (row.lm) : axisX (row.mh);
        Mouse::doubleClick (d, {}, { x, 40.0f });
        // The presses open and close their own drags; the glide's gesture stays open.
        EXPECT_EQ (rec.begins.load() - rec.ends.load(), 1);
        const int beginsBefore = rec.begins.load();

        // 260 ms at 30 ms a tick: the ninth tick arrives.
        for (int tick = 1; tick <= 8; ++tick)
            EqDisplayProbe::tick (d);
        EXPECT_NE (hz (id), row.target);
        EXPECT_FALSE (rec.balanced());
        EqDisplayProbe::tick (d);
        EXPECT_NEAR (hz (id), row.target, 0.002f);   // the parameter's own step
        EXPECT_TRUE (rec.balanced());
        EXPECT_EQ (rec.begins.load(), beginsBefore);
        EXPECT_EQ (EqDisplayProbe::glideHandle (d), -1);
    }
}

// A display that has not ticked yet knows where its handles are all the same.
TEST_F (EqDisplayTest, DoubleClickBeforeTheFirstTickFindsTheHandle)
{
    auto& d = display();
    setHz ("xoverLM", 1500.0f);
    EqDisplayProbe::unplaceHandles (d);   // as before the first tick
    d.mouseDoubleClick (at (d, axisX (1500.0f), 40.0f, 2));
    EXPECT_EQ (EqDisplayProbe::glideHandle (d), 0);
    for (int i = 0; i < 20; ++i)
        EqDisplayProbe::tick (d);
    EXPECT_NEAR (hz ("xoverLM"), 500.0f, 0.002f);
}

TEST_F (EqDisplayTest, DoubleClickAwayFromTheHandlesDoesNothing)
{
    auto& d = display();
    setHz ("xoverLM", 400.0f);
    for (int i = 0; i < 20; ++i)
        EqDisplayProbe::tick (d);
    ParameterRecorder lm (param ("xoverLM")), mh (param ("xoverMH"));
    d.mouseDoubleClick (at (d, axisX (1200.0f), 40.0f, 2));
    EqDisplayProbe::tick (d);
    EXPECT_EQ (EqDisplayProbe::glideHandle (d), -1);
    EXPECT_EQ (lm.values.load() + mh.values.load(), 0);
    EXPECT_EQ (lm.begins.load() + mh.begins.load(), 0);
}

TEST_F (EqDisplayTest, APressStopsTheGlideAndEndsItsGesture)
{
    auto& d = display();
    setHz ("xoverLM", 1500.0f);
    for (int i = 0; i < 20; ++i)
        EqDisplayProbe::tick (d);   // the handle eased onto its crossover
    ParameterRecorder lm (param ("xoverLM"));
    d.mouseDoubleClick (at (d, axisX (1500.0f), 40.0f, 2));
    EqDisplayProbe::tick (d);
    EqDisplayProbe::tick (d);
    EXPECT_EQ (lm.begins.load(), 1);
    EXPECT_EQ (lm.ends.load(), 0);

    // A press in the high band takes the mid/high crossover and lets the glide go.
    d.mouseDown (at (d, axisX (10000.0f)));
    EXPECT_TRUE (lm.balanced());
    const float stopped = hz ("xoverLM");
    for (int i = 0; i < 10; ++i)
        EqDisplayProbe::tick (d);
    d.mouseUp (at (d, axisX (10000.0f)));
    EXPECT_EQ (hz ("xoverLM"), stopped);
    EXPECT_GT (stopped, 500.0f);
    EXPECT_TRUE (lm.balanced());
}

TEST_F (EqDisplayTest, ReducedMotionSetsTheDefaultAtOnceInOneGesture)
{
    vantle::ui::ScopedReducedMotion reduce (true);
    auto& d = display();
    setHz ("xoverMH", 8000.0f);
    EqDisplayProbe::tick (d);
    EXPECT_NEAR (EqDisplayProbe::posMH (d), axisX (8000.0f), 0.01f);   // jumps, no easing

    ParameterRecorder mh (param ("xoverMH"));
    d.mouseDoubleClick (at (d, axisX (8000.0f), 40.0f, 2));
    EXPECT_NEAR (hz ("xoverMH"), 3000.0f, 0.01f);
    EXPECT_EQ (mh.begins.load(), 1);
    EXPECT_EQ (mh.ends.load(), 1);
    EXPECT_EQ (EqDisplayProbe::glideHandle (d), -1);
}

TEST_F (EqDisplayTest, AssignModeClicksToggleTheCrossoversByRegion)
{
    auto& d = display();
    editor->assignMode.set (2);
    EqDisplayProbe::tick (d);
    EXPECT_TRUE (d.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    struct Step { const char* what; float hz; bool lm, mh; };
    const Step steps[] = {
        { "low band", 200.0f, true, false },
        { "low band again", 200.0f, false, false },
        { "middle band", 1200.0f, true, true },
        { "middle band again", 1200.0f, false, false },
        { "high band", 8000.0f, false, true },
        { "middle band with the mid/high attached", 1200.0f, true, true },
    };
    ParameterRecorder lmRec (param ("xoverLM")), mhRec (param ("xoverMH"));
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        const float x = axisX (step.hz);
        d.mouseDown (at (d, x));
        d.mouseDrag (at (d, x + 60.0f));
        d.mouseUp (at (d, x + 60.0f));
        const auto map = processor->modulation().getAssignments();
        EXPECT_EQ (map.count ("xoverLM") > 0 && map.at ("xoverLM") == 2, step.lm);
        EXPECT_EQ (map.count ("xoverMH") > 0 && map.at ("xoverMH") == 2, step.mh);
    }
    // No drag followed any click.
    EXPECT_FLOAT_EQ (hz ("xoverLM"), 500.0f);
    EXPECT_FLOAT_EQ (hz ("xoverMH"), 3000.0f);
    EXPECT_EQ (lmRec.begins.load() + mhRec.begins.load(), 0);

    editor->assignMode.set (0);
    EqDisplayProbe::tick (d);
    EXPECT_TRUE (d.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST_F (EqDisplayTest, ReadoutTexts)
{
    struct Row { float hz; const char* text; };
    const Row rows[] = {
        { 80.0f, "80 hz" }, { 500.0f, "500 hz" }, { 999.4f, "999 hz" }, { 1000.0f, "1.00 khz" },
        { 1200.0f, "1.20 khz" }, { 4000.0f, "4.00 khz" }, { 18000.0f, "18.00 khz" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (EqDisplay::readoutText (row.hz), row.text) << row.hz;
}

TEST_F (EqDisplayTest, ReadoutSidesAndModulatedHandles)
{
    vantle::ui::ScopedReducedMotion reduce (true);
    auto& d = display();
    // Small text is mostly antialiased edge: anything near the ink counts.
    const auto titleInk = [&] (juce::Rectangle<int> r) { return countNear (snapshot (d), r, Pal::title, 90); };

    // Hovered handles show their readout: to the right of the handle, or to its left near the edge.
    setHz ("xoverMH", 18000.0f);
    const int xLM = juce::roundToInt (axisX (500.0f)), xMH = juce::roundToInt (axisX (18000.0f));
    ASSERT_GT (xMH, 800 - 54);
    d.mouseMove (at (d, (float) xLM));
    EqDisplayProbe::tick (d);
    EXPECT_GT (titleInk ({ xLM + 4, 3, 50, 10 }), 8);
    EXPECT_EQ (titleInk ({ xLM - 54, 3, 50, 10 }), 0);

    d.mouseMove (at (d, (float) xMH));
    EqDisplayProbe::tick (d);
    EXPECT_GT (titleInk ({ xMH - 54, 3, 50, 10 }), 8);
    EXPECT_EQ (titleInk ({ xLM + 4, 3, 50, 10 }), 0);
    d.mouseExit (at (d, 0.0f));
    setHz ("xoverMH", 3000.0f);

    // LFO 1 moves the low/mid crossover: its handle sits at the live frequency in the LFO's colour.
    processor->modulation().toggleAssignment ("xoverLM", 1);
    ASSERT_EQ (processor->modulation().xoverLfoLM(), 1);
    ProcessorTestSeam::xoverLiveLM (*processor).store (1000.0f);
    EqDisplayProbe::tick (d);
    EXPECT_NEAR (EqDisplayProbe::posLM (d), axisX (1000.0f), 0.01f);
    const int live = juce::roundToInt (axisX (1000.0f)), raw = juce::roundToInt (axisX (500.0f));
    const auto image = snapshot (d);
    EXPECT_GT (countNear (image, { live - 1, 20, 3, 50 }, Pal::accent[0], 16), 40);
    EXPECT_LT (countNear (image, { raw - 1, 20, 3, 50 }, Pal::accent[0], 16), 5);

    // A live value not above 1 Hz is no frequency yet: the parameter's value is drawn.
    ProcessorTestSeam::xoverLiveLM (*processor).store (0.5f);
    EqDisplayProbe::tick (d);
    EXPECT_NEAR (EqDisplayProbe::posLM (d), axisX (500.0f), 0.01f);
}

TEST_F (EqDisplayTest, GrainFrames)
{
    auto& d = display();
    for (const auto& frame : EqDisplayProbe::grainFrames (d))
    {
        ASSERT_TRUE (frame.isValid());
        EXPECT_EQ (frame.getWidth(), 1600);
        EXPECT_EQ (frame.getHeight(), 196);
    }

    // The first pixel of the first frame from the fixed generator: state 17, x 25214903917 + 11,
    // 32 bits above the lowest 16; a coarse grid of 1600 / 22 + 2 by 196 / 22 + 2 draws first.
    std::uint64_t state = 17;
    const auto draw = [&] {
        state = state * 25214903917ull + 11ull;
        return std::min (0.9999999, (double) (std::uint32_t) (state >> 16) / 4294967296.0);
    };
    const int gridCells = (1600 / 22 + 2) * (196 / 22 + 2);
    const double corner = draw();
    for (int i = 1; i < gridCells; ++i)
        draw();
    const double a = juce::jlimit (0.0, 1.0, (0.78 * draw() + 0.42 * corner - 0.36) * 2.6);
    const auto first = EqDisplayProbe::grainFrames (d)[0].getPixelAt (0, 0);
    EXPECT_NEAR (first.getAlpha(), a * 255.0, 1.5);
    if (first.getAlpha() > 0)
    {
        EXPECT_EQ (first.getRed(), 255);   // white, whatever its opacity
    }

    // Identical in a second display; the four frames differ from each other.
    AssignMode otherMode;
    EqDisplay other { ParameterAccess (processor->parameters()), processor->modulation(), processor->scopeFeed(), otherMode };
    EqDisplayProbe::hold (other);
    other.setSize (800, 98);
    for (size_t k = 0; k < 4; ++k)
    {
        const juce::Image::BitmapData x (EqDisplayProbe::grainFrames (d)[k], juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData y (EqDisplayProbe::grainFrames (other)[k], juce::Image::BitmapData::readOnly);
        bool same = true, differsFromNext = false;
        const juce::Image::BitmapData z (EqDisplayProbe::grainFrames (d)[(k + 1) % 4], juce::Image::BitmapData::readOnly);
        for (int row = 0; row < 196; ++row)
        {
            same = same && std::memcmp (x.getLinePointer (row), y.getLinePointer (row), (size_t) (1600 * x.pixelStride)) == 0;
            differsFromNext = differsFromNext || std::memcmp (x.getLinePointer (row), z.getLinePointer (row), (size_t) (1600 * x.pixelStride)) != 0;
        }
        EXPECT_TRUE (same) << "frame " << k;
        EXPECT_TRUE (differsFromNext) << "frame " << k;
    }

    // A repaint or a layout at the same size keeps the frames; a new size makes new ones.
    const auto kept = EqDisplayProbe::grainFrames (d);
    (void) snapshot (d);
    d.setBounds (d.getBounds());
    d.resized();
    for (size_t k = 0; k < 4; ++k)
        EXPECT_TRUE (EqDisplayProbe::grainFrames (d)[k] == kept[k]) << "frame " << k;
    d.setSize (400, 98);
    EXPECT_EQ (EqDisplayProbe::grainFrames (d)[0].getWidth(), 800);
    EXPECT_FALSE (EqDisplayProbe::grainFrames (d)[0] == kept[0]);
}

TEST_F (EqDisplayTest, ParameterChangesFromAnotherThreadOnlyAskForARepaint)
{
    auto& d = display();
    std::thread automation ([&] {
        for (int i = 0; i < 200; ++i)
            setHz ("bandLevel1", (float) (i % 11));
    });
    automation.join();
    EXPECT_TRUE (d.isUpdatePending());
    EXPECT_TRUE (pumpUntil ([&] { return ! d.isUpdatePending(); }));
}
