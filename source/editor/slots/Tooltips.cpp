/*
 * Supplies the tooltip texts of an effect panel, chosen by effect type and, for knobs, by the
 * knob's label. Most are fixed strings; knobTip() searches a table because several effects share a
 * label with different meanings. homeRelative() stands apart and shortens a path for display.
 */
#include "Tooltips.h"

#include "dsp/FxParams.h"

namespace slots::tips
{
namespace
{
// One row per knob label, with room for two meanings: forType applies to the one effect in type,
// otherwise to the rest.
struct KnobTipRow
{
    const char* name;
    int type;             // the type the first text belongs to; fxNone when there is one text
    const char* forType;
    const char* otherwise;
};

// The names must match the knob labels of the panel table and the two that follow a switch,
// "thresh" and "freq". A label without a row is shown as its own tip.
constexpr KnobTipRow knobTips[] = {
    { "mix", fxNone, nullptr, "balance between the untouched band and the effect" },
    { "gain", fxDoubler, "level of this voice", "gain going into the folder" },
    { "folds", fxNone, nullptr, "how many times the wave folds back on itself" },
    { "spread", fxChorus, "detune between the two chorus voices", "stereo width of the movement" },
    { "length", fxNone, nullptr, "length of the reverb" },
    { "mod", fxDelay, "pitch wobble on the repeats", "movement in the reverb tail" },
    { "thresh", fxReverb, "level where the gate cuts the tail", "level where compression starts" },
    { "drive", fxNone, nullptr, "how hard the band is pushed into saturation" },
    { "time", fxNone, nullptr, "delay time" },
    { "feedback", fxFlanger, "how much of the flanged sound feeds back. centre is none",
      "how much of the delay feeds back into itself" },
    { "freq", fxNone, nullptr, "where the notches sit in manual mode" },
    { "bits", fxNone, nullptr, "bit depth reduction" },
    { "pan", fxNone, nullptr, "position of this voice" },
    { "detune", fxDoubler, "pitch offset of this voice", "fine pitch offset of the harmony" },
    { "interval", fxNone, nullptr, "pitch of the harmony, in steps of the chosen mode" },
    { "pattern", fxNone, nullptr, "which of the 16 step patterns plays. 16 is random" },
    { "depth", fxNone, nullptr, "amount of movement" },
    { "ratio", fxNone, nullptr, "how much the level is reduced above the threshold" },
    { "gate", fxNone, nullptr, "level below which the band is silenced. 0 is off" },
    { "makeup", fxNone, nullptr, "gain added after compression" },
    { "left ms", fxNone, nullptr, "delay on the left channel" },
    { "right ms", fxNone, nullptr, "delay on the right channel" },
    { "resonance", fxNone, nullptr, "emphasis at the notches" },
    { "size", fxNone, nullptr, "grain length" },
    { "scatter", fxNone, nullptr, "how far grains spread in time and pitch" },
    { "pitch", fxNone, nullptr, "grain pitch in semitones" },
    { "decay", fxNone, nullptr, "how much of the impulse response is used" },
    { "width", fxNone, nullptr, "stereo width" },
    { "attack", fxNone, nullptr, "shapes the start of each hit" },
    { "sustain", fxNone, nullptr, "shapes the body after each hit" },
};
} // namespace

juce::String knobTip (int type, const juce::String& knobName)
{
    // "rate" has three texts.
    if (knobName == "rate")
    {
        // Handled before the table because a row holds only two texts. The last return serves the
        // panner, flanger and phaser.
        if (type == fxDigital)
            return "sample rate reduction";
        if (type == fxStutter)
            return "speed of the stutter steps";
        return "speed of the movement";
    }

    // Each name occurs once, so the first match is the answer. For "gain" the doubler gets "level
    // of this voice" and the wavefolder the other text. forType is tested for null first, so a row
    // with a single text never returns a null pointer, even when type is fxNone.
    for (const auto& row : knobTips)
        if (knobName == row.name)
            return row.forType != nullptr && type == row.type ? row.forType : row.otherwise;

    // An unknown label still gets a tip, namely itself.
    return knobName;
}

juce::String nameBoxTip() { return "choose a different effect for this slot. drag the row to move it to another slot"; }

juce::String removeTip() { return "remove this effect"; }

juce::String modeSwitchTip (int type)
{
    switch (type)
    {
        // These four have the free or sync switch in the panel table and share one text.
        case fxStutter:
        case fxPanner:
        case fxFlanger:
        case fxPhaser:     return "free runs at its own speed. sync follows the session tempo";
        case fxDoubler:    return "which of the four voices the knobs edit";
        case fxCompressor: return "how quickly the compressor reacts";
        case fxReverb:     return "reverb type";
        // The effects left over have no mode switch in the panel table.
        default:           return {};
    }
}

juce::String manualSwitchTip() { return "auto sweeps the notches. manual holds them at one frequency"; }

juce::String choiceBoxTip (int type, const juce::String& userFolderText)
{
    switch (type)
    {
        case fxConvolution: return "impulse response. yours go in " + userFolderText;
        case fxGranular:    return "tune the grains to a chord shape";
        case fxHarmonizer:  return "the mode the harmony follows";
        // Covers the panner, flanger and phaser, the other types with a choice box. A new effect
        // with a choice box would get this text too unless it has its own case.
        default:            return "shape of the movement";
    }
}

juce::String toggleTip (int type)
{
    switch (type)
    {
        case fxConvolution: return "play the impulse response backwards";
        case fxGranular:    return "hold the captured sound and keep making grains from it";
        case fxDelay:       return "hold what is in the delay and loop it";
        // Only the three types above set a toggle in the panel table.
        default:            return {};
    }
}

juce::String loadTip() { return "load your own impulse response from a wav file"; }

juce::String homeRelative (const juce::File& path, const juce::File& home)
{
    // An unset home would match nothing useful, so the full path is returned, as it is for a path
    // outside home. isAChildOf() compares whole folders, so /home/annex is not taken to be inside
    // /home/ann.
    if (home == juce::File() || ! (path == home || path.isAChildOf (home)))
        return path.getFullPathName();

    // With a home of /home/ann, /home/ann/ir leaves "/ir" and becomes "~/ir"; home itself leaves
    // nothing and becomes "~".
    auto rest = path.getFullPathName().substring (home.getFullPathName().length());
    // With that home, /data loses its only slash and leaves "data"; the slash is put back to give
    // "~/data", not "~data".
    if (rest.isNotEmpty() && ! rest.startsWith ("/"))
        rest = "/" + rest;   // a home of "/"
    return "~" + rest;
}
} // namespace slots::tips
