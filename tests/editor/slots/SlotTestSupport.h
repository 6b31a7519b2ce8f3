#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "editor/EditorModel.h"
#include "editor/knob/KnobContext.h"
#include "editor/Pal.h"
#include "ui_kit/Motion.h"
#include "ui_kit/Theme.h"

namespace slot_test
{
// Runs posted calls and timers for a while.
inline void pump (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Pumps until the condition holds or a generous deadline passes.
inline bool pumpUntil (const std::function<bool()>& condition, int deadlineMs = 90000)
{
    const auto start = juce::Time::getMillisecondCounter();
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() - start > (juce::uint32) deadlineMs)
            return false;
        pump (10);
    }
    return true;
}

// Sets or removes an environment variable for a scope; each test runs in a process of its own.
struct ScopedEnv
{
    ScopedEnv (const char* name, const char* value) : key (name)
    {
        if (const char* old = std::getenv (name))
            previous = std::string (old);
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }
    ~ScopedEnv()
    {
        if (previous)
            setenv (key.c_str(), previous->c_str(), 1);
        else
            unsetenv (key.c_str());
    }
    std::string key;
    std::optional<std::string> previous;
};

// A prepared processor and the editor's way to it; motion is not reduced unless a test asks.
class SlotTest : public ::testing::Test
{
protected:
    SlotTest()
    {
        processor.prepareToPlay (48000.0, 512);
        // The colours the editor paints with, as a light theme fills them.
        Pal::fill (vantle::ui::builtInPalette (true), true);
    }
    ~SlotTest() override { pump (20); }

    juce::String id (const char* prefix, int band, int slot) const { return MultibandFXProcessor::fxParamId (prefix, band, slot); }

    float raw (const juce::String& paramId) const { return processor.parameters().getRawParameterValue (paramId)->load(); }

    void set (const juce::String& paramId, float plain)
    {
        auto* p = processor.parameters().getParameter (paramId);
        ASSERT_NE (p, nullptr) << paramId;
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    int typeOf (int band, int slot) const { return processor.slotEditing().fxType (band, slot); }

    // Every parameter's raw value, to show that something wrote none.
    std::vector<float> allValues() const
    {
        std::vector<float> v;
        for (auto* p : processor.getParameters())
            v.push_back (p->getValue());
        return v;
    }

    MultibandFXProcessor processor;
    EditorModel model { processor };
    KnobContext knobs { model.parameters, model.modulation };
    vantle::ui::ScopedReducedMotion motion { false };
};
} // namespace slot_test
