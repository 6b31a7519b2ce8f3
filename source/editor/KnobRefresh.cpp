#include "editor/MultibandFXEditor.h"

namespace
{
template <typename Visit>
void forEachKnob (juce::Component& parent, Visit&& visit)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* knob = dynamic_cast<QuibKnob*> (child))
            visit (*knob);
        forEachKnob (*child, visit);
    }
}
} // namespace

void MultibandFXEditor::refreshKnobs()
{
    // One copy per tick: a host may restore the state on another thread.
    const auto assignments = model.getAssignments();

    forEachKnob (content, [&] (QuibKnob& knob) {
        int lfo = 0;
        float pos = 0.0f;
        if (knob.paramId.isNotEmpty())
            if (const auto it = assignments.find (knob.paramId); it != assignments.end())
                lfo = it->second;

        if (lfo > 0)
            if (const auto* param = model.getParameter (knob.paramId))
                pos = juce::jlimit (0.0f, 1.0f, param->getValue() + model.uiLfoValue (lfo - 1) * model.uiLfoDepth (lfo - 1) * 0.5f);

        knob.refreshAssign (lfo, assignLfo > 0, pos);
    });
}
