#pragma once

#include "editor/spectrum/EqDisplay.h"
#include "editor/spectrum/SpectrumTask.h"

// The tests' (and benches') way into the display's and the task's state.
struct EqDisplayProbe
{
    // Holds the display still: no timer and no analysis thread, ticks come from the caller.
    static void hold (EqDisplay& d)
    {
        d.stopTimer();
        d.task.stop();
    }

    // One tick of a running display: its task analyses what the ring holds, then the display
    // takes the result and eases toward it.
    static void tick (EqDisplay& d)
    {
        d.task.analyse();
        d.timerCallback();
    }

    static SpectrumTask& task (EqDisplay& d) { return d.task; }
    static float level (const EqDisplay& d, int bin) { return d.spectrum.levels[(size_t) bin]; }
    static float shown (const EqDisplay& d, int bin) { return d.display[(size_t) bin]; }
    static float rate (const EqDisplay& d) { return d.spectrum.rate; }
    static int dragMode (const EqDisplay& d) { return d.dragMode; }
    static int glideHandle (const EqDisplay& d) { return d.glideHandle; }
    static float posLM (const EqDisplay& d) { return d.posLM; }
    static float posMH (const EqDisplay& d) { return d.posMH; }
    static void unplaceHandles (EqDisplay& d) { d.posLM = d.posMH = -1.0f; }
    static const std::array<juce::Image, 4>& grainFrames (const EqDisplay& d) { return d.grain.frames; }
    static juce::Rectangle<int> spectrumBounds (const EqDisplay& d) { return d.spectrumBounds(); }
};

struct SpectrumTaskProbe
{
    static int fifoIndex (const SpectrumTask& t) { return t.fifoIndex; }
    static float fifo (const SpectrumTask& t, size_t i) { return t.fifo[i]; }
    static void setLevel (SpectrumTask& t, size_t bin, float v) { t.current.levels[bin] = v; }
    static std::uint32_t& readCount (SpectrumTask& t) { return t.readCount; }
};
