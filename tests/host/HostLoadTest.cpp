// The built plug-in as a host sees it: found, instantiated, its answers, buses, audio, teardown.
#include <chrono>

#include <gtest/gtest.h>

#include "HostSupport.h"

using namespace host_support;

namespace
{
constexpr int layoutParameters = 1286;

class HostedPlugin : public ::testing::TestWithParam<Format>
{
};

std::string formatLabel (const ::testing::TestParamInfo<Format>& info)
{
    return formatName (info.param);
}

juce::AudioProcessor::BusesLayout layout (juce::AudioChannelSet in, juce::AudioChannelSet sidechain,
                                          juce::AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.inputBuses.add (sidechain);
    l.outputBuses.add (out);
    return l;
}

juce::String describe (const juce::AudioProcessor::BusesLayout& l)
{
    return l.getChannelSet (true, 0).getDescription() + " in, " + l.getChannelSet (true, 1).getDescription()
         + " sidechain, " + l.getChannelSet (false, 0).getDescription() + " out";
}

int threadCount()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

// Processes noise in blocks of the given sizes; returns what the output held.
SampleCheck processNoise (juce::AudioPluginInstance& instance, std::initializer_list<int> blockSizes, int rounds)
{
    const int channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, 1024);
    juce::MidiBuffer midi;
    juce::Random random (7);
    SampleCheck total;

    for (int r = 0; r < rounds; ++r)
    {
        for (int size : blockSizes)
        {
            buffer.setSize (channels, size, false, false, true);
            fillNoise (buffer, random, 0.5f);
            instance.processBlock (buffer, midi);
            const auto check = checkSamples (buffer, size);
            total.nonFinite += check.nonFinite;
            total.subnormal += check.subnormal;
            total.peak = std::max (total.peak, check.peak);
        }
    }
    return total;
}
} // namespace

TEST_P (HostedPlugin, IsFoundAndInstantiates)
{
    juce::String error;
    const auto description = host().describe (GetParam(), error);
    ASSERT_TRUE (description.has_value()) << error;
    EXPECT_EQ (description->name, "Kestrune");
    EXPECT_EQ (description->manufacturerName, "vantle");
    EXPECT_FALSE (description->isInstrument);

    auto instance = host().createOrFail (GetParam());
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Kestrune");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
}

TEST_P (HostedPlugin, AnswersLikeTheProcessor)
{
    auto instance = host().createOrFail (GetParam());
    ASSERT_NE (instance, nullptr);
    prepare (*instance, 48000.0, 512);

    if (GetParam() == Format::vst3)
    {
        // JUCE's LV2 host has no tail; JUCE's VST3 wrapper lists no program when there is one.
        EXPECT_DOUBLE_EQ (instance->getTailLengthSeconds(), 4.0);
        EXPECT_EQ (instance->getNumPrograms(), 0);
    }
    else
    {
        EXPECT_EQ (instance->getNumPrograms(), 1);
        EXPECT_EQ (instance->getProgramName (0), "Default");
    }
    EXPECT_EQ (instance->getCurrentProgram(), 0);

    // Each wrapper adds one bypass of its own to the processor's list.
    const auto& parameters = instance->getParameters();
    int own = 0;
    for (auto* p : parameters)
        if (p->getName (1024) != "Bypass")
            ++own;
    EXPECT_EQ (own, layoutParameters);
    EXPECT_EQ (parameters.size(), layoutParameters + 1);

    if (GetParam() == Format::vst3)
    {
        // VST3 keeps the processor's order and appends the bypass.
        ASSERT_EQ (parameters.size(), layoutParameters + 1);
        EXPECT_EQ (parameters.getLast()->getName (1024), "Bypass");
        EXPECT_EQ (parameters[0]->getName (1024), "low/mid freq");
        EXPECT_EQ (parameters[1255]->getName (1024), "volume");
        EXPECT_EQ (parameters[1285]->getName (1024), "lfo2b unipolar");
    }

    instance->releaseResources();
}

TEST_P (HostedPlugin, DefaultLayout)
{
    auto instance = host().createOrFail (GetParam());
    ASSERT_NE (instance, nullptr);

    ASSERT_EQ (instance->getBusCount (true), 2);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (instance->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());

    // The LV2 starts with its sidechain on: JUCE's LV2 wrapper reads the ports of a bus that is
    // off by default even when a host leaves them unconnected.
    const auto sidechain = instance->getChannelLayoutOfBus (true, 1);
    if (GetParam() == Format::lv2)
        EXPECT_EQ (sidechain, juce::AudioChannelSet::stereo());
    else
        EXPECT_TRUE (sidechain.isDisabled()) << sidechain.getDescription();
}

TEST_P (HostedPlugin, ProcessesEveryRateAndBlockSizeFinitely)
{
    auto instance = host().createOrFail (GetParam());
    ASSERT_NE (instance, nullptr);

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        prepare (*instance, rate, 1024);
        const auto check = processNoise (*instance, { 32, 1024, 47, 64, 333, 128, 1000, 256, 97, 512 }, 3);
        EXPECT_EQ (check.nonFinite, 0) << rate;
        EXPECT_GT (check.peak, 0.0f) << rate << " Hz: the default patch passes audio";
        instance->releaseResources();
    }
}

TEST_P (HostedPlugin, DestroysPromptlyAfterProcessing)
{
    // Every slot the editor shows becomes a convolution, each with its own loader thread.
    const auto makeConvolutionInstance = [this]
    {
        auto instance = host().createOrFail (GetParam());
        if (instance == nullptr)
            return instance;
        prepare (*instance, 48000.0, 256);
        auto document = processorDocument (*instance, GetParam());
        if (document == nullptr)
            return decltype (instance) {};
        for (auto* slot : document->getChildByName ("SLOTS")->getChildWithTagNameIterator ("SLOT"))
            slot->setAttribute ("type", slot->getIntAttribute ("fx") < 4 ? 16 : 0);
        const auto state = wrapProcessorDocument (*instance, GetParam(), *document);
        instance->setStateInformation (state.getData(), (int) state.getSize());
        pumpMessages (200);
        return instance;
    };

    // A first instance starts whatever the host and the module keep for good.
    makeConvolutionInstance().reset();
    const int threadsBefore = threadCount();

    auto instance = makeConvolutionInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_GE (threadCount() - threadsBefore, 12) << "every convolution slot has its worker thread";
    processNoise (*instance, { 256 }, 8);
    instance->releaseResources();

    // A generous bound: this catches a loader thread that never stops, not a slow teardown.
    const auto start = std::chrono::steady_clock::now();
    instance.reset();
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    EXPECT_LT (seconds, 10.0);
    EXPECT_EQ (threadCount(), threadsBefore) << "threads left running after the instance went";
}

TEST_P (HostedPlugin, DestroysPromptlyWithoutPreparing)
{
    auto instance = host().createOrFail (GetParam());
    ASSERT_NE (instance, nullptr);

    const auto start = std::chrono::steady_clock::now();
    instance.reset();
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    EXPECT_LT (seconds, 10.0);
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values (Format::vst3, Format::lv2), formatLabel);

//==============================================================================
// Layout negotiation goes through the VST3: the LV2 declares one fixed set of ports.
struct LayoutCase
{
    juce::AudioChannelSet in, sidechain, out;
    bool accepted;
};

TEST (HostedVst3Layouts, AcceptsMatchingMainBusesWithAnySmallSidechain)
{
    auto instance = host().createOrFail (Format::vst3);
    ASSERT_NE (instance, nullptr);

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto off = juce::AudioChannelSet::disabled();
    const auto surround = juce::AudioChannelSet::create5point1();
    const auto lcr = juce::AudioChannelSet::createLCR();

    const LayoutCase cases[] = {
        { stereo, off, stereo, true },      { stereo, mono, stereo, true },  { stereo, stereo, stereo, true },
        { mono, off, mono, true },          { mono, mono, mono, true },      { mono, stereo, mono, true },
        { mono, off, stereo, false },       { stereo, off, mono, false },    { mono, stereo, stereo, false },
        { surround, off, surround, false }, { stereo, lcr, stereo, false },  { mono, lcr, mono, false },
    };

    for (const auto& c : cases)
    {
        const auto l = layout (c.in, c.sidechain, c.out);
        EXPECT_EQ (instance->checkBusesLayoutSupported (l), c.accepted) << describe (l);
    }

    // An accepted layout is applied and processed; a refused one leaves the last good one in place.
    for (const auto& c : cases)
    {
        const auto l = layout (c.in, c.sidechain, c.out);
        const bool applied = instance->setBusesLayout (l);
        EXPECT_EQ (applied, c.accepted) << describe (l);
        if (! applied)
            continue;

        EXPECT_EQ (instance->getBusesLayout(), l) << describe (l);
        prepare (*instance, 48000.0, 256);
        const auto check = processNoise (*instance, { 256, 31 }, 4);
        EXPECT_EQ (check.nonFinite, 0) << describe (l);
        EXPECT_GT (check.peak, 0.0f) << describe (l);
        instance->releaseResources();
    }
}

// VST3 lets a host switch any bus off, so the refusal of a layout without main input cannot
// reach it; the wrapper then runs the processor on the layout it last accepted.
TEST (HostedVst3Layouts, SurvivesAHostThatSwitchesTheMainInputOff)
{
    auto instance = host().createOrFail (Format::vst3);
    ASSERT_NE (instance, nullptr);

    for (const auto& sidechain : { juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo() })
    {
        const auto l = layout (juce::AudioChannelSet::disabled(), sidechain, juce::AudioChannelSet::stereo());
        instance->setBusesLayout (l);
        prepare (*instance, 48000.0, 128);
        const auto check = processNoise (*instance, { 128, 33 }, 4);
        EXPECT_EQ (check.nonFinite, 0) << describe (l);
        instance->releaseResources();
    }
}
