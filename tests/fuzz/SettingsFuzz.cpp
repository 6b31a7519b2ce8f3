// Feeds arbitrary bytes to the reader of the family's shared settings file: whatever the file
// holds, an editor opening it must neither crash nor hang, every key and value it takes must be
// UTF-8 that JUCE's String can walk, and what it takes must survive being written back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui_kit/SettingsFile.h"
#include "ui_kit/Theme.h"
#include "platform/XmlCheck.h"

namespace
{
void check (bool condition)
{
    if (! condition)
        __builtin_trap();
}

std::string_view bytesOf (const juce::String& s)
{
    return { s.toRawUTF8(), s.getNumBytesAsUTF8() };
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes (reinterpret_cast<const char*> (data), size);
    const auto values = vantle::ui::parseSettings (bytes);
    if (! values)
        return 0;

    for (const auto& [key, value] : *values)
    {
        check (key.isNotEmpty() && vantle::isUtf8 (bytesOf (key)) && vantle::isUtf8 (bytesOf (value)));
        (void) vantle::ui::parseStoredColour (value);
    }

    // Written in the family's form, it reads back: the same keys, and the same values except
    // those JUCE's writer stores as XML of their own, which come back as that XML's text.
    const auto written = vantle::ui::settingsDocument (*values)->toString();
    if ((size_t) written.getNumBytesAsUTF8() > vantle::ui::maxSettingsBytes)
        return 0;
    const auto again = vantle::ui::parseSettings (bytesOf (written));
    check (again.has_value() && again->size() == values->size());
    for (const auto& [key, value] : *values)
    {
        const auto it = again->find (key);
        check (it != again->end());
        if (! value.containsChar ('<'))
            check (it->second == value);
    }
    return 0;
}
