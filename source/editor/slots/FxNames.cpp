/*
 * Turns effect type numbers into display names and menu item IDs into types; a number that neither
 * lookup knows gives an empty string or fxNone.
 */
#include "FxNames.h"

namespace slots
{
namespace
{
// Indexed by type, so a new name must sit at its type's own number; entry 0 stands for none.
constexpr const char* names[numFxTypes] = { "",           "wavefolder", "reverb",       "chorus",  "saturation",
                                            "delay",      "digital",    "doubler",      "harmonizer", "stutter",
                                            "panner",     "compressor", "sample delay", "flanger", "phaser",
                                            "granular",   "convolution", "envelope" };
} // namespace

juce::String fxName (int type)
{
    return isEffectType (type) ? juce::String (names[type]) : juce::String();
}

int fxTypeForMenuResult (int result) noexcept
{
    for (const auto& item : fxMenuItems)
        if (item.itemId == result)
            return item.type;
    return fxNone;
}
} // namespace slots
