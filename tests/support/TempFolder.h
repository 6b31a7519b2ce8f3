#pragma once

#include <cstdlib>
#include <string>

#include <juce_core/juce_core.h>

namespace testing_support
{
// A new folder no other test process can be given: tests run in parallel processes, and two
// of them asking JUCE for a "nonexistent" child name at the same moment get the same one.
inline juce::File uniqueTempFolder (const char* prefix)
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (juce::String (prefix) + "-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (pattern);
}
} // namespace testing_support
