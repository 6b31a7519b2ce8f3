#pragma once

#include <array>

#include <juce_core/juce_core.h>

#include "dsp/FxParams.h"

// Effect display names and the effect menu's fixed order and item IDs.
namespace slots
{
// The name shown in the menu and on a panel's name box; empty for none and for any
// number outside 1..17.
juce::String fxName (int type);

struct FxMenuItem
{
    int itemId;
    int type;
};

// Alphabetical; reverb, chorus and wavefolder carry the IDs 1, 2 and 3.
inline constexpr std::array<FxMenuItem, 17> fxMenuItems { {
    { 2, fxChorus },        { 11, fxCompressor }, { 16, fxConvolution }, { 5, fxDelay },
    { 6, fxDigital },       { 7, fxDoubler },     { 17, fxEnvelope },    { 13, fxFlanger },
    { 15, fxGranular },     { 8, fxHarmonizer },  { 10, fxPanner },      { 14, fxPhaser },
    { 1, fxReverb },        { 12, fxSampleDelay }, { 4, fxSaturation },  { 9, fxStutter },
    { 3, fxWavefolder },
} };

// The type a menu result stands for; 0 for a dismissal or an unknown result.
int fxTypeForMenuResult (int result) noexcept;

inline bool isEffectType (int type) noexcept { return type >= 1 && type < numFxTypes; }
} // namespace slots
