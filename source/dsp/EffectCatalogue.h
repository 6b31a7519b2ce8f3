/*
 * Collects the effect classes in one compile-time list and derives two tables from it:
 * descriptions indexed by type, and a flat array of all parameter rows. List order is type order,
 * so a type number doubles as the table index, with entry 0 null for an empty slot. The static
 * assertions check the list's length, order, prefixes, menu IDs and panels, so a mismatch in these
 * stops the build. Adding an effect takes a new FxType value, a higher numFxTypes and a place at
 * the matching position in the list.
 */
#pragma once

#include <array>
#include <string_view>

#include "ChorusEffect.h"
#include "CompressorEffect.h"
#include "ConvolutionEffect.h"
#include "DelayEffect.h"
#include "DigitalEffect.h"
#include "DoublerEffect.h"
#include "EnvelopeEffect.h"
#include "FlangerEffect.h"
#include "GranularEffect.h"
#include "HarmonizerEffect.h"
#include "PannerEffect.h"
#include "PhaserEffect.h"
#include "ReverbEffect.h"
#include "SampleDelayEffect.h"
#include "SaturationEffect.h"
#include "StutterEffect.h"
#include "WavefolderEffect.h"

// Every effect, in type order. The parameter layout's slot rows, the snapshot, the slot's
// dispatch and the editor's panels, names, menu and tooltips all come from this one list.
namespace fx
{
template <Effect... E>
struct List
{
    static constexpr int size = (int) sizeof...(E);
};

using Effects = List<WavefolderEffect, ReverbEffect, ChorusEffect, SaturationEffect, DelayEffect, DigitalEffect,
                     DoublerEffect, HarmonizerEffect, StutterEffect, PannerEffect, CompressorEffect, SampleDelayEffect,
                     FlangerEffect, PhaserEffect, GranularEffect, ConvolutionEffect, EnvelopeEffect>;

// 17 effects and the null entry make 18. The count alone would let one type stand in for another;
// typesInOrder below rules that out.
static_assert (Effects::size + 1 == numFxTypes, "every effect type is in the list, and only once");

namespace detail
{
template <typename... E>
constexpr std::array<const EffectDescription*, numFxTypes> describeAll (List<E...>)
{
    return { nullptr, &E::description... };
}
} // namespace detail

// By type; null for none.
inline constexpr std::array<const EffectDescription*, numFxTypes> descriptions = detail::describeAll (Effects {});

constexpr bool isEffectType (int type) noexcept { return type >= 1 && type < numFxTypes; }

// The range test must come before the lookup: a negative type cast to size_t would index far past
// the table. Types 0 and 18 both give null, so callers have to check the result.
constexpr const EffectDescription* describe (int type) noexcept
{
    return isEffectType (type) ? descriptions[(size_t) type] : nullptr;
}

// Kept apart from the filling below because the array needs its size as a constant before it can
// be declared. Both loops start at 1, since entry 0 is null.
constexpr int countRows()
{
    int n = 0;
    for (int t = 1; t < numFxTypes; ++t)
        n += (int) descriptions[(size_t) t]->rows.size();
    return n;
}

// Every effect's rows, effect by effect in type order.
inline constexpr auto allRows = [] {
    std::array<ParamRow, countRows()> rows {};
    size_t i = 0;
    for (int t = 1; t < numFxTypes; ++t)
        for (const auto& row : descriptions[(size_t) t]->rows)
            rows[i++] = row;
    return rows;
}();

namespace detail
{
// If reverb and chorus changed places, index 2 would hold type 3 and the build would stop.
constexpr bool typesInOrder()
{
    for (int t = 1; t < numFxTypes; ++t)
        if (descriptions[(size_t) t]->type != t)
            return false;
    return true;
}

constexpr bool prefixesUnique()
{
    for (size_t i = 0; i < allRows.size(); ++i)
        for (size_t j = i + 1; j < allRows.size(); ++j)
            if (std::string_view (allRows[i].prefix) == allRows[j].prefix)
                return false;
    return true;
}

constexpr bool menuIdsUnique()
{
    for (int a = 1; a < numFxTypes; ++a)
        for (int b = a + 1; b < numFxTypes; ++b)
            if (descriptions[(size_t) a]->menuId == descriptions[(size_t) b]->menuId)
                return false;
    return true;
}

// A panel shows at most four knobs, each in its own place, and one control of each other kind.
constexpr bool panelsFit()
{
    for (int t = 1; t < numFxTypes; ++t)
    {
        const auto& d = *descriptions[(size_t) t];
        bool knobTaken[4] {};
        // Indexed by the Control value, none = 0 to toggle = 5, so a further enumerator needs a
        // longer array.
        int others[6] {};
        for (const auto& row : d.rows)
        {
            if (row.control == Control::knob)
            {
                // The range is tested before knobTaken is indexed; the default position of -1
                // fails here.
                if (row.knob < 0 || row.knob > 3 || knobTaken[row.knob] || row.label == nullptr || row.tip == nullptr)
                    return false;
                knobTaken[row.knob] = true;
            }
            else if (row.control != Control::none && ++others[(int) row.control] > 1)
                return false;
        }
        // Holds both ways: a choice row needs a choice kind in the description, and a choice kind
        // needs its row. The toggle and its text are paired likewise.
        if ((others[(int) Control::choice] == 1) != (d.choice != Choice::none))
            return false;
        if ((others[(int) Control::toggle] == 1) != (d.toggleText != nullptr))
            return false;
    }
    return true;
}
} // namespace detail

static_assert (detail::typesInOrder(), "the list runs in type order");
static_assert (detail::prefixesUnique(), "a parameter prefix belongs to one row");
static_assert (detail::menuIdsUnique());
static_assert (detail::panelsFit());
} // namespace fx
