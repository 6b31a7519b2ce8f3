// The impulse-response controls automated through the wrappers: the slot plays what they name.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "HostSupport.h"

using namespace host_support;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int probeSamples = (int) (2.0 * rate);   // longer than any response the cases end on
constexpr int longestResponse = 28;                 // "XLarge Warm 15.0sec", 13.3 s
constexpr int shortResponse = 0;                    // "Small Bright 0.1sec", 0.47 s
constexpr int decayingResponse = 3;                 // "Medium Warm 1.1sec", 1.8 s

// What one impulse into a full-wet convolution slot gives back.
struct Heard
{
    std::vector<float> out;

    // Mean square from one time to another, in dB.
    double level (double fromSeconds, double toSeconds) const
    {
        const auto from = (size_t) (fromSeconds * rate), to = (size_t) (toSeconds * rate);
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += (double) out[i] * out[i];
        return 10.0 * std::log10 (sum / (double) (to - from) + 1.0e-30);
    }

    std::string describe() const
    {
        std::string text = "level per 100 ms:";
        for (double t = 0.0; t < 1.95; t += 0.1)
            text += " " + std::to_string ((int) level (t, t + 0.1));
        return text;
    }
};

Heard probe (juce::AudioPluginInstance& instance)
{
    const int channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    Heard heard;
    heard.out.reserve ((size_t) probeSamples);

    // Paced as a host plays in real time: the long partitions of a response are computed by the
    // plug-in's worker in the time its blocks take to play, which a render as fast as the machine
    // allows would not leave it.
    const auto start = std::chrono::steady_clock::now();
    for (int pos = 0; pos < probeSamples; pos += block)
    {
        std::this_thread::sleep_until (start + std::chrono::duration<double> ((double) pos / rate));
        buffer.clear();
        if (pos == 0)
            for (int ch = 0; ch < juce::jmin (2, channels); ++ch)
                buffer.setSample (ch, 0, 0.5f);
        instance.processBlock (buffer, midi);
        const auto* left = buffer.getReadPointer (0);
        heard.out.insert (heard.out.end(), left, left + block);
    }
    return heard;
}

// Probes, letting the message loop run between probes, until the slot is heard as wanted.
bool hearsWithin (juce::AudioPluginInstance& instance, const std::function<bool (const Heard&)>& wanted,
                  Heard& heard, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    do
    {
        heard = probe (instance);
        if (wanted (heard))
            return true;
        pumpMessages (20);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

struct ResponseCase
{
    const char* label;
    int index;
    float decay;
    bool reverse;
    const char* parameter;   // host name of band 0, slot 0's parameter
    float normalised;        // the automated value
    std::function<bool (const Heard&)> before, after;
};

// Silence lies some 100 dB below what the responses play.
constexpr double quiet = -125.0;

const ResponseCase responseCases[] = {
    { "index", shortResponse, 10.0f, false, "convir B0 fx0", (float) longestResponse / 127.0f,
      [] (const Heard& h) { return h.level (0.1, 0.4) > quiet && h.level (0.7, 1.0) < quiet; },
      [] (const Heard& h) { return h.level (0.7, 1.0) > quiet; } },
    // The lowest decay keeps 5 % of the response.
    { "decay", longestResponse, 10.0f, false, "convdecay B0 fx0", 0.0f,
      [] (const Heard& h) { return h.level (0.8, 1.0) > quiet; },
      [] (const Heard& h) { return h.level (0.1, 0.6) > quiet && h.level (0.8, 1.0) < quiet; } },
    // Reversed, a decaying response swells instead.
    { "reverse", decayingResponse, 10.0f, false, "convrev B0 fx0", 1.0f,
      [] (const Heard& h) { return h.level (0.05, 0.3) > h.level (1.0, 1.3) + 20.0; },
      [] (const Heard& h) { return h.level (1.0, 1.3) > h.level (0.05, 0.3) + 20.0; } },
};

class HostedResponse : public ::testing::TestWithParam<std::tuple<Format, int>>
{
};

std::string caseLabel (const ::testing::TestParamInfo<std::tuple<Format, int>>& info)
{
    return std::string (formatName (std::get<0> (info.param))) + "_" + responseCases[std::get<1> (info.param)].label;
}

void setParamIn (juce::XmlElement& document, const juce::String& id, double value)
{
    for (auto* tree : document.getChildWithTagNameIterator ("STATE"))
        for (auto* param : tree->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == id)
                param->setAttribute ("value", value);
}
} // namespace

TEST_P (HostedResponse, AutomatedControlChangesWhatTheSlotPlays)
{
    const auto format = std::get<0> (GetParam());
    const auto& c = responseCases[std::get<1> (GetParam())];
    auto instance = host().createOrFail (format, rate, block);
    ASSERT_NE (instance, nullptr);
    prepare (*instance, rate, block);

    // Slot types are not parameters: a host gives a slot the convolution through a document.
    auto document = processorDocument (*instance, format);
    ASSERT_NE (document, nullptr);
    for (auto* slot : document->getChildByName ("SLOTS")->getChildWithTagNameIterator ("SLOT"))
        if (slot->getIntAttribute ("b") == 0 && slot->getIntAttribute ("fx") == 0)
            slot->setAttribute ("type", 16);
    setParamIn (*document, "convMix0_0", 10.0);
    setParamIn (*document, "convIR0_0", c.index);
    setParamIn (*document, "convDecay0_0", c.decay);
    setParamIn (*document, "convRev0_0", c.reverse ? 1.0 : 0.0);
    const auto state = wrapProcessorDocument (*instance, format, *document);
    instance->setStateInformation (state.getData(), (int) state.getSize());

    Heard heard;
    ASSERT_TRUE (hearsWithin (*instance, c.before, heard, 60.0))
        << "before: " << heard.describe();

    auto* parameter = findParameter (*instance, c.parameter);
    ASSERT_NE (parameter, nullptr) << c.parameter;
    setNormalised (*parameter, c.normalised);

    EXPECT_TRUE (hearsWithin (*instance, c.after, heard, 60.0))
        << "after: " << heard.describe();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedResponse,
                          ::testing::Combine (::testing::Values (Format::vst3, Format::lv2),
                                              ::testing::Range (0, (int) std::size (responseCases))),
                          caseLabel);
