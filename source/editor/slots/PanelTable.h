#pragma once

#include <array>

#include <juce_core/juce_core.h>

#include "ValueTexts.h"

// What an effect panel shows for each effect type: its knobs, choice box, switches and
// buttons, and the slot parameter each one writes. Data only; the panel reads it.
namespace slots
{
enum class Choice
{
    none,
    harmonizerModes,
    pannerShapes,
    sweepShapes,   // flanger and phaser
    chords,
    impulseResponses,
};

enum class SwitchKind
{
    none,
    freeSync,
    reverbType,
    doublerVoice,
    compSpeed,
    sweep,   // the phaser's auto or manual
};

struct KnobSpec
{
    const char* label = nullptr;   // null: the knob is not used
    const char* prefix = nullptr;
    texts::Format format = texts::Format::plain;
    bool perVoice = false;          // a doubler voice parameter: the ID adds "v" and the voice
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

// The panel of types 1..17; an empty one for anything else.
const PanelSpec& panelSpec (int type) noexcept;

// Item texts in item order, IDs from 1. Not for the impulse responses, which come from the catalogue.
juce::StringArray choiceItems (Choice);

juce::StringArray switchLabels (SwitchKind);

// The knob names that follow a switch.
inline const char* reverbKnob2Name (int mode) noexcept { return mode == 1 ? "thresh" : "mod"; }
inline const char* phaserKnob1Name (bool manual) noexcept { return manual ? "freq" : "rate"; }

// The choice box offers no more entries than "convIR" can name.
constexpr int maxImpulseResponseItems = 128;
} // namespace slots
