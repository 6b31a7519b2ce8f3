#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui_kit/Theme.h"

namespace kit_test
{
// A settings file of its own in a fresh folder, removed with the fixture: tests run in
// parallel processes that share one home folder.
struct TempFolder
{
    TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      // A fresh name: two processes can both find the same free numbered name.
                      .getChildFile ("kit-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File settings() const { return folder.getChildFile ("family.settings"); }

    juce::File folder;
};

// Writes a settings file as JUCE's XML property file.
inline void writeSettings (const juce::File& file, const juce::StringPairArray& values)
{
    juce::XmlElement doc ("PROPERTIES");
    for (const auto& key : values.getAllKeys())
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", key);
        e->setAttribute ("val", values[key]);
    }
    file.getParentDirectory().createDirectory();
    doc.writeTo (file);
}

// The keys and values a settings file holds on disk.
inline juce::StringPairArray readSettings (const juce::File& file)
{
    juce::StringPairArray values (false);
    if (auto doc = juce::parseXML (file))
        for (auto* e : doc->getChildWithTagNameIterator ("VALUE"))
            values.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));
    return values;
}

inline juce::String hex (juce::Colour c)
{
    return juce::String::toHexString ((int) c.getARGB()).paddedLeft ('0', 8);
}

// Drives the message loop until a condition holds or a generous deadline passes.
template <typename Condition>
bool waitFor (Condition condition, int timeoutMs = 60000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}
} // namespace kit_test
