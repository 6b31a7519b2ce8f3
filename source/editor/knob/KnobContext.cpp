/*
 * Passes assign clicks to the modulation, then refreshes the editor.
 */
#include "editor/knob/KnobContext.h"

void KnobContext::toggleAssignment (const juce::String& paramId)
{
    if (! assignMode.isOn())
        return;
    modulation.toggleAssignment (paramId, assignMode.get());
    refreshNow();
}
