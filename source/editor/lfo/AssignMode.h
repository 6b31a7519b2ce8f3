#pragma once

#include <juce_core/juce_core.h>

// The editor's LFO assign mode: 0 off, 1..6 the LFO whose assignment clicks are active.
// One per editor, handed to what shows or changes it; listeners hear each real change at once,
// so nothing polls it. Not stored. Message thread.
class AssignMode
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void assignModeChanged (int lfo) = 0;
    };

    AssignMode() = default;

    int get() const noexcept { return lfo; }
    bool isOn() const noexcept { return lfo >= 1; }

    // Values outside 1..6 turn the mode off.
    void set (int newLfo);
    // The LFO's own assign button: on for it, or off when it already was.
    void toggle (int forLfo) { set (lfo == forLfo ? 0 : forLfo); }
    // A box whose LFO goes out of sight takes the mode with it, when the mode was its own.
    void leave (int forLfo)
    {
        if (lfo == forLfo)
            set (0);
    }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

private:
    int lfo = 0;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (AssignMode)
};
