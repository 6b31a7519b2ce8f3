#pragma once

#include <algorithm>
#include <array>
#include <string_view>

#include <juce_core/juce_core.h>

#include "dsp/EffectCatalogue.h"

// Effect display names and the effect menu's fixed order and item IDs.
namespace slots
{
// The name shown in the menu and on a panel's name box; empty for none and for any
// number that is no effect type.
juce::String fxName (int type);

struct FxMenuItem
{
    int itemId;
    int type;
};

// Alphabetical, with each effect's own item ID.
inline constexpr auto fxMenuItems = [] {
    std::array<FxMenuItem, numFxTypes - 1> items {};
    for (int t = 1; t < numFxTypes; ++t)
        items[(size_t) t - 1] = { fx::describe (t)->menuId, t };
    std::sort (items.begin(), items.end(), [] (const FxMenuItem& a, const FxMenuItem& b) {
        return std::string_view (fx::describe (a.type)->name) < std::string_view (fx::describe (b.type)->name);
    });
    return items;
}();

// The type a menu result stands for; 0 for a dismissal or an unknown result.
int fxTypeForMenuResult (int result) noexcept;

inline bool isEffectType (int type) noexcept { return fx::isEffectType (type); }
} // namespace slots
