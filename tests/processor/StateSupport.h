/*
 * Gives processor tests a way to save state as text, feed text back in, and check the result. A
 * test typically takes text from one processor, perhaps edits it, restores it, and then runs the
 * shared checks on stored values before rendering audio. The listener can be attached around such
 * steps to count the notifications they cause.
 */
#pragma once

#include <set>
#include <string>

#include "ProcessorFixture.h"
#include "processor/ProcessorTestSeam.h"

namespace testing_support
{
inline std::string saveText (MultibandFXProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block.toString().toStdString();
}

inline void restore (MultibandFXProcessor& p, const std::string& text)
{
    // The byte count is passed explicitly, so the terminating null is not part of the restored
    // data.
    p.setStateInformation (text.data(), (int) text.size());
}

// Counts what the host hears about: value changes and change gestures.
struct HostListener : juce::AudioProcessorListener
{
    // Registration lasts as long as this object, so the processor must outlive it: the destructor
    // still calls into it.
    explicit HostListener (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
    {
        processor.addListener (this);
    }
    ~HostListener() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        ++changes;
        changedIndices.insert (index);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }

    juce::AudioProcessor& processor;
    int changes = 0;
    // Begin and end both add one, so one complete gesture counts as 2.
    int gestures = 0;
    // Repeats collapse here: three changes to one parameter give changes == 3 but a single index.
    std::set<int> changedIndices;
};

// What every restore must leave behind, whatever it was given: known types, slot 4 empty,
// finite in-range values, attachments the table can use, and audio that stays finite.
// The processor has been prepared.
inline void expectValidAndAudible (MultibandFXProcessor& p, const std::string& what)
{
    for (int b = 0; b < 3; ++b)
    {
        for (int s = 0; s < 5; ++s)
        {
            const int type = p.slotEditing().fxType (b, s);
            EXPECT_TRUE (type >= 0 && type < numFxTypes) << what << " band " << b << " slot " << s;
            // The audio side must agree with the edited type: type 0 means inactive, any other
            // type active.
            EXPECT_EQ (ProcessorTestSeam::bands (p)[(size_t) b].slots[s].active, type != 0) << what;
        }
        EXPECT_EQ (p.slotEditing().fxType (b, 4), 0) << what;
        EXPECT_TRUE (p.modulation().lfoPage (b) == 0 || p.modulation().lfoPage (b) == 1) << what;
    }

    for (auto* param : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        // A fatal assertion returns from this function, so the assignment and audio checks below
        // are then skipped.
        ASSERT_NE (ranged, nullptr);
        const float v = p.parameters().getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();
        // NaN or infinity fails here even where the range comparison alone might not explain why.
        EXPECT_TRUE (std::isfinite (v) && v >= range.start && v <= range.end)
            << what << ": " << ranged->getParameterID() << " = " << v;
    }

    for (const auto& [id, lfo] : p.modulation().getAssignments())
    {
        EXPECT_NE (p.parameters().getParameter (id), nullptr) << what << ": " << id;
        EXPECT_TRUE (lfo >= 1 && lfo <= 6) << what << ": " << id;
    }

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    const auto in = noise (256, 0.5f, 7);
    bool finite = true;
    for (int block = 0; block < 8; ++block)
    {
        // processBlock works in place, so the input is copied in again before each block.
        buffer.copyFrom (0, 0, in.data(), 256);
        buffer.copyFrom (1, 0, in.data(), 256);
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                finite = finite && std::isfinite (buffer.getSample (ch, i));
    }
    // The flag stays false after one bad sample, giving one result for all 8 x 2 x 256 = 4096
    // samples.
    EXPECT_TRUE (finite) << what;
}
} // namespace testing_support
