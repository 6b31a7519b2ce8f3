#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vantle::dsp
{
// Smooths continuous parameters with a 20 ms one-pole and switches stepped ones
// under a 3 ms fade-out and fade-in of the output. Audio thread, or under the processor lock.
class Glide
{
public:
    struct Item
    {
        const std::atomic<float>* param = nullptr;
        float value = 0.0f;
    };

    enum class FadeState { idle, fadingOut, fadingIn };

    void addContinuous (const std::atomic<float>* p);
    void addSwitch (const std::atomic<float>* p);
    void clear();
    // Exchanges the registered lists with another glide's and keeps this one's running fade, so
    // that a registration can be built away from the audio thread and handed over at once.
    void swapLists (Glide& other) noexcept
    {
        continuous.swap (other.continuous);
        switches.swap (other.switches);
        hints.swap (other.hints);
        rescan = other.rescan = true;
    }

    // Change hints. A glide that is told of every change of its parameters (its owner listens
    // to them) visits only the items woken since they last settled, instead of reading every
    // parameter each step: the values come out the same, the memory touched is a few lines.
    // Off by default: then every step reads every item, as a glide without an owner must.
    void useHints (bool on) noexcept { hinted = on; rescan = true; }
    // Sizes the hint lists for the registered items; not on the audio thread.
    void prepareHints();
    // Audio thread, before the step: the parameter of an item changed.
    void wakeContinuous (std::size_t index) noexcept;
    void wakeSwitch (std::size_t index) noexcept;
    // Where a registered parameter's glided value lives (valid while the lists are); null otherwise.
    const float* valueAddress (const std::atomic<float>* p) const noexcept;
    // An item's index in its list, or -1.
    int continuousIndex (const std::atomic<float>* p) const noexcept;
    int switchIndex (const std::atomic<float>* p) const noexcept;

    void reset (double sampleRate);
    void step (int numSamples) noexcept;
    float lookup (const std::atomic<float>* p) const noexcept;

    // True when the last step left every item on its parameter and no switch or fade under way,
    // as far as the change hints tell: until a parameter wakes an item, lookups give the same values.
    bool atRest() const noexcept
    {
        return hinted && ! rescan && hints.continuousCount == 0 && hints.switchCount == 0
               && fadeState == FadeState::idle && ! applyPending;
    }

    float getFadeGain() const noexcept { return fadeGain; }
    float getPrevFadeGain() const noexcept { return prevFadeGain; }
    FadeState getFadeState() const noexcept { return fadeState; }
    double getSampleRate() const noexcept { return sampleRate; }

    const std::vector<Item>& getContinuous() const noexcept { return continuous; }
    const std::vector<Item>& getSwitches() const noexcept { return switches; }

private:
    static const Item* find (const std::vector<Item>& list, const std::atomic<float>* p) noexcept;

    // Where recent lookups found their items. A hit is checked against the lists as they are
    // now, so a registration never leaves a stale answer; the same few parameters are looked
    // up every sub-block, and this saves their two binary searches.
    struct Memo
    {
        const std::atomic<float>* param = nullptr;
        std::size_t index = 0;
        bool inSwitches = false;
    };
    static constexpr std::size_t memoSize = 64;
    mutable std::array<Memo, memoSize> memo {};

    void stepAll (float a) noexcept;
    void stepWoken (float a) noexcept;
    bool anySwitchMoved() noexcept;

    std::vector<Item> continuous, switches;

    // The items that may differ from their parameters; every other item equals its parameter.
    struct Hints
    {
        std::vector<std::uint32_t> continuous, switches;   // room for every item
        std::vector<std::uint8_t> continuousWoken, switchWoken;
        std::size_t continuousCount = 0, switchCount = 0;

        void swap (Hints& other) noexcept
        {
            continuous.swap (other.continuous);
            switches.swap (other.switches);
            continuousWoken.swap (other.continuousWoken);
            switchWoken.swap (other.switchWoken);
            std::swap (continuousCount, other.continuousCount);
            std::swap (switchCount, other.switchCount);
        }
    };
    Hints hints;
    bool hinted = false;
    // Set when the lists or values were replaced: the next step reads every item and wakes those
    // that have not settled.
    bool rescan = true;
    double sampleRate = 48000.0;
    FadeState fadeState = FadeState::idle;
    float fadeGain = 1.0f, prevFadeGain = 1.0f;
    bool applyPending = false;
};
} // namespace vantle::dsp
