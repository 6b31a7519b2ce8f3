// The LFO side of the editor, brought up to date from the processor every 33 ms: knob tints
// and modulated positions, the visible LFO box of each band and its page switch. The assign
// mode reaches knobs and boxes through its own listeners.
#include "editor/MultibandFXEditor.h"

#include "editor/band_strip/BandChannel.h"
#include "editor/lfo/KnobModulation.h"
#include "editor/lfo/LfoModule.h"

void MultibandFXEditor::refreshKnobs()
{
    // One reading of the map: a host may restore state on another thread meanwhile.
    const auto assignments = model.modulation.getAssignments();
    const auto played = model.modulation.playedRoutes (assignments);
    unsigned lfosInUse = 0;
    for (const auto& [id, lfo] : assignments)
        if (lfo >= 1 && lfo <= 6)
            lfosInUse |= 1u << lfo;

    // By index: the list is only read here, yet a knob made or dropped meanwhile must not
    // leave a dangling iterator.
    const auto& knobs = knobContext.knobs();
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto* knob = knobs[i];
        int lfo = 0;
        float pos = 0.0f;
        if (knob->paramId.isNotEmpty())
            if (const auto it = assignments.find (knob->paramId); it != assignments.end() && it->second >= 1 && it->second <= 6)
                lfo = it->second;

        if (lfo > 0)
            if (auto* param = model.parameters.getParameter (knob->paramId))
            {
                if (played.count (knob->paramId) > 0)
                    pos = lfobox::modulatedKnobPosition (*param, param->getValue(), model.modulation.lfoValue (lfo - 1),
                                                         model.modulation.lfoDepth (lfo - 1));
                else // stored but not played: the arc ends where the knob stands
                    pos = (float) knob->slider.valueToProportionOfLength (knob->slider.getValue());
            }

        knob->refreshModulation (lfo, pos);
    }

    for (int b = 0; b < 3; ++b)
    {
        auto* strip = bands[(size_t) b].get();
        if (strip == nullptr)
            continue;

        const int page = model.modulation.lfoPage (b);
        auto& shown = page == 1 ? strip->lfoB : strip->lfoA;
        if (! shown.isVisible())
        {
            // The newly shown box's switch starts from the side it leaves and slides over.
            shown.pageSwitch.pos = (float) (1 - page);
            shown.pageSwitch.repaint();
        }
        strip->lfoA.setVisible (page != 1);
        strip->lfoB.setVisible (page == 1);

        for (auto* box : { &strip->lfoA, &strip->lfoB })
            box->setLfosInUse (lfosInUse);
    }
}
