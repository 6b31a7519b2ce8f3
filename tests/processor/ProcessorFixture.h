/*
 * Builds prepared processors and drives them for tests: parameters are written and read in plain
 * units, and signals pass through in host-sized blocks. A test takes a processor from
 * makePrepared, adjusts it, then calls render, which returns output as long as its input. The
 * processor keeps its state between render calls, so a second call carries on from the first.
 */
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "PluginProcessor.h"
#include "support/Signals.h"

namespace testing_support
{
inline void setParam (MultibandFXProcessor& p, const juce::String& id, float plainValue)
{
    // The ID must exist. For an unknown one the assertion returns from this helper alone, and the
    // calling test runs on with the failure recorded.
    auto* param = p.parameters().getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

inline float getParam (MultibandFXProcessor& p, const juce::String& id)
{
    return p.parameters().getRawParameterValue (id)->load();
}

struct Stereo
{
    std::vector<float> left, right;
};

// Runs a stereo signal through the processor in host blocks of the given size.
inline Stereo render (MultibandFXProcessor& p, const std::vector<float>& left, const std::vector<float>& right,
                      int hostBlock)
{
    // Copying the inputs gives the output its length; the loop follows left, so right must be at
    // least as long.
    Stereo out { left, right };
    juce::AudioBuffer<float> buffer (2, hostBlock);
    juce::MidiBuffer midi;
    for (size_t pos = 0; pos < left.size(); pos += (size_t) hostBlock)
    {
        const int n = (int) std::min ((size_t) hostBlock, left.size() - pos);
        // The last block may be short: 1000 samples at 256 give 256, 256, 256 and 232. The final
        // flag keeps the storage when the buffer shrinks.
        buffer.setSize (2, n, false, false, true);
        buffer.copyFrom (0, 0, left.data() + pos, n);
        buffer.copyFrom (1, 0, right.data() + pos, n);
        p.processBlock (buffer, midi);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, out.left.begin() + (long) pos);
        std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + n, out.right.begin() + (long) pos);
    }
    return out;
}

inline Stereo render (MultibandFXProcessor& p, const std::vector<float>& mono, int hostBlock = 64)
{
    return render (p, mono, mono, hostBlock);
}

inline std::unique_ptr<MultibandFXProcessor> makePrepared (double sampleRate = 48000.0, int blockSize = 512)
{
    auto p = std::make_unique<MultibandFXProcessor>();
    // Tests render faster than real time, as a host's offline render does.
    p->setNonRealtime (true);
    p->prepareToPlay (sampleRate, blockSize);
    return p;
}
} // namespace testing_support
