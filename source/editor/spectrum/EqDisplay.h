#pragma once

#include <array>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ParameterTable.h"
#include "ProcessorSlices.h"
#include "editor/ParameterAccess.h"
#include "editor/lfo/AssignMode.h"
#include "editor/spectrum/SpectrumTask.h"
#include "ui_kit/Grain.h"
#include "ui_kit/PixelLayer.h"

// The strip at the top of the editor: the live spectrum of the left output, the three bands as
// hills that follow their levels, and the two crossover handles, dragged, reset by a double-click
// glide and attached to LFOs in the editor's assign mode. Message thread, except
// parameterChanged; the spectrum is analysed by its own task and only drawn here.
class EqDisplay : public juce::Component,
                  public juce::SettableTooltipClient,
                  public juce::AudioProcessorValueTreeState::Listener,
                  public juce::AsyncUpdater,
                  public juce::Timer,
                  private AssignMode::Listener
{
public:
    EqDisplay (ParameterAccess parameters, ModulationView& modulation, ScopeFeed& scope, AssignMode& assignMode);
    ~EqDisplay() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    // Ends whichever crossover gestures are open.
    void endGesture();
    void drawBand (juce::Graphics& g, int band, float xLM, float xMH, bool highlight, float level);

    // The logarithmic axis, 20 Hz to 20 kHz across a width.
    static float xForFrequency (float hz, float width);
    static float frequencyForX (float x, float width);
    // The handle readout: "500 hz", "1.20 khz".
    static juce::String readoutText (float hz);
    // Where a handle's crossover is now: the live frequency while an LFO moves it, else the
    // parameter's value.
    float handleFrequency (int handle) const;
    // Where a handle is drawn: its eased position, or before the first tick its crossover's.
    float shownX (int handle) const;

    static constexpr int timerMs = 30;
    static constexpr int numBins = SpectrumTask::numBins;
    static constexpr float glideStep = 30.0f / 260.0f;
    static constexpr float minGap = params::xoverMinGapHz;
    static constexpr float lowest = 30.0f, highest = params::xoverMHRow.max;
    static constexpr float labelStrip = 14.0f;

private:
    friend struct EqDisplayProbe;

    // The tick, in its stages.
    void takeSpectrum();
    float easeSpectrum();
    bool followCrossoverLfos();
    bool easeHandles();
    bool easeHighlights();
    bool stepGlide();
    void stepGrain();
    void repaintWhatMoved (bool changed, float loudest);

    // The paint, in its layers.
    void paintPanel (juce::Graphics& g) const;
    juce::Path spectrumArea() const;
    void paintSpectrum (juce::Graphics& g, const juce::Path& area);
    void paintBands (juce::Graphics& g, float xLM, float xMH);
    void paintHandles (juce::Graphics& g, float xLM, float xMH);
    void paintLabels (juce::Graphics& g) const;
    // The rows the spectrum's area covers now, its shadow included.
    juce::Rectangle<int> spectrumBounds() const;
    // The FFT bin drawn at x across a width.
    int binAt (float x, float width) const;

    void setFrequency (juce::RangedAudioParameter* param, float hz);
    void beginGesture (int handle);
    const juce::Image& inkedGrain (int index, juce::Colour ink);

    void assignModeChanged (int lfo) override;

    ParameterAccess parameters;
    ModulationView& modulation;
    AssignMode& assignMode;
    const ParameterGestures gestures;
    juce::RangedAudioParameter* const paramLM;
    juce::RangedAudioParameter* const paramMH;
    int hoverBand = -1;
    int dragMode = -1;
    float dragStartX = 0.0f;
    float dragStartLM = params::xoverLMRow.def, dragStartMH = params::xoverMHRow.def;
    // The analysis runs on its own thread; the display keeps what it last took and what it draws.
    SpectrumTask task;
    SpectrumTask::Spectrum spectrum;
    std::array<float, numBins> display {};
    vantle::ui::Grain grain;
    int grainIndex = 0;
    int tick = 0;
    int hoverHandle = -1;
    float hiLM = 0.0f, hiMH = 0.0f;
    float dragLM = 0.0f, dragMH = 0.0f;
    float posLM = -1.0f, posMH = -1.0f;
    int glideHandle = -1;
    float glideProgress = 0.0f;
    float glideFrom = 0.0f, glideTo = 0.0f;
    bool gestureLM = false, gestureMH = false;
    int assignSeen = 0;
    // What the last tick drew, so that a still display with nothing to show repaints nothing.
    bool drewSomething = true;
    int lfoSeenLM = 0, lfoSeenMH = 0;
    // The spectrum's rows as last asked to be drawn: a tick where only the spectrum moved
    // repaints those and the new ones, not the whole display.
    juce::Rectangle<int> spectrumDrawn;
    // The grain frames in the teal ink they are printed in, made when a frame or the ink is new:
    // a textured fill of the spectrum's area instead of a clip to the whole frame on every paint.
    std::array<juce::Image, 4> inked;
    // Each hill's stroke (and, highlighted, its fill) as last drawn, with what it was made from.
    struct BandStroke
    {
        struct Key
        {
            float xLM = -1.0f, xMH = -1.0f, level = -1.0f, scale = 0.0f;
            int width = -1;
            bool highlight = false;
            bool operator== (const Key&) const = default;
        };
        Key key;
        juce::Path stroke, fill;
    };
    std::array<BandStroke, 3> bandStrokes;
    std::array<juce::Image, 4> inkedFrom;
    juce::uint32 inkedColour = 0;
    // What the display's pixels hold of the panel under the spectrum, and of each grain frame
    // resampled to them.
    vantle::ui::PixelLayer panelLayer;
    std::array<vantle::ui::PixelLayer, 4> grainLayers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqDisplay)
};
