/*
 * Derives two things from one hashed value noise: how far an outline vertex is displaced, and the
 * ink and opacity of a grain pixel. A lattice point is hashed to a number, the four around a
 * position are blended, and jitter and grain sample the blend at their own scales and seeds. There
 * is no state, so equal arguments give equal results in any order of calls.
 */
#pragma once

#include <cmath>
#include <cstdint>

// The kit's value noise and grain, written out again independently of the kit's code, so that
// tests compare the drawing with its definition.
namespace riso_reference
{
inline float corner (int i, int j, uint32_t s, uint32_t period)
{
    const long p = (long) period;
    // The second remainder brings negative indices into 0..period - 1: with period 4096, i = -1
    // gives -1, then 4095.
    const uint32_t a = (uint32_t) (((long) i % p + p) % p);
    const uint32_t b = (uint32_t) (((long) j % p + p) % p);
    uint32_t h = (a + 131u * s) * 374761393u + (b + 977u * s) * 668265263u;
    h ^= h >> 13;
    h *= 1274126177u;
    return (float) ((h ^ (h >> 16)) & 0xFFFFFFu) / 16777216.0f;
}

inline float noise (float x, float y, uint32_t s, uint32_t period)
{
    const int ix = (int) std::floor (x), iy = (int) std::floor (y);
    const float fx = x - (float) ix, fy = y - (float) iy;
    // The weights have zero slope at 0 and 1, so neighbouring cells meet without a crease.
    const float sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
    const float bottom = corner (ix, iy, s, period) + (corner (ix + 1, iy, s, period) - corner (ix, iy, s, period)) * sx;
    const float top = corner (ix, iy + 1, s, period) + (corner (ix + 1, iy + 1, s, period) - corner (ix, iy + 1, s, period)) * sx;
    return (1.0f - sy) * bottom + sy * top;
}

inline void jitter (float px, float py, float& jx, float& jy)
{
    // Noise runs from 0 to 1, so the offset stays within 0.32 pixels on each axis.
    jx = px + 0.32f * 2.0f * (noise (0.42f * px, 0.42f * py, 3, 4096) - 0.5f);
    jy = py + 0.32f * 2.0f * (noise (0.42f * px + 40.0f, 0.42f * py + 17.0f, 5, 4096) - 0.5f);
}

struct GrainPixel
{
    bool pink;
    int alpha; // 0..255
};

inline float clamp01 (float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

inline GrainPixel grain (int x, int y, bool light)
{
    const float fx = (float) x, fy = (float) y;
    // Each period is the whole part of the scale times 1024, such as 0.65 * 1024 = 665.6, so the
    // pattern repeats about once per 1024 pixels.
    const float a = noise (0.65f * fx, 0.65f * fy, 11, 665);
    const float b = noise (1.3f * fx, 1.3f * fy, 12, 1331);
    const float fibre = clamp01 ((0.62f * a + 0.38f * b - 0.5f) * 0.85f + 0.08f);
    const float speck = clamp01 ((noise (0.225f * fx, 0.225f * fy, 5, 230) - 0.945f) * 22.0f);
    const float fleck = clamp01 ((noise (0.25f * fx, 0.25f * fy, 21, 256) - 0.955f) * 24.0f);
    const float m = fibre > speck ? fibre : speck;
    const bool pink = fleck > m;
    const float alpha = (pink ? fleck : m) * (light ? 0.6f : 0.5f);
    if (alpha <= 0.0f)
        return { pink, 0 };
    if (alpha >= 1.0f)
        return { pink, 255 };
    return { pink, (int) std::nearbyint (alpha * 255.0f) };
}
} // namespace riso_reference
