/*
 * Keeps one answer in memory: the latest versions document and the day it was fetched. The
 * constructor fills both from the cache file and starts the thread only when that day is not
 * today; run() then fetches, writes the file and stores the new pair under the lock. The query
 * methods read under the same lock, so they may be called while a fetch is going on. Cache and
 * feed both pass through parseBounded, each with its own size limit, and what fails there counts
 * as no document.
 */
#include "Updates.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "MakerAddress.h"
#include "MakerFolder.h"
#include "WebFeedFetcher.h"

#ifndef KESTRUNE_VERSION
 #error "KESTRUNE_VERSION comes from the project's version"
#endif

namespace vantle
{
namespace
{
// Function-local statics are built on first use, so a checker made during static initialisation
// still finds them.
std::mutex& testSetupMutex()
{
    static std::mutex m;
    return m;
}

std::optional<Updates::Setup>& testSetup()
{
    static std::optional<Updates::Setup> setup;
    return setup;
}

// The cache holds the feed re-written with indentation, so it may be larger than the feed.
constexpr size_t maxCacheBytes = 4 * 1024 * 1024;

// Reads up to one byte past the limit, so that a file that is too long arrives as limit + 1 bytes
// and parseBounded refuses it instead of parsing a cut-off part. A file that cannot be opened
// gives an empty block, refused as well.
juce::MemoryBlock readAtMost (const juce::File& file, size_t limit)
{
    juce::MemoryBlock data;
    juce::FileInputStream in (file);
    if (in.openedOk())
        in.readIntoMemoryBlock (data, (juce::pointer_sized_int) (limit + 1));
    return data;
}

// Host and port in lower case: "Host:8443/a?b" after the "://" gives "host:8443". Text without
// "://" gives an empty string, which mayFollow refuses.
juce::String authorityOf (const juce::String& address)
{
    const auto rest = address.fromFirstOccurrenceOf ("://", false, false);
    int end = rest.length();
    for (auto c : { '/', '?', '#' })
    {
        const int at = rest.indexOfChar (c);
        if (at >= 0)
            end = juce::jmin (end, at);
    }
    return rest.substring (0, end).toLowerCase();
}
} // namespace

const juce::String Updates::builtInVersion { KESTRUNE_VERSION };

Updates::Setup Updates::defaultSetup()
{
    return { maker::feedAddress, cacheFile(), {}, {} };
}

juce::File Updates::cacheFile()
{
    return makerFolder().getChildFile ("updates.json");
}

void Updates::setSetupForTesting (std::optional<Setup> s)
{
    const std::lock_guard<std::mutex> sl (testSetupMutex());
    testSetup() = std::move (s);
}

std::optional<Updates::Setup> Updates::setupForTesting()
{
    const std::lock_guard<std::mutex> sl (testSetupMutex());
    return testSetup();
}

Updates::Updates() : Updates (setupForTesting().value_or (defaultSetup())) {}

Updates::Updates (Setup s)
    : juce::Thread ("vantle.music updates"),
      setup (std::move (s)),
      fetcher (setup.makeFetcher ? setup.makeFetcher() : std::make_unique<WebFeedFetcher>())
{
    // A missing or damaged cache leaves day at 0, so a fetch follows. A cache from an earlier day
    // still supplies latest, and that answer stands until a fetch succeeds.
    const auto cached = parseBounded (readAtMost (setup.cache, maxCacheBytes), maxCacheBytes);
    {
        const juce::ScopedLock sl (lock);
        day = dayFrom (cached.getProperty ("day", {}));
        latest = cached.getProperty ("latest", {});
    }

    // Started last, since run() writes the fields set above.
    if (day != today())
        startThread (juce::Thread::Priority::low);
}

Updates::~Updates()
{
    // The thread may be inside the transport: cancelling ends that wait, so stopping never
    // has to kill a thread that holds libcurl.
    signalThreadShouldExit();
    if (fetcher != nullptr)
        fetcher->cancel();
    stopThread (stopTimeoutMs);
}

// Whole UTC days since 1970: 172800001 ms is day 2.
juce::int64 Updates::dayNumber (juce::int64 millis)
{
    return millis / 86400000;
}

juce::int64 Updates::today() const
{
    return dayNumber (setup.nowMillis ? setup.nowMillis() : juce::Time::currentTimeMillis());
}

// 0 means no known day; negative numbers, fractions, text and a missing value give it. The bound
// 9.0e15 lies below 2^53, up to which a double holds each whole number.
juce::int64 Updates::dayFrom (const juce::var& stored)
{
    if (stored.isInt() || stored.isInt64())
        return juce::jmax ((juce::int64) 0, (juce::int64) stored);

    if (stored.isDouble())
    {
        // Whole numbers a double holds exactly; anything else is no day.
        const double d = stored;
        if (std::isfinite (d) && d >= 0.0 && d <= 9.0e15 && std::floor (d) == d)
            return (juce::int64) d;
    }
    return 0;
}

// " 12beta" gives 12 and "beta" gives 0.
juce::int64 Updates::leadingInteger (const juce::String& part)
{
    auto p = part.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    constexpr auto most = std::numeric_limits<juce::int64>::max();
    juce::int64 value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        // Tested before multiplying, because signed overflow is undefined: a part too long for 64
        // bits sticks at the maximum, whose negative still fits.
        const int digit = (int) (*p - '0');
        value = value > (most - digit) / 10 ? most : value * 10 + digit;
    }
    return negative ? -value : value;
}

// Scanning bytes works for UTF-8, as multi-byte characters hold no ASCII bytes. {"a":["[["]} gives
// 2. Surplus closing brackets stop at 0, so they cannot hide a deep nest that follows them.
int Updates::nestingDepth (const juce::MemoryBlock& json)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    const auto* c = static_cast<const char*> (json.getData());
    for (size_t i = 0; i < json.getSize(); ++i)
    {
        const char ch = c[i];
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (ch == '\\')
                escaped = true;
            else if (ch == '"')
                inString = false;
        }
        else if (ch == '"')
            inString = true;
        else if (ch == '[' || ch == '{')
            deepest = juce::jmax (deepest, ++depth);
        else if (ch == ']' || ch == '}')
            depth = juce::jmax (0, depth - 1);
    }
    return deepest;
}

juce::var Updates::parseBounded (const juce::MemoryBlock& json, size_t maxBytes)
{
    // JUCE's parser recurses once per level without a limit: refused before it sees the text.
    if (json.getSize() == 0 || json.getSize() > maxBytes || nestingDepth (json) > maxNesting)
        return {};

    // A zero byte could end the text early for a string reader, so it is refused along with
    // invalid UTF-8.
    const auto* data = static_cast<const char*> (json.getData());
    if (std::memchr (data, 0, json.getSize()) != nullptr
        || ! juce::CharPointer_UTF8::isValidString (data, (int) json.getSize()))
        return {};

    return juce::JSON::parse (juce::String::fromUTF8 (data, (int) json.getSize()));
}

bool Updates::mayFollow (const juce::URL& from, const juce::String& location, juce::URL& to)
{
    auto target = location.trim();
    // Only printable ASCII without spaces, '\' or '@' passes, so no user name or backslash can
    // make the host read differently from what authorityOf cuts out.
    for (auto c : target)
        if (c <= ' ' || c > '~' || c == '\\' || c == '@')
            return false;

    const auto origin = from.toString (false);
    // A path such as "/v2.json" is completed with the current scheme and host. "v2.json" without
    // the slash stays as it is and fails the https test below.
    if (target.startsWith ("//"))
        target = "https:" + target;
    else if (target.startsWith ("/"))
        target = origin.upToFirstOccurrenceOf ("://", true, false) + authorityOf (origin) + target;

    if (! target.startsWithIgnoreCase ("https://") || ! origin.startsWithIgnoreCase ("https://"))
        return false;
    // Compared as text, port included: a written-out ":443" does not match an address without a
    // port.
    if (authorityOf (target) != authorityOf (origin) || authorityOf (target).isEmpty())
        return false;

    to = juce::URL (target);
    return true;
}

juce::var Updates::fetchFeed()
{
    // One deadline covers the whole chain; with maxRedirects at 3 that is at most four requests.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (deadlineMs);
    juce::URL url (setup.feedAddress);

    for (int redirects = 0;; ++redirects)
    {
        if (threadShouldExit() || std::chrono::steady_clock::now() >= deadline)
            return {};

        FeedRequest request { url, connectTimeoutMs, maxFeedBytes, deadline, [this] { return threadShouldExit(); } };
        const auto response = fetcher->get (request);

        if (threadShouldExit())
            return {};

        const int status = response.status;
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308)
        {
            juce::URL next;
            if (redirects >= maxRedirects || ! mayFollow (url, response.headers["Location"], next))
                return {};
            url = std::move (next);   // JUCE copies an empty post body through memcpy from a null pointer
            continue;
        }

        if (status != 200 || ! response.complete)
            return {};

        const auto parsed = parseBounded (response.body, maxFeedBytes);
        return parsed.getDynamicObject() != nullptr ? parsed : juce::var();
    }
}

void Updates::run()
{
    // Fetching and writing the file happen before the lock is taken, so newerVersion() waits for
    // neither. A failed fetch returns before the file is touched: the old day stays and a later
    // checker tries again.
    const auto feed = fetchFeed();
    if (threadShouldExit() || feed.getDynamicObject() == nullptr)
        return;

    auto* cacheObject = new juce::DynamicObject();
    cacheObject->setProperty ("day", today());
    cacheObject->setProperty ("latest", feed);
    const juce::var document (cacheObject);

    setup.cache.getParentDirectory().createDirectory();
    setup.cache.replaceWithText (juce::JSON::toString (document, false));

    const juce::ScopedLock sl (lock);
    day = today();
    latest = feed;
}

juce::int64 Updates::knownDay() const
{
    const juce::ScopedLock sl (lock);
    return day;
}

juce::var Updates::knownDocument() const
{
    const juce::ScopedLock sl (lock);
    return latest;
}

juce::String Updates::newerVersion() const
{
    const juce::ScopedLock sl (lock);
    return newerIn (latest);
}

juce::String Updates::newerIn (const juce::var& document)
{
    if (document.getDynamicObject() == nullptr)
        return {};

    // Only text counts: a number or anything else in the feed is no version.
    const auto value = document.getProperty (productKey, {});
    if (! value.isString())
        return {};
    const auto v = value.toString();
    if (v.isEmpty())
        return {};

    // Parts compare as numbers and the first difference decides: "1.10" beats "1.9" because 10 >
    // 9. Missing parts count as 0, so "2" and "2.0" are equal and give an empty string.
    const auto theirs = juce::StringArray::fromTokens (v.trim(), ".", "");
    const auto mine = juce::StringArray::fromTokens (builtInVersion.trim(), ".", "");
    for (int i = 0; i < juce::jmax (theirs.size(), mine.size()); ++i)
    {
        const auto a = i < theirs.size() ? leadingInteger (theirs[i]) : 0;
        const auto b = i < mine.size() ? leadingInteger (mine[i]) : 0;
        if (a != b)
            return b < a ? v : juce::String();
    }
    return {};
}
} // namespace vantle
