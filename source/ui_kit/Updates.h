#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <juce_core/juce_core.h>

#include "FeedFetcher.h"

namespace vantle
{
// The daily check of the maker's version feed, one per process (held through
// juce::SharedResourcePointer). It reads its cache once, fetches on its own thread at most
// once, only when the cache is not from today, and rewrites the cache only on success.
// Nothing from the feed is shown or run: it is only compared with this build's version.
class Updates : public juce::Thread
{
public:
    // Where a checker looks and what it uses; tests give their own.
    struct Setup
    {
        juce::String feedAddress;
        juce::File cache;
        // Null: the HTTPS transport.
        std::function<std::unique_ptr<FeedFetcher>()> makeFetcher;
        // Null: the system clock, in milliseconds since 1970 UTC.
        std::function<juce::int64()> nowMillis;
    };

    static constexpr const char* productKey = "kestrune";
    static const juce::String builtInVersion;

    static constexpr size_t maxFeedBytes = 64 * 1024;
    static constexpr int maxNesting = 32;
    // A number whose whole part runs longer than this is refused: 64-bit integers hold 18 digits.
    static constexpr int maxDigits = 18;
    // Only this product's version is kept, and only when it is no longer than this.
    static constexpr int maxVersionBytes = 64;
    // Caches of earlier builds held the whole feed, indented; the cache now written is small.
    static constexpr size_t maxCacheReadBytes = 4 * 1024 * 1024;
    static constexpr size_t maxCacheWriteBytes = 512;
    static constexpr int maxRedirects = 3;
    static constexpr int connectTimeoutMs = 5000;
    static constexpr int deadlineMs = 10000;
    static constexpr int stopTimeoutMs = 6000;

    // With the setup given to setSetupForTesting, otherwise the maker's site and cache.
    Updates();
    explicit Updates (Setup setup);
    ~Updates() override;

    static juce::File cacheFile();
    static Setup defaultSetup();

    // This product's version in the feed when newer than this build's, else empty.
    juce::String newerVersion() const;
    // The same for any versions document.
    static juce::String newerIn (const juce::var& document);

    // What the checker holds now.
    juce::int64 knownDay() const;
    juce::var knownDocument() const;

    void run() override;

    // Rules the checker reads outside input by; public so that they can be tried one by one.
    static juce::int64 dayNumber (juce::int64 millis);
    static juce::int64 dayFrom (const juce::var& stored);
    static juce::int64 leadingInteger (const juce::String& part);
    // Reads JSON text no longer than maxBytes, nested no deeper than maxDepth, with no number
    // whose whole part is longer than maxDigits: strict JSON, plus the "\\a" escape that JUCE's
    // writer uses. Void otherwise.
    static juce::var readJson (const juce::MemoryBlock& json, size_t maxBytes, int maxDepth);
    // What the check keeps of a versions document: an object holding at most this product's
    // version; void when the document is no object.
    static juce::var versionsOnly (const juce::var& document);
    // A feed's body as the check keeps it; void when it is refused.
    static juce::var readFeed (const juce::MemoryBlock& body);

    struct Cached
    {
        juce::int64 day = 0;
        juce::var latest;
    };
    // A cache file's text, this build's or an earlier one's; an unreadable one is no cache.
    static Cached readCache (const juce::MemoryBlock& text);
    // The cache text for a day and a kept document, on one line; empty when over maxCacheWriteBytes.
    static juce::String cacheText (juce::int64 day, const juce::var& latest);

    // Whether a redirect from `from` may be followed to `to`: https on the same host and port.
    static bool mayFollow (const juce::URL& from, const juce::String& location, juce::URL& to);

    // Checkers made from now on take this setup instead of the default; nullopt restores it.
    static void setSetupForTesting (std::optional<Setup> setup);
    static std::optional<Setup> setupForTesting();

private:
    juce::var fetchFeed();
    juce::int64 today() const;

    const Setup setup;
    std::unique_ptr<FeedFetcher> fetcher;

    juce::CriticalSection lock;
    juce::int64 day = 0;
    juce::var latest;

    JUCE_DECLARE_NON_COPYABLE (Updates)
};
} // namespace vantle
