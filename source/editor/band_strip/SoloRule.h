#pragma once

#include <array>

namespace bandstrip
{
using SoloSet = std::array<bool, 3>;

// The solo states after a click on band's solo button, from the states before the click.
// A plain click soloes this band alone, or clears every solo when it was soloed; with the
// add key (Ctrl, Cmd on macOS) the band joins the soloed bands and the others keep theirs.
constexpr SoloSet soloAfterClick (SoloSet before, int band, bool addKey) noexcept
{
    if (band < 0 || band >= (int) before.size())
        return before;

    const bool wasSoloed = before[(size_t) band];
    SoloSet after = addKey ? before : SoloSet {};
    after[(size_t) band] = addKey || ! wasSoloed;
    return after;
}
} // namespace bandstrip
