#pragma once

#include <atomic>
#include <span>
#include <stdexcept>
#include <string_view>

// Every parameter of the plug-in, declared once. The layout, the pointer cache,
// the snapshot and the tests all read these tables; the order is the host's
// parameter order and never changes.
namespace params
{
enum class Kind { knob, floating, integer, boolean };

// How a value change reaches the sound: plain values are smoothed when continuous and read
// directly otherwise; switched ones change only under the output's short fade.
enum class Change { plain, switched };

struct SlotRow
{
    const char* prefix;
    Kind kind;
    float min, max, def;
    Change change;
};

// X (prefix, kind, min, max, default, change). A knob is 0..10 with a 0.001 step. Everything
// that needs a per-slot parameter's facts (layout, pointer tables, glide, snapshot fallbacks,
// the record's defaults, slot swaps, editor panels) reads them from here.
#define KESTRUNE_SLOT_PARAMS_HEAD(X)                    \
    X (wfGain, knob, 0, 10, 0, plain)                   \
    X (wfFold, knob, 0, 10, 0, plain)                   \
    X (wfMix, knob, 0, 10, 0, plain)                    \
    X (rvMix, knob, 0, 10, 0, plain)                    \
    X (rvLen, knob, 0, 10, 0, plain)                    \
    X (rvMod, knob, 0, 10, 0, plain)                    \
    X (rvMode, floating, 0, 2, 0, switched)             \
    X (chVoices, integer, 1, 8, 1, switched)            \
    X (chDetune, knob, 0, 10, 0, plain)                 \
    X (chMix, knob, 0, 10, 0, plain)                    \
    X (satDrive, knob, 0, 10, 0, plain)                 \
    X (satMix, knob, 0, 10, 0, plain)                   \
    X (dlyTime, knob, 0, 10, 0, plain)                  \
    X (dlyFb, knob, 0, 10, 0, plain)                    \
    X (dlyMod, knob, 0, 10, 0, plain)                   \
    X (dlyMix, knob, 0, 10, 0, plain)                   \
    X (dlyLoop, boolean, 0, 1, 0, plain)                \
    X (digRate, knob, 0, 10, 0, plain)                  \
    X (digBits, knob, 0, 10, 0, plain)                  \
    X (digMix, knob, 0, 10, 0, plain)

// The doubler's four voices sit between the head and the tail, voice by voice.
#define KESTRUNE_SLOT_VOICE_PARAMS(X)                   \
    X (dblGain, knob, 0, 10, 0, plain)                  \
    X (dblPan, knob, 0, 10, 5, plain)                   \
    X (dblDet, knob, 0, 10, 5, plain)

#define KESTRUNE_SLOT_PARAMS_TAIL(X)                    \
    X (dblMix, knob, 0, 10, 5, plain)                   \
    X (harmInterval, floating, 0, 24, 12, plain)        \
    X (harmDetune, knob, 0, 10, 5, plain)               \
    X (harmMix, knob, 0, 10, 5, plain)                  \
    X (harmMode, integer, 0, 7, 0, switched)            \
    X (stuRate, knob, 0, 10, 5, plain)                  \
    X (stuPattern, integer, 1, 16, 1, plain)            \
    X (stuMix, knob, 0, 10, 5, plain)                   \
    X (stuSync, boolean, 0, 1, 1, plain)                \
    X (panRate, knob, 0, 10, 0, plain)                  \
    X (panDepth, knob, 0, 10, 5, plain)                 \
    X (panSpread, knob, 0, 10, 5, plain)                \
    X (panMix, knob, 0, 10, 5, plain)                   \
    X (panShape, integer, 0, 5, 0, plain)               \
    X (panSync, boolean, 0, 1, 0, plain)                \
    X (compThresh, knob, 0, 10, 5, plain)               \
    X (compRatio, knob, 0, 10, 3, plain)                \
    X (compGate, knob, 0, 10, 0, plain)                 \
    X (compMakeup, knob, 0, 10, 5, plain)               \
    X (compFast, boolean, 0, 1, 0, plain)               \
    X (sdelayL, knob, 0, 10, 0, plain)                  \
    X (sdelayR, knob, 0, 10, 0, plain)                  \
    X (sdelayMix, knob, 0, 10, 10, plain)               \
    X (flngRate, knob, 0, 10, 0, plain)                 \
    X (flngDepth, knob, 0, 10, 5, plain)                \
    X (flngFeedback, knob, 0, 10, 5, plain)             \
    X (flngMix, knob, 0, 10, 5, plain)                  \
    X (flngShape, integer, 0, 5, 0, plain)              \
    X (flngSync, boolean, 0, 1, 0, plain)               \
    X (phsRate, knob, 0, 10, 0, plain)                  \
    X (phsDepth, knob, 0, 10, 7, plain)                 \
    X (phsFeedback, knob, 0, 10, 5, plain)              \
    X (phsMix, knob, 0, 10, 5, plain)                   \
    X (phsShape, integer, 0, 5, 0, plain)               \
    X (phsSync, boolean, 0, 1, 0, plain)                \
    X (phsManual, boolean, 0, 1, 0, plain)              \
    X (granSize, knob, 0, 10, 5, plain)                 \
    X (granScatter, knob, 0, 10, 0, plain)              \
    X (granPitch, floating, 0, 48, 24, plain)           \
    X (granMix, knob, 0, 10, 5, plain)                  \
    X (granFreeze, boolean, 0, 1, 0, plain)             \
    X (granChordMode, integer, 0, 12, 0, switched)      \
    X (convIR, integer, 0, 127, 0, plain)               \
    X (convDecay, knob, 0, 10, 10, plain)               \
    X (convWidth, knob, 0, 10, 5, plain)                \
    X (convMix, knob, 0, 10, 5, plain)                  \
    X (convRev, boolean, 0, 1, 0, switched)             \
    X (envAttack, knob, 0, 10, 0, plain)                \
    X (envSustain, knob, 0, 10, 10, plain)              \
    X (envMix, knob, 0, 10, 0, plain)

#define KESTRUNE_PARAM_ROW(name, kind, min, max, def, change) SlotRow { #name, Kind::kind, min, max, def, Change::change },

inline constexpr SlotRow slotHeadRows[] = { KESTRUNE_SLOT_PARAMS_HEAD (KESTRUNE_PARAM_ROW) };
inline constexpr SlotRow slotVoiceRows[] = { KESTRUNE_SLOT_VOICE_PARAMS (KESTRUNE_PARAM_ROW) };
inline constexpr SlotRow slotTailRows[] = { KESTRUNE_SLOT_PARAMS_TAIL (KESTRUNE_PARAM_ROW) };

#undef KESTRUNE_PARAM_ROW

constexpr int numBands = 3;
constexpr int numSlots = 5;
constexpr int numVoices = 4;
constexpr int numLfos = 6;
constexpr int paramsPerSlot = (int) std::size (slotHeadRows) + numVoices * (int) std::size (slotVoiceRows)
                            + (int) std::size (slotTailRows);
static_assert (paramsPerSlot == 82);

// A per-slot parameter's row by its prefix; naming one that does not exist fails to compile
// where the answer is needed at compile time.
constexpr const SlotRow& slotRow (std::string_view prefix)
{
    for (const auto rows : { std::span<const SlotRow> (slotHeadRows), std::span<const SlotRow> (slotVoiceRows),
                              std::span<const SlotRow> (slotTailRows) })
        for (const auto& row : rows)
            if (std::string_view (row.prefix) == prefix)
                return row;
    throw std::logic_error ("no such slot parameter");
}

// Where a prefix's parameter sits among a slot's references: head, voices voice by voice, tail.
constexpr int refIndex (std::string_view prefix)
{
    int i = 0;
    for (const auto& row : params::slotHeadRows)
    {
        if (std::string_view (row.prefix) == prefix)
            return i;
        ++i;
    }
    i += params::numVoices * (int) std::size (params::slotVoiceRows);
    for (const auto& row : params::slotTailRows)
    {
        if (std::string_view (row.prefix) == prefix)
            return i;
        ++i;
    }
    throw std::logic_error ("not a head or tail prefix");
}

constexpr int voiceRefIndex (int voice, int row)
{
    return (int) std::size (params::slotHeadRows) + voice * (int) std::size (params::slotVoiceRows) + row;
}
static_assert (voiceRefIndex (params::numVoices, 0) + (int) std::size (params::slotTailRows) == params::paramsPerSlot);

struct GlobalRow
{
    const char* id;
    const char* hostName;
    Kind kind;
    float min, max, def;
    Change change;
};

// "volume" stands apart: it has its own skew, version and text.
inline constexpr GlobalRow globalRows[] = {
    { "xoverLM", "low/mid freq", Kind::floating, 80.0f, 4000.0f, 500.0f, Change::plain },
    { "xoverMH", "mid/high freq", Kind::floating, 500.0f, 18000.0f, 3000.0f, Change::plain },
    { "slopeLM", "lm slope", Kind::integer, 0.0f, 7.0f, 3.0f, Change::switched },
    { "slopeMH", "mh slope", Kind::integer, 0.0f, 7.0f, 3.0f, Change::switched },
};

// The crossovers' ranges and defaults, read by the layout, the engine and the display alike.
inline constexpr const GlobalRow& xoverLMRow = globalRows[0];
inline constexpr const GlobalRow& xoverMHRow = globalRows[1];
// How close the two crossovers may come while one is modulated or a handle is dragged.
inline constexpr float xoverMinGapHz = 50.0f;

struct BandRow
{
    const char* name;      // ID is name + band index
    const char* hostWord;  // host name is "band" + index + word
    Kind kind;
    float min, max, def;
    Change change;
};

inline constexpr BandRow bandRows[] = {
    { "bandLevel", " level", Kind::floating, 0.0f, 11.0f, 10.0f, Change::plain },
    { "bandMute", " mute", Kind::boolean, 0.0f, 1.0f, 0.0f, Change::plain },
    { "bandSolo", " solo", Kind::boolean, 0.0f, 1.0f, 0.0f, Change::plain },
    { "bandCompThresh", " comp thresh", Kind::floating, -60.0f, 0.0f, -20.0f, Change::plain },
    { "bandCompMakeup", " comp makeup", Kind::floating, 0.0f, 20.0f, 0.0f, Change::plain },
    { "bandCompOn", " comp on", Kind::boolean, 0.0f, 1.0f, 0.0f, Change::switched },
    { "bandCompSC", " comp sc", Kind::boolean, 0.0f, 1.0f, 0.0f, Change::plain },
};

constexpr const BandRow& bandRow (std::string_view name)
{
    for (const auto& row : bandRows)
        if (std::string_view (row.name) == name)
            return row;
    throw std::logic_error ("no such band parameter");
}

struct LfoRow
{
    const char* name;
    const char* hostWord;
    Kind kind;
    float min, max, def;
};

// Continuous LFO floats have no step.
inline constexpr LfoRow lfoRows[] = {
    { "lfoShape", "shape", Kind::floating, 0.0f, 1.0f, 0.0f },
    { "lfoRate", "rate", Kind::floating, 0.0f, 1.0f, 0.34f },
    { "lfoSync", "sync", Kind::boolean, 0.0f, 1.0f, 0.0f },
    { "lfoDepth", "depth", Kind::floating, -1.0f, 1.0f, 0.5f },
};
inline constexpr LfoRow lfoUniRow { "lfoUni", "unipolar", Kind::boolean, 0.0f, 1.0f, 0.0f };

constexpr int totalParams = 4 + numBands * (int) std::size (bandRows) + numBands * numSlots * paramsPerSlot + 1
                          + numLfos * ((int) std::size (lfoRows) + 1);
static_assert (totalParams == 1286);
} // namespace params

using ParamPtr = const std::atomic<float>*;
