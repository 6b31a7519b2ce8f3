#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantle::dsp
{
// Off the audio thread: a user's response recorded at fromRate, for convolution at toRate.
// Each channel is band-limited to the lower rate's band and scaled by fromRate / toRate, so
// that the response's spectrum in hertz and its taps' times stay as recorded. Lasts as long as
// before: round (n × toRate / fromRate) samples, at least one. An empty buffer when it fails.
juce::AudioBuffer<float> convertResponseRate (const juce::AudioBuffer<float>& ir, double fromRate, double toRate);

// The built-in responses' conversion, as JUCE's convolution loader does it (two-pole low-pass
// and linear interpolation, values kept): their sound at other rates depends on it.
juce::AudioBuffer<float> resampleAsJuceLoader (const juce::AudioBuffer<float>& ir, double fromRate, double toRate);
} // namespace vantle::dsp
