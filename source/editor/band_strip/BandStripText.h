#pragma once

#include <juce_core/juce_core.h>

namespace bandstrip
{
// Compressor threshold: whole dB, fraction cut toward zero (-24.6 reads -24dB).
juce::String threshText (double value);
// Compressor makeup: "+", whole dB cut toward zero, "dB" (6.9 reads +6dB).
juce::String makeupText (double value);

namespace tip
{
    inline constexpr const char* level = "level of this band";
    inline constexpr const char* thresh = "level where the band compressor starts working";
    inline constexpr const char* makeup = "gain added after the band compressor";
    inline constexpr const char* mute = "mute this band";
   #if JUCE_MAC
    inline constexpr const char* solo = "solo this band. cmd-click to solo more than one";
   #else
    inline constexpr const char* solo = "solo this band. ctrl-click to solo more than one";
   #endif
    inline constexpr const char* compressor = "band compressor on or off";
    inline constexpr const char* sidechain = "the compressor listens to the sidechain input instead of this band";
} // namespace tip
} // namespace bandstrip
