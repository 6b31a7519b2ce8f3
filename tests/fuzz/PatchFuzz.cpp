// Feeds arbitrary bytes to the kit's patch store, as a patch file loaded by name the way the
// patch menu does and as text held in a String: whatever a patch holds, the store must neither
// crash nor hang, a refusal must change nothing, and every parameter must stay finite and in
// range. What the byte check refuses must never be applied.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui_kit/TinyProcessor.h"

namespace
{
struct Harness
{
    Harness() { store.folder().createDirectory(); }

    juce::ScopedJuceInitialiser_GUI juce;
    kit_test::TempDir temp;
    kit_test::TinyProcessor processor;
    kit_test::FolderStore store { processor.apvts, temp.dir };
};

void check (bool condition)
{
    if (! condition)
        __builtin_trap();
}

void checkValid (kit_test::TinyProcessor& p)
{
    for (auto* param : p.getParameters())
    {
        auto* ranged = static_cast<juce::RangedAudioParameter*> (param);
        const float v = p.plain (ranged->getParameterID());
        const auto& range = ranged->getNormalisableRange();
        check (std::isfinite (v) && v >= range.start && v <= range.end);
    }
}

// The state a load starts from, and what a refusal must leave.
juce::String startOver (Harness& h)
{
    h.processor.setPlain ("gain", 2.0f);
    h.processor.setPlain ("shapeUni", 1.0f);
    h.store.setCurrent ("kept");
    return h.processor.apvts.copyState().toXmlString();
}

void expectLoadOutcome (Harness& h, bool loaded, const juce::String& before, const char* name)
{
    if (loaded)
    {
        check (h.store.current() == name);
        checkValid (h.processor);
    }
    else
    {
        check (h.processor.apvts.copyState().toXmlString() == before);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Harness harness;
    if (size > (std::size_t) vantle::ui::maxPatchFileBytes + 1)
        return 0;

    const std::string_view bytes (reinterpret_cast<const char*> (data), size);
    const bool acceptable = vantle::ui::isPatchText (bytes);

    // Through a file, as the menu loads it.
    auto before = startOver (harness);
    const auto file = harness.store.fileFor ("fuzz");
    check (file.replaceWithData (data, size));
    const bool fromFile = harness.store.load ("fuzz");
    check (acceptable || ! fromFile);
    expectLoadOutcome (harness, fromFile, before, "fuzz");

    // As text: the String keeps the bytes as they are, valid or not, and ends at the first zero.
    before = startOver (harness);
    const bool fromText = harness.store.loadText ("text", juce::String::fromUTF8 (bytes.data(), (int) size));
    check (vantle::ui::isPatchText (bytes.substr (0, bytes.find ('\0'))) || ! fromText);
    expectLoadOutcome (harness, fromText, before, "text");

    return 0;
}
