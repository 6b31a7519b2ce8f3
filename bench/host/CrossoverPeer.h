#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Debian's LSP "crossover_stereo" (lsp-plugins-lv2) set up as a plain three-band split like ours:
// LR4 at 500 Hz and 3 kHz, with its spectrum analysis on or off.
namespace crossover_peer
{
inline constexpr const char* uri = "http://lsp-plug.in/plugins/lv2/crossover_stereo";

// JUCE's LV2 host makes a new instance in prepareToPlay and restores into it the ports' values, which a
// parameter set since the last block has not reached: call this after every prepareToPlay. It runs
// blocks through the crossover and returns false, saying why on stderr, unless every setting reads back
// and the outputs show three LR4 bands split where asked.
bool setUpAndCheck (juce::AudioPluginInstance& crossover, bool analysis, double rate, int block);
} // namespace crossover_peer
