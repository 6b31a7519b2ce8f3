// The validation pass a host's plug-in checker runs: random automation at every common rate and
// block size, and automation from another thread while audio runs.
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "HostSupport.h"

using namespace host_support;

namespace
{
constexpr int numFxTypes = 17;
const int blockSizes[] = { 32, 1024, 47, 64, 333, 128, 1000, 256, 97, 512, 1023, 33 };

class HostValidation : public ::testing::TestWithParam<Format>
{
};

std::string formatLabel (const ::testing::TestParamInfo<Format>& info)
{
    return formatName (info.param);
}

int channelsOf (juce::AudioPluginInstance& instance)
{
    return juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
}

juce::Array<juce::AudioProcessorParameter*> automatable (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* p : instance.getParameters())
        if (p->getName (1024) != "Bypass")
            result.add (p);
    return result;
}

// Puts an effect into every slot the editor offers, starting the type list at firstType, so
// that the random automation drives real effects. Returns false if the restore did not take.
bool fillSlots (juce::AudioPluginInstance& instance, Format format, int firstType)
{
    auto document = processorDocument (instance, format);
    if (document == nullptr)
        return false;
    auto* slots = document->getChildByName ("SLOTS");
    if (slots == nullptr)
        return false;

    std::map<std::pair<int, int>, int> wanted;
    int k = 0;
    for (auto* slot : slots->getChildWithTagNameIterator ("SLOT"))
    {
        const int b = slot->getIntAttribute ("b"), s = slot->getIntAttribute ("fx");
        const int type = s < 4 ? 1 + (firstType - 1 + k++) % numFxTypes : 0;
        slot->setAttribute ("type", type);
        wanted[{ b, s }] = type;
    }

    const auto state = wrapProcessorDocument (instance, format, *document);
    instance.setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages (50);

    const auto restored = processorDocument (instance, format);
    const auto* restoredSlots = restored != nullptr ? restored->getChildByName ("SLOTS") : nullptr;
    if (restoredSlots == nullptr)
        return false;

    for (auto* slot : restoredSlots->getChildWithTagNameIterator ("SLOT"))
        if (wanted[{ slot->getIntAttribute ("b"), slot->getIntAttribute ("fx") }] != slot->getIntAttribute ("type"))
            return false;
    return true;
}
} // namespace

TEST_P (HostValidation, RandomAutomationKeepsEverySampleFiniteAndNormal)
{
    auto instance = host().createOrFail (GetParam());
    ASSERT_NE (instance, nullptr);
    auto parameters = automatable (*instance);
    ASSERT_FALSE (parameters.isEmpty());

    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    for (int r = 0; r < 3; ++r)
    {
        const double rate = rates[r];
        prepare (*instance, rate, 1024);
        // Twelve slots per rate, a different start each time: all seventeen effects get their turn.
        EXPECT_TRUE (fillSlots (*instance, GetParam(), 1 + 6 * r)) << rate << " Hz: slot types did not restore";

        juce::Random random (4242 + r);
        juce::AudioBuffer<float> buffer (channelsOf (*instance), 1024);
        juce::MidiBuffer midi;
        int firstBad = -1;
        SampleCheck total;

        constexpr int blocks = 160;
        for (int i = 0; i < blocks; ++i)
        {
            // A burst of changes between blocks; every so often a parameter is pushed to an end.
            for (int c = 0; c < 24; ++c)
            {
                auto* p = parameters[random.nextInt (parameters.size())];
                const float v = random.nextInt (8) == 0 ? (float) random.nextInt (2) : random.nextFloat();
                p->setValue (v);
            }

            const int size = blockSizes[(size_t) i % std::size (blockSizes)];
            buffer.setSize (buffer.getNumChannels(), size, false, false, true);
            // Noise, then silence so that tails decay towards the subnormal range.
            if (i < blocks * 2 / 3)
                fillNoise (buffer, random, random.nextInt (4) == 0 ? 1.0f : 0.3f);
            else
                buffer.clear();

            instance->processBlock (buffer, midi);

            const auto check = checkSamples (buffer, size);
            if ((check.nonFinite > 0 || check.subnormal > 0) && firstBad < 0)
                firstBad = i;
            total.nonFinite += check.nonFinite;
            total.subnormal += check.subnormal;

            if (i % 40 == 39)
                pumpMessages (5);
        }

        EXPECT_EQ (total.nonFinite, 0) << rate << " Hz, first bad block " << firstBad;
        EXPECT_EQ (total.subnormal, 0) << rate << " Hz, first bad block " << firstBad;
        instance->releaseResources();
    }
}

TEST_P (HostValidation, AutomationFromAnotherThreadWhileAudioRuns)
{
    auto instance = host().createOrFail (GetParam());
    ASSERT_NE (instance, nullptr);
    auto parameters = automatable (*instance);
    prepare (*instance, 48000.0, 128);
    EXPECT_TRUE (fillSlots (*instance, GetParam(), 3));

    std::atomic<bool> running { true };
    std::atomic<int> changes { 0 };
    std::thread automation ([&]
    {
        juce::Random random (99);
        while (running.load())
        {
            parameters[random.nextInt (parameters.size())]->setValue (random.nextFloat());
            if (changes.fetch_add (1) % 64 == 63)
                std::this_thread::yield();
        }
    });

    juce::AudioBuffer<float> buffer (channelsOf (*instance), 128);
    juce::MidiBuffer midi;
    juce::Random random (5);
    int nonFinite = 0;
    // At least 600 blocks, and on until the other thread has made its changes: a render faster
    // than that thread is scheduled would otherwise end before it got going.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes (2);
    for (int i = 0; i < 600 || (changes.load() <= 1000 && std::chrono::steady_clock::now() < giveUp); ++i)
    {
        fillNoise (buffer, random, 0.3f);
        instance->processBlock (buffer, midi);
        nonFinite += checkSamples (buffer, buffer.getNumSamples()).nonFinite;
    }

    running = false;
    automation.join();
    pumpMessages (50);

    EXPECT_GT (changes.load(), 1000);
    EXPECT_EQ (nonFinite, 0);
    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostValidation, ::testing::Values (Format::vst3, Format::lv2), formatLabel);
