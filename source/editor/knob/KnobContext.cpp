#include "editor/knob/KnobContext.h"

void KnobContext::toggleAssignment (const juce::String& paramId)
{
    if (! assignMode.isOn())
        return;
    model.toggleAssignment (paramId, assignMode.get());
    refreshNow();
}
