#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ProcessorSlices.h"
#include "editor/ParameterAccess.h"
#include "editor/lfo/AssignMode.h"

class QuibKnob;

// What the knobs of one editor share, handed to each through its constructor: the parameters
// they stand for, the LFO attachments their assign clicks change, the editor's assign mode and
// the list of live knobs the editor's refresh walks. One per editor, outliving its knobs, so
// that two editors in one process never see each other's knobs. Message thread.
class KnobContext
{
public:
    KnobContext (ParameterAccess parameterAccess, ModulationView& modulationView) noexcept
        : parameters (parameterAccess), modulation (modulationView) {}
    ~KnobContext() { jassert (live.empty()); }

    // The parameter a knob stands for, or null for an empty or unknown ID.
    juce::RangedAudioParameter* parameter (const juce::String& paramId) const { return parameters.getParameter (paramId); }

    // An assign click: attaches the assign mode's LFO to the parameter, or detaches it when the
    // parameter already carries it; then the refresh runs, so tints and arcs change at once.
    // Nothing while the mode is off.
    void toggleAssignment (const juce::String& paramId);

    // Runs the editor's refresh now (what a change of assignments or pages asks for).
    void refreshNow() const
    {
        if (refresh)
            refresh();
    }

    // Every knob alive that was made with this context, in the order made.
    const std::vector<QuibKnob*>& knobs() const noexcept { return live; }

    AssignMode assignMode;
    // Set by the editor to its refresh.
    std::function<void()> refresh;

private:
    friend class QuibKnob;
    void add (QuibKnob* knob) { live.push_back (knob); }
    void remove (QuibKnob* knob) { live.erase (std::remove (live.begin(), live.end(), knob), live.end()); }

    ParameterAccess parameters;
    ModulationView& modulation;
    std::vector<QuibKnob*> live;

    JUCE_DECLARE_NON_COPYABLE (KnobContext)
};
