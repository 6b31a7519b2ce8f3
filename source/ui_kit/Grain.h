#pragma once

#include <array>

#include <juce_graphics/juce_graphics.h>

namespace vantle::ui
{
// Four frames of animated noise; their owner builds and cycles them.
struct Grain
{
    std::array<juce::Image, 4> frames;
};
} // namespace vantle::ui
