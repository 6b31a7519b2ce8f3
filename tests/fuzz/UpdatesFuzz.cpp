// Feeds arbitrary bytes to the update check's readers, as a feed body and as a cache file:
// whatever the maker's site or the cache on disk holds, the check must neither crash nor hang,
// and what it keeps and writes back must stay small and read back the same.
#include <cstddef>
#include <cstdint>

#include "ui_kit/Updates.h"

using vantle::Updates;

namespace
{
void check (bool condition)
{
    if (! condition)
        __builtin_trap();
}

// Kept documents hold this product's version at most, as short text.
void checkKept (const juce::var& kept)
{
    auto* object = kept.getDynamicObject();
    check (object != nullptr && object->getProperties().size() <= 1);
    const auto version = kept.getProperty (Updates::productKey, {});
    check (version.isVoid()
           || (version.isString() && version.toString().getNumBytesAsUTF8() <= (size_t) Updates::maxVersionBytes));
    const auto newer = Updates::newerIn (kept);
    check (newer.isEmpty() || newer == version.toString());
}

void roundTrip (juce::int64 day, const juce::var& kept)
{
    const auto text = Updates::cacheText (day, kept);
    check (text.isNotEmpty() && text.getNumBytesAsUTF8() <= Updates::maxCacheWriteBytes);

    const juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    const auto back = Updates::readCache (bytes);
    check (back.day == day);
    check (back.latest.getProperty (Updates::productKey, {}) == kept.getProperty (Updates::productKey, {}));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > Updates::maxCacheReadBytes)
        return 0;
    const juce::MemoryBlock bytes (data, size);

    const auto feed = Updates::readFeed (bytes);
    if (! feed.isVoid())
    {
        checkKept (feed);
        roundTrip (20500, feed);
    }

    const auto cached = Updates::readCache (bytes);
    check (cached.day >= 0);
    if (! cached.latest.isVoid())
    {
        checkKept (cached.latest);
        roundTrip (cached.day, cached.latest);
    }
    return 0;
}
