/*
 * Sorts the rows of each effect description into a panel layout at compile time, and supplies the
 * texts for choice boxes and switches. The layouts sit in one table indexed by effect type, and
 * lookups hand out references or pointers to static data, which callers may keep.
 */
#include "PanelTable.h"

#include "dsp/EffectCatalogue.h"

namespace slots
{
namespace
{
constexpr PanelSpec panelOf (const fx::EffectDescription& d)
{
    PanelSpec p;
    p.choice = d.choice;
    p.modeSwitch = d.modeSwitch;
    p.toggleText = d.toggleText;
    p.load = d.load;

    for (const auto& row : d.rows)
    {
        switch (row.control)
        {
            case fx::Control::knob:
                // Placed by the row's knob number, not by its order. A number outside 0..3 stops
                // the build, since the table is a constant expression.
                p.knobs[(size_t) row.knob] = { row.label, row.prefix, row.format, row.perVoice, row.altLabel };
                break;
            case fx::Control::choice:       p.choicePrefix = row.prefix; break;
            case fx::Control::modeSwitch:   p.modeSwitchPrefix = row.prefix; break;
            case fx::Control::manualSwitch: p.manualSwitchPrefix = row.prefix; break;
            case fx::Control::toggle:       p.togglePrefix = row.prefix; break;
            case fx::Control::none:         break;
        }
    }
    return p;
}

constexpr std::array<PanelSpec, numFxTypes> panels = [] {
    std::array<PanelSpec, numFxTypes> p {};
    // Entry 0 stays an empty spec. A type without a description would be a null dereference at
    // compile time, so it cannot build.
    for (int t = 1; t < numFxTypes; ++t)
        p[(size_t) t] = panelOf (*fx::describe (t));
    return p;
}();
} // namespace

const PanelSpec& panelSpec (int type) noexcept
{
    static const PanelSpec none {};
    return fx::isEffectType (type) ? panels[(size_t) type] : none;
}

const char* reverbKnob2Name (int mode) noexcept
{
    const auto& k = panels[fxReverb].knobs[1];
    // Mode 1 alone takes the alternative name; 0 and 2 keep the ordinary one.
    return mode == 1 ? k.altLabel : k.label;
}

const char* phaserKnob1Name (bool manual) noexcept
{
    const auto& k = panels[fxPhaser].knobs[0];
    return manual ? k.altLabel : k.label;
}

juce::StringArray choiceItems (Choice c)
{
    switch (c)
    {
        case Choice::harmonizerModes:
            return { "ionian", "dorian", "phrygian", "lydian", "mixolydian", "aeolian", "locrian", "chromatic" };
        // The panner's engine numbers its shapes differently from the flanger's and phaser's.
        case Choice::pannerShapes: return { "triangle", "square", "sine", "random", "saw", "rev saw" };
        // Sine and square trade places with the panner's list: item 2 is sine here and square
        // there.
        case Choice::sweepShapes:  return { "triangle", "sine", "square", "random", "saw", "rev saw" };
        case Choice::chords:
            return { "free", "octaves", "5ths", "major", "minor", "sus2", "sus4", "maj7", "min7", "dom7", "add9", "dim", "aug" };
        case Choice::none:
        case Choice::impulseResponses: break;
    }
    // Reached for kinds without fixed texts, which get an empty list.
    return {};
}

juce::StringArray switchLabels (SwitchKind s)
{
    switch (s)
    {
        case SwitchKind::freeSync:     return { "free", "sync" };
        case SwitchKind::reverbType:   return { "normal", "gated", "reverse" };
        case SwitchKind::doublerVoice: return { "i", "ii", "iii", "iv" };
        case SwitchKind::compSpeed:    return { "slow", "fast" };
        case SwitchKind::sweep:        return { "auto", "manual" };
        case SwitchKind::none:         break;
    }
    return {};
}
} // namespace slots
