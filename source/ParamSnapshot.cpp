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

using params::refIndex;
using params::voiceRefIndex;

// X (effect, field, prefix, conversion), in the table's order; the effect is the only one that
// reads the field. "chVoices", "convIR", "convDecay" and "convRev" are not carried: the chorus
// runs two voices whatever the first says, and the other three only choose the response the
// loader gives the convolution.
#define KESTRUNE_SNAPSHOT_FIELDS(X)                                 \
    X (fxWavefolder, wfGain, wfGain, tenth)                     \
    X (fxWavefolder, wfFold, wfFold, tenth)                     \
    X (fxWavefolder, wfMix, wfMix, tenth)                       \
    X (fxReverb, rvMix, rvMix, tenth)                           \
    X (fxReverb, rvLen, rvLen, reverbLength)                    \
    X (fxReverb, rvMod, rvMod, tenth)                           \
    X (fxReverb, rvMode, rvMode, roundedAway)                   \
    X (fxChorus, chDetune, chDetune, chorusDepth)               \
    X (fxChorus, chMix, chMix, tenth)                           \
    X (fxSaturation, satDrive, satDrive, tenth)                 \
    X (fxSaturation, satMix, satMix, tenth)                     \
    X (fxDelay, dlyTime, dlyTime, knob)                         \
    X (fxDelay, dlyFb, dlyFb, tenth)                            \
    X (fxDelay, dlyMod, dlyMod, tenth)                          \
    X (fxDelay, dlyMix, dlyMix, tenth)                          \
    X (fxDelay, dlyLoop, dlyLoop, flag)                         \
    X (fxDigital, digRate, digRate, tenth)                      \
    X (fxDigital, digBits, digBits, tenth)                      \
    X (fxDigital, digMix, digMix, tenth)                        \
    X (fxDoubler, dblMix, dblMix, knob)                         \
    X (fxHarmonizer, harm.harmInterval, harmInterval, knob)     \
    X (fxHarmonizer, harm.harmDetune, harmDetune, knob)         \
    X (fxHarmonizer, harm.harmMix, harmMix, knob)               \
    X (fxHarmonizer, harm.harmMode, harmMode, nearest)          \
    X (fxStutter, stu.stuRate, stuRate, knob)                   \
    X (fxStutter, stu.stuPattern, stuPattern, patternIndex)     \
    X (fxStutter, stu.stuMix, stuMix, knob)                     \
    X (fxStutter, stu.stuSync, stuSync, flag)                   \
    X (fxPanner, panRate, panRate, knob)                        \
    X (fxPanner, panDepth, panDepth, knob)                      \
    X (fxPanner, panSpread, panSpread, knob)                    \
    X (fxPanner, panMix, panMix, knob)                          \
    X (fxPanner, panShape, panShape, nearest)                   \
    X (fxPanner, panSync, panSync, flag)                        \
    X (fxCompressor, compThresh, compThresh, knob)              \
    X (fxCompressor, compRatio, compRatio, knob)                \
    X (fxCompressor, compGate, compGate, knob)                  \
    X (fxCompressor, compMakeup, compMakeup, knob)              \
    X (fxCompressor, compFast, compFast, flag)                  \
    X (fxSampleDelay, sdelayL, sdelayL, knob)                   \
    X (fxSampleDelay, sdelayR, sdelayR, knob)                   \
    X (fxSampleDelay, sdelayMix, sdelayMix, knob)               \
    X (fxFlanger, flng.flngRate, flngRate, knob)                \
    X (fxFlanger, flng.flngDepth, flngDepth, knob)              \
    X (fxFlanger, flng.flngFeedback, flngFeedback, knob)        \
    X (fxFlanger, flng.flngMix, flngMix, knob)                  \
    X (fxFlanger, flng.flngShape, flngShape, nearest)           \
    X (fxFlanger, flng.flngSync, flngSync, flag)                \
    X (fxPhaser, phs.phsRate, phsRate, knob)                    \
    X (fxPhaser, phs.phsDepth, phsDepth, knob)                  \
    X (fxPhaser, phs.phsFeedback, phsFeedback, knob)            \
    X (fxPhaser, phs.phsMix, phsMix, knob)                      \
    X (fxPhaser, phs.phsShape, phsShape, nearest)               \
    X (fxPhaser, phs.phsSync, phsSync, flag)                    \
    X (fxPhaser, phs.phsManual, phsManual, flag)                \
    X (fxGranular, gran.granSize, granSize, knob)               \
    X (fxGranular, gran.granScatter, granScatter, knob)         \
    X (fxGranular, gran.granPitch, granPitch, knob)             \
    X (fxGranular, gran.granMix, granMix, knob)                 \
    X (fxGranular, gran.granFreeze, granFreeze, flag)           \
    X (fxGranular, gran.granChordMode, granChordMode, nearest)  \
    X (fxConvolution, convWidth, convWidth, knob)               \
    X (fxConvolution, convMix, convMix, knob)                   \
    X (fxEnvelope, envAttack, envAttack, knob)                  \
    X (fxEnvelope, envSustain, envSustain, knob)                \
    X (fxEnvelope, envMix, envMix, knob)

// One row per prefix, looked up once; a prefix named twice would define its row twice.
#define KESTRUNE_ROW(effect, field, prefix, conversion)                      \
    constexpr const SlotRow& prefix##Row = params::slotRow (#prefix);    \
    constexpr int prefix##Ref = refIndex (#prefix);
KESTRUNE_SNAPSHOT_FIELDS (KESTRUNE_ROW)
#undef KESTRUNE_ROW

#define KESTRUNE_COUNT(effect, field, prefix, conversion) +1
constexpr int carriedPrefixes = 0 KESTRUNE_SNAPSHOT_FIELDS (KESTRUNE_COUNT);
#undef KESTRUNE_COUNT
// Every prefix but the voices' and the four not carried.
static_assert (carriedPrefixes == (int) (std::size (params::slotHeadRows) + std::size (params::slotTailRows)) - 4);

// A default record is what the snapshot makes of default parameters.
constexpr FxParams defaultRecord {};
#define KESTRUNE_CHECK(effect, field, prefix, conversion)                                             \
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
            if (fx.type == fxNone)
                continue;

            const ParamRef* refs = slotRefs[b][s];
#define KESTRUNE_READ(effect, field, prefix, conversion)                                       \
    if (fx.type == effect)                                                                     \
        fx.field = conversion (mv (refs[prefix##Ref], prefix##Row.def), prefix##Row);
            KESTRUNE_SNAPSHOT_FIELDS (KESTRUNE_READ)
#undef KESTRUNE_READ

            if (fx.type == fxDoubler)
            {
                for (int v = 0; v < params::numVoices; ++v)
                {
                    fx.dblGain[(size_t) v] = mv (refs[voiceRefIndex (v, 0)], dblGainRow.def);
                    fx.dblPan[(size_t) v] = mv (refs[voiceRefIndex (v, 1)], dblPanRow.def);
                    fx.dblDet[(size_t) v] = mv (refs[voiceRefIndex (v, 2)], dblDetRow.def);
                }
            }
        }
    }

    return out;
}
