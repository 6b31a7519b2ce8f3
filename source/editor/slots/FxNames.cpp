/*
 * Turns effect types into display names and menu results into types; unknown numbers give an empty
 * name or fxNone.
 */
#include "FxNames.h"

namespace slots
{
juce::String fxName (int type)
{
    const auto* d = fx::describe (type);
    return d != nullptr ? juce::String (d->name) : juce::String();
}

int fxTypeForMenuResult (int result) noexcept
{
    for (const auto& item : fxMenuItems)
        if (item.itemId == result)
            return item.type;
    return fxNone;
}
} // namespace slots
