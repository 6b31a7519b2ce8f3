/*
 * Keeps two address-sorted lists of parameters and, for each, a private value that trails the
 * parameter's atomic. Each step moves the continuous values part of the way, copies the switch
 * values over only at zero fade gain, and then advances that gain through idle, fadingOut and
 * fadingIn. The wake lists narrow which items a step reads; after the lists or values were
 * replaced, one full pass rebuilds them. Readers fetch values through lookup or valueAddress.
 */
#include "Glide.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace vantle::dsp
{
namespace
{
    bool byAddress (const Glide::Item& a, const Glide::Item& b) noexcept
    {
        // The built-in < promises no order between pointers to unrelated objects; std::less does,
        // and the binary searches depend on it.
        return std::less<const std::atomic<float>*>() (a.param, b.param);
    }

    std::vector<Glide::Item>::iterator locate (std::vector<Glide::Item>& list, const std::atomic<float>* p)
    {
        auto it = std::lower_bound (list.begin(), list.end(), Glide::Item { p, 0.0f }, byAddress);
        return (it != list.end() && it->param == p) ? it : list.end();
    }

    // Keeps the list ordered by address as it grows; sorting after every append made a
    // full registration, which runs under the processor lock, take milliseconds.
    void insertSorted (std::vector<Glide::Item>& list, Glide::Item item)
    {
        list.insert (std::lower_bound (list.begin(), list.end(), item, byAddress), item);
    }

    // A non-finite raw value must never enter the glide's state.
    float loadFinite (const std::atomic<float>* p, float fallback) noexcept
    {
        const float v = p->load (std::memory_order_acquire);
        return std::isfinite (v) ? v : fallback;
    }
} // namespace

const Glide::Item* Glide::find (const std::vector<Item>& list, const std::atomic<float>* p) noexcept
{
    auto it = std::lower_bound (list.begin(), list.end(), Item { p, 0.0f }, byAddress);
    return (it != list.end() && it->param == p) ? &*it : nullptr;
}

void Glide::addContinuous (const std::atomic<float>* p)
{
    // A parameter already registered as a switch stays one; with the erase in addSwitch, this
    // keeps it in one list at most.
    if (p == nullptr || find (continuous, p) != nullptr || find (switches, p) != nullptr)
        return;

    insertSorted (continuous, { p, loadFinite (p, 0.0f) });
    // The insertion shifts the indices behind it, so the wake lists must be rebuilt before they
    // are used again.
    rescan = true;
}

void Glide::addSwitch (const std::atomic<float>* p)
{
    if (p == nullptr || find (switches, p) != nullptr)
        return;

    if (auto it = locate (continuous, p); it != continuous.end())
        continuous.erase (it);

    insertSorted (switches, { p, loadFinite (p, 0.0f) });
    rescan = true;
}

void Glide::clear()
{
    continuous.clear();
    switches.clear();
    rescan = true;
}

void Glide::reset (double sr)
{
    sampleRate = sr > 1.0 ? sr : 48000.0;

    for (auto& item : continuous)
        item.value = loadFinite (item.param, item.value);
    for (auto& item : switches)
        item.value = loadFinite (item.param, item.value);

    fadeState = FadeState::idle;
    fadeGain = prevFadeGain = 1.0f;
    applyPending = false;
    rescan = true;
}

namespace
{
    // One item's glide step; true when it still differs from its parameter.
    inline bool glideItem (Glide::Item& item, float a) noexcept
    {
        // Settled on its parameter: the step would leave it as it is.
        const float raw = item.param->load (std::memory_order_acquire);
        if (raw == item.value)
            return false;

        // A non-finite parameter makes the item its own target: the value stays put, and the final
        // comparison keeps the item awake.
        const float t = std::isfinite (raw) ? raw : item.value;
        // Near the target the value snaps, within about 0.001 for a target of 1000; ever smaller
        // float steps could otherwise round away and leave the item awake for good.
        if (std::abs (t - item.value) < std::abs (t) * 0.000001f + 0.0000001f)
            item.value = t;
        else
            item.value += (t - item.value) * (1.0f - a);
        return raw != item.value;
    }
} // namespace

void Glide::prepareHints()
{
    hints.continuous.assign (continuous.size(), 0);
    hints.switches.assign (switches.size(), 0);
    hints.continuousWoken.assign (continuous.size(), 0);
    hints.switchWoken.assign (switches.size(), 0);
    hints.continuousCount = hints.switchCount = 0;
    rescan = true;
}

void Glide::wakeContinuous (std::size_t index) noexcept
{
    // The flag admits an index once until it settles, so the count stays within the room
    // prepareHints made. An index outside the list is ignored.
    if (index < hints.continuousWoken.size() && hints.continuousWoken[index] == 0)
    {
        hints.continuousWoken[index] = 1;
        hints.continuous[hints.continuousCount++] = (std::uint32_t) index;
    }
}

void Glide::wakeSwitch (std::size_t index) noexcept
{
    if (index < hints.switchWoken.size() && hints.switchWoken[index] == 0)
    {
        hints.switchWoken[index] = 1;
        hints.switches[hints.switchCount++] = (std::uint32_t) index;
    }
}

const float* Glide::valueAddress (const std::atomic<float>* p) const noexcept
{
    if (const auto* item = find (continuous, p))
        return &item->value;
    if (const auto* item = find (switches, p))
        return &item->value;
    return nullptr;
}

int Glide::continuousIndex (const std::atomic<float>* p) const noexcept
{
    const auto* item = find (continuous, p);
    return item != nullptr ? (int) (item - continuous.data()) : -1;
}

int Glide::switchIndex (const std::atomic<float>* p) const noexcept
{
    const auto* item = find (switches, p);
    return item != nullptr ? (int) (item - switches.data()) : -1;
}

void Glide::stepAll (float a) noexcept
{
    for (auto& item : continuous)
        glideItem (item, a);
}

void Glide::stepWoken (float a) noexcept
{
    // Survivors are packed to the front in place, as kept never passes j. If 4, 7 and 9 are awake
    // and 7 settles, the list becomes 4, 9 and the cleared flag lets 7 be woken again.
    std::size_t kept = 0;
    for (std::size_t j = 0; j < hints.continuousCount; ++j)
    {
        const auto index = hints.continuous[j];
        if (glideItem (continuous[index], a))
            hints.continuous[kept++] = index;
        else
            hints.continuousWoken[index] = 0;
    }
    hints.continuousCount = kept;
}

// Any woken switch whose parameter differs; those that do not are put back to sleep.
bool Glide::anySwitchMoved() noexcept
{
    bool moved = false;
    std::size_t kept = 0;
    for (std::size_t j = 0; j < hints.switchCount; ++j)
    {
        const auto index = hints.switches[j];
        const auto& item = switches[index];
        // Compared, not updated: a moved switch keeps its old value and stays awake until the fade
        // reaches zero. The loop has no early exit because settled entries must leave the list.
        if (item.value != loadFinite (item.param, item.value))
        {
            moved = true;
            hints.switches[kept++] = index;
        }
        else
        {
            hints.switchWoken[index] = 0;
        }
    }
    hints.switchCount = kept;
    return moved;
}

void Glide::step (int m) noexcept
{
    // Deriving the factor from m keeps the glide time independent of the step length: at 48000 Hz,
    // 96 samples give exp(-0.1), about 0.905, so 9.5 % of the distance is covered.
    const float a = std::exp (-(float) m / (float) (0.02 * sampleRate));

    // Until prepareHints has run after a registration, the flag arrays can differ in size from the
    // lists, and indexing them could leave their bounds.
    const bool sized = hints.continuousWoken.size() == continuous.size() && hints.switchWoken.size() == switches.size();
    const bool woken = hinted && sized && ! rescan;
    if (woken)
    {
        stepWoken (a);
    }
    else
    {
        stepAll (a);
        if (hinted && sized)
        {
            // Every item that has not settled stays awake, and every switch is looked at once.
            hints.continuousCount = 0;
            for (std::size_t i = 0; i < continuous.size(); ++i)
            {
                const bool differs = continuous[i].param->load (std::memory_order_acquire) != continuous[i].value;
                hints.continuousWoken[i] = differs ? 1 : 0;
                if (differs)
                    hints.continuous[hints.continuousCount++] = (std::uint32_t) i;
            }
            for (std::size_t i = 0; i < switches.size(); ++i)
            {
                hints.switchWoken[i] = 1;
                hints.switches[i] = (std::uint32_t) i;
            }
            hints.switchCount = switches.size();
            rescan = false;
        }
    }

    // The gain hit zero in the previous step, whose ramp still belonged to the old values. The
    // switches change together now, and the rise begins in this same step.
    if (applyPending)
    {
        for (auto& item : switches)
            item.value = loadFinite (item.param, item.value);
        applyPending = false;
        fadeState = FadeState::fadingIn;
    }

    // A full fade takes 144 samples at 48000 Hz. With m = 32 the gain falls by 0.222 a step and
    // reaches zero on the fifth.
    const float fadeStep = (float) m / (float) (sampleRate * 0.003);
    prevFadeGain = fadeGain;

    // A switch that moves during the fade-out is picked up by the pending copy; one that moves
    // during the fade-in still differs at idle and starts another fade.
    if (fadeState == FadeState::idle)
    {
        bool moved = false;
        if (woken || (hinted && sized))
        {
            moved = anySwitchMoved();
        }
        else
        {
            for (const auto& item : switches)
            {
                if (item.value != loadFinite (item.param, item.value))
                {
                    moved = true;
                    break;
                }
            }
        }
        if (moved)
            fadeState = FadeState::fadingOut;
    }

    if (fadeState == FadeState::fadingOut)
    {
        fadeGain = std::max (fadeGain - fadeStep, 0.0f);
        if (fadeGain <= 0.0f)
            applyPending = true;
    }
    else if (fadeState == FadeState::fadingIn)
    {
        fadeGain = std::min (fadeGain + fadeStep, 1.0f);
        if (fadeGain >= 1.0f)
            fadeState = FadeState::idle;
    }
}

float Glide::lookup (const std::atomic<float>* p) const noexcept
{
    const auto key = reinterpret_cast<std::uintptr_t> (p);
    // The top six bits of the product pick one of 64 entries; colliding parameters overwrite each
    // other and only cost a new search. This const method writes the memo, so two threads must not
    // call it at once.
    auto& m = memo[(std::size_t) (((key >> 3) * 0x9E3779B97F4A7C15ull) >> 58) % memoSize];
    if (p != nullptr && m.param == p)
    {
        const auto& list = m.inSwitches ? switches : continuous;
        if (m.index < list.size() && list[m.index].param == p)
            return list[m.index].value;
    }

    // A parameter is in at most one list, so where the memo found it is where the searches would.
    if (const auto* item = find (continuous, p))
    {
        m = { p, (std::size_t) (item - continuous.data()), false };
        return item->value;
    }
    if (const auto* item = find (switches, p))
    {
        m = { p, (std::size_t) (item - switches.data()), true };
        return item->value;
    }
    return p != nullptr ? p->load (std::memory_order_relaxed) : 0.0f;
}
} // namespace vantle::dsp
