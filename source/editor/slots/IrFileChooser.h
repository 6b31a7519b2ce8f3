#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace slots
{
// Asks the user for one existing WAV file ("Load Impulse Response") without blocking, and later
// calls done with the chosen file, or with an empty file when the dialog was cancelled.
void chooseImpulseResponseFile (std::function<void (const juce::File&)> done);

// Tests answer the dialog themselves; empty restores the real one.
using FileAsker = std::function<void (std::function<void (const juce::File&)>)>;
void setFileAskerForTesting (FileAsker);

// Both cases of the extension, as the dialogs on Linux match patterns case-sensitively.
inline constexpr const char* wavPatterns = "*.wav;*.WAV;*.Wav";
} // namespace slots
