#include "MakerFolder.h"

namespace vantle
{
juce::File makerFolder()
{
   #if JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("vantle.music");
   #elif JUCE_LINUX || JUCE_BSD
    // JUCE's application-data folder is ~/.config here; data belongs under XDG_DATA_HOME.
    // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto base = juce::File::isAbsolutePath (xdg)
                          ? juce::File (xdg)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
    return base.getChildFile ("vantle.music");
   #else
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("vantle.music");
   #endif
}
} // namespace vantle
