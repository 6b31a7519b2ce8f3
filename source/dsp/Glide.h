#pragma once

#include <atomic>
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
    }

    void reset (double sampleRate);
    void step (int numSamples) noexcept;
    float lookup (const std::atomic<float>* p) const noexcept;

    float getFadeGain() const noexcept { return fadeGain; }
    float getPrevFadeGain() const noexcept { return prevFadeGain; }
    FadeState getFadeState() const noexcept { return fadeState; }
    double getSampleRate() const noexcept { return sampleRate; }

    const std::vector<Item>& getContinuous() const noexcept { return continuous; }
    const std::vector<Item>& getSwitches() const noexcept { return switches; }

private:
    static const Item* find (const std::vector<Item>& list, const std::atomic<float>* p) noexcept;

    std::vector<Item> continuous, switches;
    double sampleRate = 48000.0;
    FadeState fadeState = FadeState::idle;
    float fadeGain = 1.0f, prevFadeGain = 1.0f;
    bool applyPending = false;
};
} // namespace vantle::dsp
