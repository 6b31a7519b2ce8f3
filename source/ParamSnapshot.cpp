#include "PluginProcessor.h"

namespace
{
using params::SlotRow;

// One snapshot field's read: the row that describes it and where its parameter sits among a
// slot's references. Grouped by effect type, so that a slot reads only its effect's fields.
struct FieldRead
{
    fx::Read read = nullptr;
    const SlotRow* row = nullptr;
    int ref = 0;
    int voice = 0;
};

constexpr int voiceRowIndex (std::string_view prefix)
{
    for (size_t i = 0; i < params::slotVoiceRows.size(); ++i)
        if (prefix == params::slotVoiceRows[i].prefix)
            return (int) i;
    throw std::logic_error ("not a voice prefix");
}

constexpr int countReads()
{
    int n = 0;
    for (const auto& row : fx::allRows)
        if (row.carried)
            n += row.perVoice ? params::numVoices : 1;
    return n;
}

struct FieldReads
{
    std::array<FieldRead, countReads()> reads {};
    std::array<int, numFxTypes + 1> begin {};   // a type's reads are begin[type] .. begin[type + 1]
};

constexpr FieldReads fieldReads = [] {
    FieldReads f;
    int n = 0;
    f.begin[(size_t) fxNone] = 0;
    for (int t = 1; t < numFxTypes; ++t)
    {
        f.begin[(size_t) t] = n;
        for (const auto& row : fx::descriptions[(size_t) t]->rows)
        {
            if (! row.carried)
                continue;
            if (row.perVoice)
                for (int v = 0; v < params::numVoices; ++v)
                    f.reads[(size_t) n++] = { row.read, &row, params::voiceRefIndex (v, voiceRowIndex (row.prefix)), v };
            else
                f.reads[(size_t) n++] = { row.read, &row, params::refIndex (row.prefix), 0 };
        }
    }
    f.begin[(size_t) numFxTypes] = n;
    return f;
}();

// A default record is what the snapshot makes of default parameters.
constexpr bool defaultRecordIsDefaultParameters()
{
    FxParams p {};
    for (const auto& r : fieldReads.reads)
        r.read (p, r.row->def, r.voice, *r.row);
    return p == FxParams {};
}
static_assert (defaultRecordIsDefaultParameters(), "a default record field is not its parameter's default");

// Only three of the band rows are needed here; the band compressor's rows are not part of this
// snapshot.
constexpr const params::BandRow& bandLevelRow = params::bandRow ("bandLevel");
constexpr const params::BandRow& bandMuteRow = params::bandRow ("bandMute");
constexpr const params::BandRow& bandSoloRow = params::bandRow ("bandSolo");
constexpr BandParams defaultBand {};
static_assert (defaultBand.level == bandLevelRow.def);
static_assert (defaultBand.mute == (bandMuteRow.def > 0.5f));
static_assert (defaultBand.solo == (bandSoloRow.def > 0.5f));
} // namespace

ProcessorParams MultibandFXProcessor::readParams() const noexcept
{
    ProcessorParams out {};

    for (int b = 0; b < params::numBands; ++b)
    {
        auto& band = out[(size_t) b];
        // A missing parameter reads as its default.
        band.level = mv (globalRefs.bandLevel[b], bandLevelRow.def);
        band.mute = mv (globalRefs.bandMute[b], bandMuteRow.def) > 0.5f;
        band.solo = mv (globalRefs.bandSolo[b], bandSoloRow.def) > 0.5f;

        for (int s = 0; s < params::numSlots; ++s)
        {
            auto& fx = band.fx[(size_t) s];
            fx.type = bands[(size_t) b].slots[s].getType();

            // Only the held effect reads its fields: the others keep the default record, and an
            // empty slot reads nothing. A slot touches a handful of parameters, not all of them.
            if (! fx::isEffectType (fx.type))
                continue;

            const ParamRef* refs = slotRefs[b][s];
            const int end = fieldReads.begin[(size_t) fx.type + 1];
            for (int i = fieldReads.begin[(size_t) fx.type]; i < end; ++i)
            {
                const auto& r = fieldReads.reads[(size_t) i];
                r.read (fx, mv (refs[r.ref], r.row->def), r.voice, *r.row);
            }
        }
    }

    return out;
}

// Every parameter the snapshot reads tells its change through the listeners, and the glide says when
// it has nothing in flight: with neither, and no LFO attached, a new read would give the same record.
const ProcessorParams& MultibandFXProcessor::currentParams (bool anyChange, bool glideWasAtRest) noexcept
{
    const bool modulatedNow = numMods.load (std::memory_order_acquire) > 0;
    bool stale = ! heldParamsValid || anyChange || ! glideWasAtRest || modulatedNow || heldParamsModulated;
    for (int b = 0; b < params::numBands && ! stale; ++b)
        for (int s = 0; s < params::numSlots; ++s)
            stale = stale || heldParams[(size_t) b].fx[(size_t) s].type != bands[(size_t) b].slots[s].getType();

    if (stale)
    {
        heldParams = readParams();
        heldParamsValid = true;
        heldParamsModulated = modulatedNow;
    }
    return heldParams;
}
