#pragma once

#include <memory>
#include <optional>

#include <juce_audio_processors/juce_audio_processors.h>

// Hosts the built plug-in through JUCE's own format classes, the way a DAW does.
namespace host_support
{
enum class Format
{
    vst3,
    lv2
};

const char* formatName (Format);

juce::File vst3Bundle();
juce::File lv2Bundle();

// One per process: JUCE's LV2 format keeps a world of loaded bundles for its lifetime.
class PluginHost
{
public:
    PluginHost();

    std::optional<juce::PluginDescription> describe (Format, juce::String& error);
    std::unique_ptr<juce::AudioPluginInstance> create (Format, double sampleRate, int blockSize, juce::String& error);
    // Fails the current test when the plug-in cannot be found or instantiated.
    std::unique_ptr<juce::AudioPluginInstance> createOrFail (Format, double sampleRate = 48000.0, int blockSize = 512);

private:
    juce::AudioPluginFormatManager formats;
    bool lv2BundleLoaded = false;
};

PluginHost& host();
void createHost();
void destroyHost();

// Hosted plug-ins receive parameter changes and restored values through the message thread.
void pumpMessages (int milliseconds);

void prepare (juce::AudioPluginInstance&, double sampleRate, int blockSize);

void processSilence (juce::AudioPluginInstance&, int blocks, int size = 256);
// Changes reach the hosted processor with the next block and come back through the message loop.
void settle (juce::AudioPluginInstance&);

// The processor's own state document, taken out of the format's state wrapper.
std::unique_ptr<juce::XmlElement> processorDocument (juce::AudioPluginInstance&, Format);
// Wraps a processor document so that the hosted instance can take it back.
juce::MemoryBlock wrapProcessorDocument (juce::AudioPluginInstance&, Format, const juce::XmlElement& document);
// The same for any bytes, so that a damaged document reaches the plug-in as a host would hand it over.
juce::MemoryBlock wrapProcessorBytes (juce::AudioPluginInstance&, Format, juce::MemoryBlock processorBytes);

std::optional<float> paramValue (const juce::XmlElement& document, const juce::String& id);

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance&, const juce::String& name);

// Sets a parameter the way host automation does, by its normalised value.
void setNormalised (juce::AudioProcessorParameter&, float value);

struct SampleCheck
{
    int nonFinite = 0;
    int subnormal = 0;
    float peak = 0.0f;
};

SampleCheck checkSamples (const juce::AudioBuffer<float>&, int numSamples);

void fillNoise (juce::AudioBuffer<float>&, juce::Random&, float amplitude);
} // namespace host_support
