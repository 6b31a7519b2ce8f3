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
    if (p == nullptr || find (continuous, p) != nullptr || find (switches, p) != nullptr)
        return;

    insertSorted (continuous, { p, loadFinite (p, 0.0f) });
}

void Glide::addSwitch (const std::atomic<float>* p)
{
    if (p == nullptr || find (switches, p) != nullptr)
        return;

    if (auto it = locate (continuous, p); it != continuous.end())
        continuous.erase (it);

    insertSorted (switches, { p, loadFinite (p, 0.0f) });
}

void Glide::clear()
{
    continuous.clear();
    switches.clear();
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
}

void Glide::step (int m) noexcept
{
    const float a = std::exp (-(float) m / (float) (0.02 * sampleRate));

    for (auto& item : continuous)
    {
        // Settled on its parameter: the step would leave it as it is.
        const float raw = item.param->load (std::memory_order_acquire);
        if (raw == item.value)
            continue;

        const float t = std::isfinite (raw) ? raw : item.value;
        if (std::abs (t - item.value) < std::abs (t) * 0.000001f + 0.0000001f)
            item.value = t;
        else
            item.value += (t - item.value) * (1.0f - a);
    }

    if (applyPending)
    {
        for (auto& item : switches)
            item.value = loadFinite (item.param, item.value);
        applyPending = false;
        fadeState = FadeState::fadingIn;
    }

    const float fadeStep = (float) m / (float) (sampleRate * 0.003);
    prevFadeGain = fadeGain;

    if (fadeState == FadeState::idle)
    {
        for (const auto& item : switches)
        {
            if (item.value != loadFinite (item.param, item.value))
            {
                fadeState = FadeState::fadingOut;
                break;
            }
        }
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
