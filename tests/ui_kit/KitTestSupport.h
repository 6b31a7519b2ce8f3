#pragma once

#include <map>

#include "support/TempFolder.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui_kit/Theme.h"

namespace kit_test
{
// A settings file of its own in a fresh folder, removed with the fixture: tests run in
// parallel processes that share one home folder.
struct TempFolder
{
    TempFolder()
        : folder (testing_support::uniqueTempFolder ("kit-test"))
    {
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
    // Through a map: setting the keys one by one is quadratic in their number.
    std::map<juce::String, juce::String> read;
    if (auto doc = juce::parseXML (file))
        for (auto* e : doc->getChildWithTagNameIterator ("VALUE"))
            read.insert_or_assign (e->getStringAttribute ("name"), e->getStringAttribute ("val"));
    juce::StringPairArray values (false);
    values.addMap (read);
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
