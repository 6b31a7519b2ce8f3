#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace slots
{
// Asks the user for one existing WAV file ("Load Impulse Response") without blocking, and later
// calls done with the chosen file, or with an empty file when the dialog was cancelled.
void chooseImpulseResponseFile (std::function<void (const juce::File&)> done);

// Where the dialog opens: the user's impulse-response folder, or home while there is none.
// The process's working folder is wherever the host was started.
juce::File chooserStartFolder (const juce::File& userFolder, const juce::File& home);

// Tests answer the dialog themselves, told where it would have opened; empty restores the real one.
using FileAsker = std::function<void (const juce::File& startFolder, std::function<void (const juce::File&)>)>;
void setFileAskerForTesting (FileAsker);

// Both cases of the extension, as the dialogs on Linux match patterns case-sensitively.
inline constexpr const char* wavPatterns = "*.wav;*.WAV;*.Wav";
} // namespace slots
