#pragma once

#include <array>

#include <juce_core/juce_core.h>

#include "ValueTexts.h"
#include "dsp/EffectDescription.h"

// What an effect panel shows for each effect type: its knobs, choice box, switches and
// buttons, and the slot parameter each one writes. Data only; the panel reads it.
namespace slots
{
using Choice = fx::Choice;
using SwitchKind = fx::SwitchKind;

struct KnobSpec
{
    const char* label = nullptr;   // null: the knob is not used
    const char* prefix = nullptr;
    texts::Format format = texts::Format::plain;
    bool perVoice = false;          // a doubler voice parameter: the ID adds "v" and the voice
    const char* altLabel = nullptr; // the name while the effect's switch makes it another control
};

struct PanelSpec
{
    std::array<KnobSpec, 4> knobs {};
    Choice choice = Choice::none;
    const char* choicePrefix = nullptr;
    SwitchKind modeSwitch = SwitchKind::none;
    const char* modeSwitchPrefix = nullptr;   // null for the doubler's voice switch
    const char* manualSwitchPrefix = nullptr;
    const char* togglePrefix = nullptr;
    const char* toggleText = nullptr;
    bool load = false;
};

// The panel of each effect type, from its description; an empty one for anything else.
const PanelSpec& panelSpec (int type) noexcept;

// Item texts in item order, IDs from 1. Not for the impulse responses, which come from the catalogue.
juce::StringArray choiceItems (Choice);

juce::StringArray switchLabels (SwitchKind);

// The knob names that follow a switch.
const char* reverbKnob2Name (int mode) noexcept;
const char* phaserKnob1Name (bool manual) noexcept;

// The choice box offers no more entries than "convIR" can name.
constexpr int maxImpulseResponseItems = 128;
} // namespace slots
