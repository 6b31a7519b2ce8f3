#include "PluginProcessor.h"

namespace
{
using params::SlotRow;

// The conversions from a parameter's value to its snapshot field. Each also gives the field of a
// default record from the parameter's default, so that the two can never disagree.
constexpr float knob (float v, const SlotRow&) noexcept { return v; }
constexpr float tenth (float v, const SlotRow&) noexcept { return v * 0.1f; }
constexpr float reverbLength (float v, const SlotRow&) noexcept { return std::max (v * 0.8f, 0.1f); }
constexpr float chorusDepth (float v, const SlotRow&) noexcept { return v * 2.4f; }
constexpr bool flag (float v, const SlotRow&) noexcept { return v > 0.5f; }
// Choice indices are clamped so that no table lookup downstream can leave its table.
constexpr int nearest (float v, const SlotRow& row) noexcept
{
    return std::clamp ((int) (v + 0.5f), (int) row.min, (int) row.max);
}
constexpr int roundedAway (float v, const SlotRow& row) noexcept
{
    return std::clamp ((int) (v < 0.0f ? v - 0.5f : v + 0.5f), (int) row.min, (int) row.max);
}
// Patterns 1..16 become 0..15.
constexpr int patternIndex (float v, const SlotRow& row) noexcept
{
    return std::clamp ((int) (v - row.min), 0, (int) (row.max - row.min));
}

// X (field, prefix, conversion), in the table's order. "chVoices", "convIR", "convDecay" and
// "convRev" are not carried: the chorus runs two voices whatever the first says, and the other
// three only choose the response the loader gives the convolution.
#define KESTRUNE_SNAPSHOT_FIELDS(X)                     \
    X (wfGain, wfGain, tenth)                           \
    X (wfFold, wfFold, tenth)                           \
    X (wfMix, wfMix, tenth)                             \
    X (rvMix, rvMix, tenth)                             \
    X (rvLen, rvLen, reverbLength)                      \
    X (rvMod, rvMod, tenth)                             \
    X (rvMode, rvMode, roundedAway)                     \
    X (chDetune, chDetune, chorusDepth)                 \
    X (chMix, chMix, tenth)                             \
    X (satDrive, satDrive, tenth)                       \
    X (satMix, satMix, tenth)                           \
    X (dlyTime, dlyTime, knob)                          \
    X (dlyFb, dlyFb, tenth)                             \
    X (dlyMod, dlyMod, tenth)                           \
    X (dlyMix, dlyMix, tenth)                           \
    X (dlyLoop, dlyLoop, flag)                          \
    X (digRate, digRate, tenth)                         \
    X (digBits, digBits, tenth)                         \
    X (digMix, digMix, tenth)                           \
    X (dblMix, dblMix, knob)                            \
    X (harm.harmInterval, harmInterval, knob)           \
    X (harm.harmDetune, harmDetune, knob)               \
    X (harm.harmMix, harmMix, knob)                     \
    X (harm.harmMode, harmMode, nearest)                \
    X (stu.stuRate, stuRate, knob)                      \
    X (stu.stuPattern, stuPattern, patternIndex)        \
    X (stu.stuMix, stuMix, knob)                        \
    X (stu.stuSync, stuSync, flag)                      \
    X (panRate, panRate, knob)                          \
    X (panDepth, panDepth, knob)                        \
    X (panSpread, panSpread, knob)                      \
    X (panMix, panMix, knob)                            \
    X (panShape, panShape, nearest)                     \
    X (panSync, panSync, flag)                          \
    X (compThresh, compThresh, knob)                    \
    X (compRatio, compRatio, knob)                      \
    X (compGate, compGate, knob)                        \
    X (compMakeup, compMakeup, knob)                    \
    X (compFast, compFast, flag)                        \
    X (sdelayL, sdelayL, knob)                          \
    X (sdelayR, sdelayR, knob)                          \
    X (sdelayMix, sdelayMix, knob)                      \
    X (flng.flngRate, flngRate, knob)                   \
    X (flng.flngDepth, flngDepth, knob)                 \
    X (flng.flngFeedback, flngFeedback, knob)           \
    X (flng.flngMix, flngMix, knob)                     \
    X (flng.flngShape, flngShape, nearest)              \
    X (flng.flngSync, flngSync, flag)                   \
    X (phs.phsRate, phsRate, knob)                      \
    X (phs.phsDepth, phsDepth, knob)                    \
    X (phs.phsFeedback, phsFeedback, knob)              \
    X (phs.phsMix, phsMix, knob)                        \
    X (phs.phsShape, phsShape, nearest)                 \
    X (phs.phsSync, phsSync, flag)                      \
    X (phs.phsManual, phsManual, flag)                  \
    X (gran.granSize, granSize, knob)                   \
    X (gran.granScatter, granScatter, knob)             \
    X (gran.granPitch, granPitch, knob)                 \
    X (gran.granMix, granMix, knob)                     \
    X (gran.granFreeze, granFreeze, flag)               \
    X (gran.granChordMode, granChordMode, nearest)      \
    X (convWidth, convWidth, knob)                      \
    X (convMix, convMix, knob)                          \
    X (envAttack, envAttack, knob)                      \
    X (envSustain, envSustain, knob)                    \
    X (envMix, envMix, knob)

// One row per prefix, looked up once; a prefix named twice would define its row twice.
#define KESTRUNE_ROW(field, prefix, conversion) constexpr const SlotRow& prefix##Row = params::slotRow (#prefix);
KESTRUNE_SNAPSHOT_FIELDS (KESTRUNE_ROW)
#undef KESTRUNE_ROW

#define KESTRUNE_COUNT(field, prefix, conversion) +1
constexpr int carriedPrefixes = 0 KESTRUNE_SNAPSHOT_FIELDS (KESTRUNE_COUNT);
#undef KESTRUNE_COUNT
// Every prefix but the voices' and the four not carried.
static_assert (carriedPrefixes == (int) (std::size (params::slotHeadRows) + std::size (params::slotTailRows)) - 4);

// A default record is what the snapshot makes of default parameters.
constexpr FxParams defaultRecord {};
#define KESTRUNE_CHECK(field, prefix, conversion)                                             \
    static_assert (defaultRecord.field == conversion (prefix##Row.def, prefix##Row),           \
                   "the default record's " #field " is not its parameter's default");
KESTRUNE_SNAPSHOT_FIELDS (KESTRUNE_CHECK)
#undef KESTRUNE_CHECK

constexpr const SlotRow& dblGainRow = params::slotRow ("dblGain");
constexpr const SlotRow& dblPanRow = params::slotRow ("dblPan");
constexpr const SlotRow& dblDetRow = params::slotRow ("dblDet");
static_assert (defaultRecord.dblGain[0] == dblGainRow.def && defaultRecord.dblGain[3] == dblGainRow.def);
static_assert (defaultRecord.dblPan[0] == dblPanRow.def && defaultRecord.dblPan[3] == dblPanRow.def);
static_assert (defaultRecord.dblDet[0] == dblDetRow.def && defaultRecord.dblDet[3] == dblDetRow.def);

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
    const auto& t = slotParams;

    // A missing parameter reads as its default.
    const auto value = [this] (ParamPtr p, float missing) { return p != nullptr ? mv (p) : missing; };

    for (int b = 0; b < params::numBands; ++b)
    {
        auto& band = out[(size_t) b];
        band.level = value (bandLevelParam[b], bandLevelRow.def);
        band.mute = value (bandMuteParam[b], bandMuteRow.def) > 0.5f;
        band.solo = value (bandSoloParam[b], bandSoloRow.def) > 0.5f;

        for (int s = 0; s < params::numSlots; ++s)
        {
            auto& fx = band.fx[(size_t) s];
            fx.type = bands[(size_t) b].slots[s].getType();

            // An empty slot never runs, so its record is never read: skipping it keeps an
            // idle instance cheap.
            if (fx.type == fxNone)
                continue;

#define KESTRUNE_READ(field, prefix, conversion) \
    fx.field = conversion (value (t.prefix[b][s], prefix##Row.def), prefix##Row);
            KESTRUNE_SNAPSHOT_FIELDS (KESTRUNE_READ)
#undef KESTRUNE_READ

            for (int v = 0; v < params::numVoices; ++v)
            {
                fx.dblGain[(size_t) v] = value (t.dblGain[b][s][v], dblGainRow.def);
                fx.dblPan[(size_t) v] = value (t.dblPan[b][s][v], dblPanRow.def);
                fx.dblDet[(size_t) v] = value (t.dblDet[b][s][v], dblDetRow.def);
            }
        }
    }

    return out;
}
