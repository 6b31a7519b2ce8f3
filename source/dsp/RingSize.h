#pragma once

#include <cmath>
#include <vector>

namespace vantle::dsp
{
// The shortest power of two holding `slots` entries, never more than `cap` (a power of two).
// Rings that mask their positions need a power of two; a full cap keeps the sound of a
// ring that never shrinks.
inline int powerOfTwoRing (double slots, int cap) noexcept
{
    if (! (slots < (double) cap))
        return cap;

    int size = 1;
    while ((double) size < slots)
        size <<= 1;
    return size;
}

// Preparation thread only. Reallocates a ring whose length changes (releasing the old
// memory) and keeps one whose length stays; true when it was reallocated.
inline bool resizeRing (std::vector<float>& ring, int size)
{
    if ((int) ring.size() == size && (int) ring.capacity() == size)
        return false;

    std::vector<float> (static_cast<size_t> (size), 0.0f).swap (ring);
    return true;
}

// std::fmod (x, n) for a power of two n, without the library call where it is not needed: for
// 0 <= x < 2^52 the quotient and the product are exact, so the remainder is the same value.
inline double wrapToPowerOfTwo (double x, double n) noexcept
{
    if (x >= 0.0 && x < 4503599627370496.0)
        return x - n * std::floor (x * (1.0 / n));
    return std::fmod (x, n);
}

// Preparation or message thread, never while the ring plays: gives the memory back.
inline void freeRing (std::vector<float>& ring) noexcept
{
    std::vector<float>().swap (ring);
}
} // namespace vantle::dsp
