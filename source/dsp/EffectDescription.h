#pragma once

#include <algorithm>
#include <concepts>
#include <span>

#include "FxParams.h"

// How an effect describes itself beside its DSP: its type, names, parameter rows and panel.
// Plain constant data, so that the layout, the snapshot, the slot and the editor all read
// one description and none of them keeps a list of its own.
namespace fx
{
enum class Kind { knob, floating, integer, boolean };

// How a value change reaches the sound: plain values are smoothed when continuous and read
// directly otherwise; switched ones change only under the output's short fade.
enum class Change { plain, switched };

// The knob's value text; what the panel's state adds comes in when the text is drawn.
enum class Format { plain, decay, grainPitch, grainSize, delay, feedback, rate, phaserRate, stutterRate,
                    pattern, threshold, ratio, gate, makeup, interval };

// Where the panel puts a parameter.
enum class Control { none, knob, choice, modeSwitch, manualSwitch, toggle };

enum class Choice { none, harmonizerModes, pannerShapes, sweepShapes /* flanger and phaser */, chords, impulseResponses };

enum class SwitchKind { none, freeSync, reverbType, doublerVoice, compSpeed, sweep /* the phaser's auto or manual */ };

struct ParamRow;

// Writes a parameter's value into its snapshot field; voice is the doubler voice of a voice row.
using Read = void (*) (FxParams&, float value, int voice, const ParamRow&) noexcept;

struct ParamRow
{
    const char* prefix;   // the ID is prefix + band + "_" + slot (+ "v" + voice)
    Kind kind;
    float min, max, def;
    Change change = Change::plain;
    Read read = nullptr;
    // Whether the snapshot carries it. A flag rather than a test of read: GCC's null checks
    // make comparing an address with null no constant expression in a sanitizer build.
    bool carried = false;
    bool perVoice = false;

    Control control = Control::none;
    int knob = -1;                  // the panel's knob 0..3
    const char* label = nullptr;
    const char* tip = nullptr;
    Format format = Format::plain;
    // The name and tip a knob takes while its effect's switch turns it into another control.
    const char* altLabel = nullptr;
    const char* altTip = nullptr;

    constexpr ParamRow switched() const { auto r = *this; r.change = Change::switched; return r; }
    constexpr ParamRow reads (Read f) const
    {
        auto r = *this;
        r.read = f;
        r.carried = true;
        return r;
    }
    constexpr ParamRow voice() const { auto r = *this; r.perVoice = true; return r; }
    constexpr ParamRow onKnob (int position, const char* name, const char* text, Format f = Format::plain) const
    {
        auto r = *this;
        r.control = Control::knob;
        r.knob = position;
        r.label = name;
        r.tip = text;
        r.format = f;
        return r;
    }
    constexpr ParamRow alternative (const char* name, const char* text) const
    {
        auto r = *this;
        r.altLabel = name;
        r.altTip = text;
        return r;
    }
    constexpr ParamRow on (Control c) const { auto r = *this; r.control = c; return r; }
};

// A knob is 0..10 with a 0.001 step.
constexpr ParamRow knob (const char* prefix, float def) { return { prefix, Kind::knob, 0.0f, 10.0f, def }; }
constexpr ParamRow floating (const char* prefix, float min, float max, float def) { return { prefix, Kind::floating, min, max, def }; }
constexpr ParamRow integer (const char* prefix, float min, float max, float def) { return { prefix, Kind::integer, min, max, def }; }
constexpr ParamRow boolean (const char* prefix, bool def) { return { prefix, Kind::boolean, 0.0f, 1.0f, def ? 1.0f : 0.0f }; }

struct EffectDescription
{
    FxType type;
    const char* name;   // as the menu and the panel's name box show it
    int menuId;         // the effect menu's item ID, stored by hosts' menus never but fixed all the same
    std::span<const ParamRow> rows;

    Choice choice = Choice::none;
    SwitchKind modeSwitch = SwitchKind::none;
    const char* modeSwitchTip = nullptr;
    const char* choiceTip = nullptr;    // the impulse responses' text ends with the user's folder
    const char* toggleText = nullptr;
    const char* toggleTip = nullptr;
    bool load = false;                  // a button that loads the user's own file
    // Draws from the process-wide random numbers: two such effects in one band take their
    // draws sample by sample, as they would one sample at a time.
    bool sharedRandom = false;
    // Runs over whole blocks as a stage of the processor; the slot's sample calls pass the audio through.
    bool blockStage = false;
};

// The conversions from a parameter's value to its snapshot field. Each also gives the field of
// a default record from the parameter's default, so that the two can never disagree.
constexpr float asKnob (float v, const ParamRow&) noexcept { return v; }
constexpr float tenth (float v, const ParamRow&) noexcept { return v * 0.1f; }
constexpr bool flag (float v, const ParamRow&) noexcept { return v > 0.5f; }
// Choice indices are clamped so that no table lookup downstream can leave its table.
constexpr int nearest (float v, const ParamRow& row) noexcept
{
    return std::clamp ((int) (v + 0.5f), (int) row.min, (int) row.max);
}
constexpr int roundedAway (float v, const ParamRow& row) noexcept
{
    return std::clamp ((int) (v < 0.0f ? v - 0.5f : v + 0.5f), (int) row.min, (int) row.max);
}

// A snapshot field of the record, or of one of its grouped records.
template <auto field, auto convert = asKnob>
constexpr void into (FxParams& p, float v, int, const ParamRow& row) noexcept
{
    p.*field = convert (v, row);
}

template <auto group, auto field, auto convert = asKnob>
constexpr void intoGroup (FxParams& p, float v, int, const ParamRow& row) noexcept
{
    (p.*group).*field = convert (v, row);
}

// A per-voice field, in knob units.
template <auto field>
constexpr void intoVoice (FxParams& p, float v, int voice, const ParamRow&) noexcept
{
    (p.*field)[(size_t) voice] = v;
}

// Texts several effects share.
namespace tips
{
inline constexpr const char* mix = "balance between the untouched band and the effect";
inline constexpr const char* rate = "speed of the movement";
inline constexpr const char* depth = "amount of movement";
inline constexpr const char* sync = "free runs at its own speed. sync follows the session tempo";
inline constexpr const char* shape = "shape of the movement";
} // namespace tips

// What every effect offers the slot; the slot never calls anything else.
template <typename E>
concept Effect = requires (E e, const E ce, float x, const FxParams& p, double bpm) {
    { E::description } -> std::convertible_to<const EffectDescription&>;
    e.prepare (x, 0);      // sample rate, largest block; builds buffers off the audio thread
    e.release();           // frees them again
    { ce.isReady() } -> std::same_as<bool>;
    e.reset();
    { e.process (x, x, x, p, bpm) } noexcept -> std::same_as<StereoSample>;
};

// The buffer calls of an effect that has no buffers.
struct NoBuffers
{
    void release() noexcept {}
    bool isReady() const noexcept { return true; }
};
} // namespace fx
