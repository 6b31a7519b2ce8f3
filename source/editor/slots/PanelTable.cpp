/*
 * Builds the table of panel contents at compile time, one PanelSpec per effect type, and supplies
 * the texts for choice boxes and switches. knob() and voiceKnob() fill the entries, and the
 * static_assert checks each parameter prefix in them against the rows of the parameter table. At
 * run time panelSpec() only looks up an entry, and a panel gets its item texts from choiceItems()
 * and switchLabels() by the enum values stored there.
 */
#include "PanelTable.h"

#include <string_view>

#include "ParameterTable.h"
#include "dsp/FxParams.h"

namespace slots
{
namespace
{
using F = texts::Format;

// For a parameter the slot has once; the false keeps the voice number out of its ID.
constexpr KnobSpec knob (const char* label, const char* prefix, F format = F::plain)
{
    return { label, prefix, format, false };
}

// For a parameter each doubler voice has separately. The flag also decides which rows the prefix
// is checked against.
constexpr KnobSpec voiceKnob (const char* label, const char* prefix) { return { label, prefix, F::plain, true }; }

// A lambda called on the spot, so the finished table is a constant the static_assert can read.
// Entries are set by type index, so their order here does not matter, and index 0 keeps its empty
// defaults.
constexpr std::array<PanelSpec, numFxTypes> panels = [] {
    std::array<PanelSpec, numFxTypes> p {};

    // Three knobs are given for four places; the last keeps a null label, which marks it unused.
    p[fxWavefolder].knobs = { knob ("gain", "wfGain"), knob ("folds", "wfFold"), knob ("mix", "wfMix") };

    p[fxReverb].knobs = { knob ("length", "rvLen"), knob ("mod", "rvMod"), knob ("mix", "rvMix") };
    p[fxReverb].modeSwitch = SwitchKind::reverbType;
    p[fxReverb].modeSwitchPrefix = "rvMode";

    p[fxChorus].knobs = { knob ("spread", "chDetune"), knob ("mix", "chMix") };

    p[fxSaturation].knobs = { knob ("drive", "satDrive"), knob ("mix", "satMix") };

    p[fxDelay].knobs = { knob ("time", "dlyTime"), knob ("feedback", "dlyFb"), knob ("mod", "dlyMod"), knob ("mix", "dlyMix") };
    // The toggle's prefix and text belong together: one names the parameter, the other labels the
    // button.
    p[fxDelay].togglePrefix = "dlyLoop";
    p[fxDelay].toggleText = "loop";

    p[fxDigital].knobs = { knob ("rate", "digRate"), knob ("bits", "digBits"), knob ("mix", "digMix") };

    // Gain, pan and detune exist per voice, but mix is shared by all four, so it is a plain
    // knob().
    p[fxDoubler].knobs = { voiceKnob ("gain", "dblGain"), voiceKnob ("pan", "dblPan"), voiceKnob ("detune", "dblDet"),
                           knob ("mix", "dblMix") };
    // No prefix is set, because this switch picks the voice the knobs edit and writes no parameter
    // itself.
    p[fxDoubler].modeSwitch = SwitchKind::doublerVoice;

    p[fxHarmonizer].knobs = { knob ("interval", "harmInterval", F::interval), knob ("detune", "harmDetune"),
                              knob ("mix", "harmMix") };
    p[fxHarmonizer].choice = Choice::harmonizerModes;
    p[fxHarmonizer].choicePrefix = "harmMode";

    p[fxStutter].knobs = { knob ("rate", "stuRate", F::stutterRate), knob ("pattern", "stuPattern", F::pattern),
                           knob ("mix", "stuMix") };
    p[fxStutter].modeSwitch = SwitchKind::freeSync;
    p[fxStutter].modeSwitchPrefix = "stuSync";

    p[fxPanner].knobs = { knob ("rate", "panRate", F::rate), knob ("depth", "panDepth"), knob ("spread", "panSpread"),
                          knob ("mix", "panMix") };
    p[fxPanner].choice = Choice::pannerShapes;
    p[fxPanner].choicePrefix = "panShape";
    p[fxPanner].modeSwitch = SwitchKind::freeSync;
    p[fxPanner].modeSwitchPrefix = "panSync";

    p[fxCompressor].knobs = { knob ("thresh", "compThresh", F::threshold), knob ("ratio", "compRatio", F::ratio),
                              knob ("gate", "compGate", F::gate), knob ("makeup", "compMakeup", F::makeup) };
    p[fxCompressor].modeSwitch = SwitchKind::compSpeed;
    p[fxCompressor].modeSwitchPrefix = "compFast";

    p[fxSampleDelay].knobs = { knob ("left ms", "sdelayL", F::delay), knob ("right ms", "sdelayR", F::delay),
                               knob ("mix", "sdelayMix") };

    p[fxFlanger].knobs = { knob ("rate", "flngRate", F::rate), knob ("depth", "flngDepth"),
                           knob ("feedback", "flngFeedback", F::feedback), knob ("mix", "flngMix") };
    p[fxFlanger].choice = Choice::sweepShapes;
    p[fxFlanger].choicePrefix = "flngShape";
    p[fxFlanger].modeSwitch = SwitchKind::freeSync;
    p[fxFlanger].modeSwitchPrefix = "flngSync";

    p[fxPhaser].knobs = { knob ("rate", "phsRate", F::phaserRate), knob ("depth", "phsDepth"),
                          knob ("resonance", "phsFeedback"), knob ("mix", "phsMix") };
    p[fxPhaser].choice = Choice::sweepShapes;
    p[fxPhaser].choicePrefix = "phsShape";
    p[fxPhaser].modeSwitch = SwitchKind::freeSync;
    p[fxPhaser].modeSwitchPrefix = "phsSync";
    // The phaser has a second switch, auto or manual, beside free or sync; it is the only entry
    // that sets this prefix.
    p[fxPhaser].manualSwitchPrefix = "phsManual";

    p[fxGranular].knobs = { knob ("size", "granSize", F::grainSize), knob ("scatter", "granScatter"),
                            knob ("pitch", "granPitch", F::grainPitch), knob ("mix", "granMix") };
    p[fxGranular].choice = Choice::chords;
    p[fxGranular].choicePrefix = "granChordMode";
    p[fxGranular].togglePrefix = "granFreeze";
    p[fxGranular].toggleText = "freeze";

    p[fxConvolution].knobs = { knob ("decay", "convDecay", F::decay), knob ("width", "convWidth"), knob ("mix", "convMix") };
    // The items are not listed in this table's texts: choiceItems() returns an empty list for this
    // kind.
    p[fxConvolution].choice = Choice::impulseResponses;
    p[fxConvolution].choicePrefix = "convIR";
    p[fxConvolution].togglePrefix = "convRev";
    p[fxConvolution].toggleText = "reverse";
    // Only this entry turns on the load option.
    p[fxConvolution].load = true;

    p[fxEnvelope].knobs = { knob ("attack", "envAttack"), knob ("sustain", "envSustain"), knob ("mix", "envMix") };
    return p;
}();

// Every prefix the panels write is a slot parameter of the table.
template <size_t N>
constexpr bool inRows (const params::SlotRow (&rows)[N], std::string_view prefix)
{
    // The string_view compares the characters, not the pointers, so equal text in two places
    // matches.
    for (const auto& row : rows)
        if (prefix == row.prefix)
            return true;
    return false;
}

constexpr bool knownPrefix (const char* prefix, bool perVoice)
{
    // Null means the field is unused, which is allowed. This test has to come first, since a
    // string_view cannot be made from a null pointer.
    if (prefix == nullptr)
        return true;
    // Voice prefixes are looked up in the voice rows alone, so a knob built with the wrong helper
    // is caught unless both sets hold its prefix.
    if (perVoice)
        return inRows (params::slotVoiceRows, prefix);
    return inRows (params::slotHeadRows, prefix) || inRows (params::slotTailRows, prefix);
}

constexpr bool allPrefixesKnown()
{
    for (const auto& p : panels)
    {
        for (const auto& k : p.knobs)
            if (! knownPrefix (k.prefix, k.perVoice))
                return false;
        if (! knownPrefix (p.choicePrefix, false) || ! knownPrefix (p.modeSwitchPrefix, false)
            || ! knownPrefix (p.manualSwitchPrefix, false) || ! knownPrefix (p.togglePrefix, false))
            return false;
    }
    return true;
}

// A misspelt or renamed prefix stops the build here instead of leaving a control without its
// parameter.
static_assert (allPrefixesKnown());
} // namespace

const PanelSpec& panelSpec (int type) noexcept
{
    // Static, so the returned reference stays valid. Types 0 and 18 both end up here.
    static const PanelSpec none {};
    return type >= 1 && type < numFxTypes ? panels[(size_t) type] : none;
}

juce::StringArray choiceItems (Choice c)
{
    switch (c)
    {
        case Choice::harmonizerModes:
            return { "ionian", "dorian", "phrygian", "lydian", "mixolydian", "aeolian", "locrian", "chromatic" };
        // The panner's engine numbers its shapes differently from the flanger's and phaser's.
        case Choice::pannerShapes: return { "triangle", "square", "sine", "random", "saw", "rev saw" };
        // "sine" has ID 2 and "square" ID 3 here, but 3 and 2 in the panner's list, so the two
        // cannot be merged.
        case Choice::sweepShapes:  return { "triangle", "sine", "square", "random", "saw", "rev saw" };
        case Choice::chords:
            return { "free", "octaves", "5ths", "major", "minor", "sus2", "sus4", "maj7", "min7", "dom7", "add9", "dim", "aug" };
        // Neither has a fixed list. Without a default case, a compiler that warns about enum
        // switches can point out a new Choice left unhandled.
        case Choice::none:
        case Choice::impulseResponses: break;
    }
    return {};
}

juce::StringArray switchLabels (SwitchKind s)
{
    switch (s)
    {
        case SwitchKind::freeSync:     return { "free", "sync" };
        // The positions carry meaning: "gated" is at 1, the mode for which reverbKnob2Name()
        // returns "thresh".
        case SwitchKind::reverbType:   return { "normal", "gated", "reverse" };
        case SwitchKind::doublerVoice: return { "i", "ii", "iii", "iv" };
        case SwitchKind::compSpeed:    return { "slow", "fast" };
        case SwitchKind::sweep:        return { "auto", "manual" };
        case SwitchKind::none:         break;
    }
    return {};
}
} // namespace slots
