/*
 * Finds an effect's tooltips in its catalogue description and holds the fixed texts shared by all
 * effects. A type without a description still gets an answer: the knob's own name, the general
 * shape text or an empty string, depending on the control.
 */
#include "Tooltips.h"

#include "dsp/EffectCatalogue.h"

namespace slots::tips
{
juce::String knobTip (int type, const juce::String& knobName)
{
    if (const auto* d = fx::describe (type))
    {
        for (const auto& row : d->rows)
        {
            // Null labels are skipped before the comparison. The first row with a matching name
            // decides.
            if (row.label != nullptr && knobName == row.label)
                return row.tip;
            if (row.altLabel != nullptr && knobName == row.altLabel)
                return row.altTip;
        }
    }
    return knobName;
}

juce::String nameBoxTip() { return "choose a different effect for this slot. drag the row to move it to another slot"; }

juce::String removeTip() { return "remove this effect"; }

juce::String modeSwitchTip (int type)
{
    const auto* d = fx::describe (type);
    return d != nullptr && d->modeSwitchTip != nullptr ? juce::String (d->modeSwitchTip) : juce::String();
}

juce::String manualSwitchTip() { return "auto sweeps the notches. manual holds them at one frequency"; }

juce::String choiceBoxTip (int type, const juce::String& userFolderText)
{
    const auto* d = fx::describe (type);
    if (d == nullptr || d->choiceTip == nullptr)
        return fx::tips::shape;
    // The folder text is appended directly, so choiceTip has to bring its own separator.
    if (d->choice == fx::Choice::impulseResponses)
        return d->choiceTip + userFolderText;
    return d->choiceTip;
}

juce::String toggleTip (int type)
{
    const auto* d = fx::describe (type);
    return d != nullptr && d->toggleTip != nullptr ? juce::String (d->toggleTip) : juce::String();
}

juce::String loadTip() { return "load your own impulse response from a wav file"; }

juce::String homeRelative (const juce::File& path, const juce::File& home)
{
    if (home == juce::File() || ! (path == home || path.isAChildOf (home)))
        return path.getFullPathName();

    // With home "/home/u", "/home/u/ir/a.wav" leaves "/ir/a.wav" and gives "~/ir/a.wav"; home
    // itself leaves nothing and gives "~".
    auto rest = path.getFullPathName().substring (home.getFullPathName().length());
    if (rest.isNotEmpty() && ! rest.startsWith ("/"))
        rest = "/" + rest;   // a home of "/"
    return "~" + rest;
}
} // namespace slots::tips
