#pragma once

#include <cstdint>

namespace qerl::lfo
{
constexpr int numShapes = 18;

// One LFO's random state. The LFO engine writes it once per sub-block;
// the shapes only read it, so a preview and the audio thread never race on it.
struct LfoNoise
{
    std::uint32_t rng = 0x01234567u; // xorshift state, never 0
    float prevHold = 0.0f;           // held value of the previous cycle, -1..1
    float hold = 0.0f;               // held value of the current cycle, -1..1
    float drift = 0.0f;              // bounded random walk, -1..1
    float white = 0.0f;              // fresh every sub-block, -1..1
};

// Value of a shape (0..17) at phase x (0 <= x < 1), nominally -1..1.
// With no noise state the random shapes give fixed preview curves.
// Pure and lock-free: safe on the audio and the message thread at once.
float frameValue (int shape, float x, const LfoNoise* noise) noexcept;

// Display name of a shape; an empty string outside 0..17.
const char* frameName (int shape) noexcept;
} // namespace qerl::lfo
