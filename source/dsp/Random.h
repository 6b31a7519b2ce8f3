#pragma once

#include <atomic>
#include <cstdint>

namespace vantle::dsp
{
// Process-wide pseudo-random numbers for the audio thread: lock-free and
// wait-free, unlike the platform's rand. Same range as glibc's rand.
constexpr int randomMax = 0x7fffffff;

// The sequence's position; tests that compare renders start each render from the same one.
inline std::atomic<std::uint64_t> randomCounter { 0x9e3779b97f4a7c15ull };

inline int nextRandom() noexcept
{
    std::uint64_t z = randomCounter.fetch_add (0x9e3779b97f4a7c15ull, std::memory_order_relaxed);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return (int) (z >> 33);
}
} // namespace vantle::dsp
