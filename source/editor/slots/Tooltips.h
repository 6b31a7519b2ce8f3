#pragma once

#include <juce_core/juce_core.h>

// Lower-case tooltips of an effect panel's controls.
namespace slots::tips
{
// By the knob's current name among its effect's knobs. A name the effect has no knob of
// gets itself, so an unused knob (no name) gets none.
juce::String knobTip (int type, const juce::String& knobName);

juce::String nameBoxTip();
juce::String removeTip();
// Empty where the type leaves the tooltip unset.
juce::String modeSwitchTip (int type);
juce::String manualSwitchTip();
// userFolderText: the impulse-response folder as shown to the user.
juce::String choiceBoxTip (int type, const juce::String& userFolderText);
juce::String toggleTip (int type);
juce::String loadTip();

// A path with the home folder shown as "~".
juce::String homeRelative (const juce::File& path, const juce::File& home);
} // namespace slots::tips
