#pragma once

#include <atomic>
#include <span>

// Every parameter of the plug-in, declared once. The layout, the pointer cache,
// the snapshot and the tests all read these tables; the order is the host's
// parameter order and never changes.
namespace params
{
enum class Kind { knob, floating, integer, boolean };

struct SlotRow
{
    const char* prefix;
    Kind kind;
    float min, max, def;
};

// X (prefix, kind, min, max, default). A knob is 0..10 with a 0.001 step.
#define KESTRUNE_SLOT_PARAMS_HEAD(X)                    \
    X (wfGain, knob, 0, 10, 0)                          \
    X (wfFold, knob, 0, 10, 0)                          \
    X (wfMix, knob, 0, 10, 0)                           \
    X (rvMix, knob, 0, 10, 0)                           \
    X (rvLen, knob, 0, 10, 0)                           \
    X (rvMod, knob, 0, 10, 0)                           \
    X (rvMode, floating, 0, 2, 0)                       \
    X (chVoices, integer, 1, 8, 1)                      \
    X (chDetune, knob, 0, 10, 0)                        \
    X (chMix, knob, 0, 10, 0)                           \
    X (satDrive, knob, 0, 10, 0)                        \
    X (satMix, knob, 0, 10, 0)                          \
    X (dlyTime, knob, 0, 10, 0)                         \
    X (dlyFb, knob, 0, 10, 0)                           \
    X (dlyMod, knob, 0, 10, 0)                          \
    X (dlyMix, knob, 0, 10, 0)                          \
    X (dlyLoop, boolean, 0, 1, 0)                       \
    X (digRate, knob, 0, 10, 0)                         \
    X (digBits, knob, 0, 10, 0)                         \
    X (digMix, knob, 0, 10, 0)

// The doubler's four voices sit between the head and the tail, voice by voice.
#define KESTRUNE_SLOT_VOICE_PARAMS(X)                   \
    X (dblGain, knob, 0, 10, 0)                         \
    X (dblPan, knob, 0, 10, 5)                          \
    X (dblDet, knob, 0, 10, 5)

#define KESTRUNE_SLOT_PARAMS_TAIL(X)                    \
    X (dblMix, knob, 0, 10, 5)                          \
    X (harmInterval, floating, 0, 24, 12)               \
    X (harmDetune, knob, 0, 10, 5)                      \
    X (harmMix, knob, 0, 10, 5)                         \
    X (harmMode, integer, 0, 7, 0)                      \
    X (stuRate, knob, 0, 10, 5)                         \
    X (stuPattern, integer, 1, 16, 1)                   \
    X (stuMix, knob, 0, 10, 5)                          \
    X (stuSync, boolean, 0, 1, 1)                       \
    X (panRate, knob, 0, 10, 0)                         \
    X (panDepth, knob, 0, 10, 5)                        \
    X (panSpread, knob, 0, 10, 5)                       \
    X (panMix, knob, 0, 10, 5)                          \
    X (panShape, integer, 0, 5, 0)                      \
    X (panSync, boolean, 0, 1, 0)                       \
    X (compThresh, knob, 0, 10, 5)                      \
    X (compRatio, knob, 0, 10, 3)                       \
    X (compGate, knob, 0, 10, 0)                        \
    X (compMakeup, knob, 0, 10, 5)                      \
    X (compFast, boolean, 0, 1, 0)                      \
    X (sdelayL, knob, 0, 10, 0)                         \
    X (sdelayR, knob, 0, 10, 0)                         \
    X (sdelayMix, knob, 0, 10, 10)                      \
    X (flngRate, knob, 0, 10, 0)                        \
    X (flngDepth, knob, 0, 10, 5)                       \
    X (flngFeedback, knob, 0, 10, 5)                    \
    X (flngMix, knob, 0, 10, 5)                         \
    X (flngShape, integer, 0, 5, 0)                     \
    X (flngSync, boolean, 0, 1, 0)                      \
    X (phsRate, knob, 0, 10, 0)                         \
    X (phsDepth, knob, 0, 10, 7)                        \
    X (phsFeedback, knob, 0, 10, 5)                     \
    X (phsMix, knob, 0, 10, 5)                          \
    X (phsShape, integer, 0, 5, 0)                      \
    X (phsSync, boolean, 0, 1, 0)                       \
    X (phsManual, boolean, 0, 1, 0)                     \
    X (granSize, knob, 0, 10, 5)                        \
    X (granScatter, knob, 0, 10, 0)                     \
    X (granPitch, floating, 0, 48, 24)                  \
    X (granMix, knob, 0, 10, 5)                         \
    X (granFreeze, boolean, 0, 1, 0)                    \
    X (granChordMode, integer, 0, 12, 0)                \
    X (convIR, integer, 0, 127, 0)                      \
    X (convDecay, knob, 0, 10, 10)                      \
    X (convWidth, knob, 0, 10, 5)                       \
    X (convMix, knob, 0, 10, 5)                         \
    X (convRev, boolean, 0, 1, 0)                       \
    X (envAttack, knob, 0, 10, 0)                       \
    X (envSustain, knob, 0, 10, 10)                     \
    X (envMix, knob, 0, 10, 0)

#define KESTRUNE_PARAM_ROW(name, kind, min, max, def) SlotRow { #name, Kind::kind, min, max, def },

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

struct BandRow
{
    const char* name;      // ID is name + band index
    const char* hostWord;  // host name is "band" + index + word
    Kind kind;
    float min, max, def;
};

inline constexpr BandRow bandRows[] = {
    { "bandLevel", " level", Kind::floating, 0.0f, 11.0f, 10.0f },
    { "bandMute", " mute", Kind::boolean, 0.0f, 1.0f, 0.0f },
    { "bandSolo", " solo", Kind::boolean, 0.0f, 1.0f, 0.0f },
    { "bandCompThresh", " comp thresh", Kind::floating, -60.0f, 0.0f, -20.0f },
    { "bandCompMakeup", " comp makeup", Kind::floating, 0.0f, 20.0f, 0.0f },
    { "bandCompOn", " comp on", Kind::boolean, 0.0f, 1.0f, 0.0f },
    { "bandCompSC", " comp sc", Kind::boolean, 0.0f, 1.0f, 0.0f },
};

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

// One pointer table per per-slot prefix, named after it.
struct SlotParamPtrs
{
#define KESTRUNE_PARAM_PTR(name, kind, min, max, def) ParamPtr name[params::numBands][params::numSlots] {};
#define KESTRUNE_VOICE_PTR(name, kind, min, max, def) ParamPtr name[params::numBands][params::numSlots][params::numVoices] {};
    KESTRUNE_SLOT_PARAMS_HEAD (KESTRUNE_PARAM_PTR)
    KESTRUNE_SLOT_VOICE_PARAMS (KESTRUNE_VOICE_PTR)
    KESTRUNE_SLOT_PARAMS_TAIL (KESTRUNE_PARAM_PTR)
#undef KESTRUNE_PARAM_PTR
#undef KESTRUNE_VOICE_PTR
};
