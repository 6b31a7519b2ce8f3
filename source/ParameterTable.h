#pragma once

#include <array>
#include <atomic>
#include <stdexcept>
#include <string_view>

#include "dsp/EffectCatalogue.h"

// Every parameter of the plug-in, declared once (a slot's, by the effects that read them). The
// layout, the pointer cache, the snapshot and the tests all read these tables; the order is the
// host's parameter order and never changes.
namespace params
{
using fx::Kind;
using fx::Change;
using SlotRow = fx::ParamRow;

constexpr int numBands = 3;
constexpr int numSlots = 5;
constexpr int numVoices = 4;
constexpr int numLfos = 6;

namespace detail
{
constexpr int firstVoiceRow()
{
    for (size_t i = 0; i < fx::allRows.size(); ++i)
        if (fx::allRows[i].perVoice)
            return (int) i;
    return (int) fx::allRows.size();
}

constexpr int voiceRowCount()
{
    int n = 0;
    for (const auto& row : fx::allRows)
        n += row.perVoice ? 1 : 0;
    return n;
}

template <size_t N>
constexpr std::array<SlotRow, N> rowsFrom (int first)
{
    std::array<SlotRow, N> rows {};
    for (size_t i = 0; i < N; ++i)
        rows[i] = fx::allRows[(size_t) first + i];
    return rows;
}
} // namespace detail

// A slot's parameters are the effects' rows in type order, except that the doubler's voice rows
// come four times, voice by voice, where the first of them stands: head, voices, tail.
inline constexpr auto slotHeadRows = detail::rowsFrom<(size_t) detail::firstVoiceRow()> (0);
inline constexpr auto slotVoiceRows = detail::rowsFrom<(size_t) detail::voiceRowCount()> (detail::firstVoiceRow());
inline constexpr auto slotTailRows = detail::rowsFrom<fx::allRows.size() - slotHeadRows.size() - slotVoiceRows.size()> (
    detail::firstVoiceRow() + detail::voiceRowCount());

constexpr bool voiceRowsTogether()
{
    for (const auto& row : slotHeadRows)
        if (row.perVoice)
            return false;
    for (const auto& row : slotVoiceRows)
        if (! row.perVoice)
            return false;
    for (const auto& row : slotTailRows)
        if (row.perVoice)
            return false;
    return true;
}
static_assert (voiceRowsTogether(), "the voice rows stand together");

constexpr int paramsPerSlot = (int) std::size (slotHeadRows) + numVoices * (int) std::size (slotVoiceRows)
                            + (int) std::size (slotTailRows);
static_assert (paramsPerSlot == 82);

// A per-slot parameter's row by its prefix; naming one that does not exist fails to compile
// where the answer is needed at compile time.
constexpr const SlotRow& slotRow (std::string_view prefix)
{
    for (const auto& row : fx::allRows)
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
