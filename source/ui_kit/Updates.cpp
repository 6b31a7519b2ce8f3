/*
 * Finds out, with at most one fetch per object, whether the feed names a newer version than the
 * built-in one. The constructor loads the cached day and document and starts the thread only when
 * that day is not today. The thread fetches the feed, following redirects within one host and one
 * deadline, reduces it to the product's version, writes the cache and then publishes day and
 * latest under the lock that their readers also take. A failed fetch changes neither memory nor
 * cache, so an object made later tries again. Feed and cache text both go through readJson and its
 * bounds.
 */
#include "Updates.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "MakerAddress.h"
#include "platform/MakerFolder.h"
#include "WebFeedFetcher.h"

#ifndef KESTRUNE_VERSION
 #error "KESTRUNE_VERSION comes from the project's version"
#endif

namespace vantle
{
namespace
{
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

juce::MemoryBlock readAtMost (const juce::File& file, size_t limit)
{
    juce::MemoryBlock data;
    juce::FileInputStream in (file);
    // One byte past the limit is enough for readJson to see that the file is too long and refuse
    // it, instead of parsing a cut-off text. A file that cannot be opened gives an empty block,
    // which readJson refuses too.
    if (in.openedOk())
        in.readIntoMemoryBlock (data, (juce::pointer_sized_int) (limit + 1));
    return data;
}

// The part between "://" and the first /, ? or #, in lower case and with any port: "HOST:8443/a?b"
// after the scheme gives "host:8443". Without "://" the result is empty, which mayFollow refuses.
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

// A recursive-descent reader over validated UTF-8 that stops at the first thing it does not
// take. JUCE's parser recurses without a limit, takes single-quoted strings and overflows a
// 64-bit integer on long digit runs, so outside text never reaches it.
class JsonReader
{
public:
    JsonReader (const char* text, size_t size, int deepest) : p (text), end (text + size), maxDepth (deepest) {}

    juce::var read()
    {
        juce::var v;
        if (! value (v, 0))
            return {};
        skipSpace();
        // Anything but space after the first value voids the whole text. A failed read and a plain
        // null both come back as a void var.
        return p == end ? v : juce::var();
    }

private:
    const char* p;
    const char* const end;
    const int maxDepth;

    void skipSpace()
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }

    bool take (char c)
    {
        skipSpace();
        if (p < end && *p == c)
        {
            ++p;
            return true;
        }
        return false;
    }

    bool word (const char* w)
    {
        const auto n = std::strlen (w);
        if ((size_t) (end - p) < n || std::memcmp (p, w, n) != 0)
            return false;
        p += n;
        return true;
    }

    // May leave something in out even when it returns false; the failure then makes read drop the
    // whole result. depth is the number of containers already open, which bounds the recursion:
    // with maxDepth 2, [[1]] is read and [[[1]]] refused.
    bool value (juce::var& out, int depth)
    {
        skipSpace();
        if (p == end)
            return false;

        switch (*p)
        {
            case '{': return depth < maxDepth && object (out, depth + 1);
            case '[': return depth < maxDepth && array (out, depth + 1);
            case '"':
            {
                juce::String s;
                if (! string (s))
                    return false;
                out = s;
                return true;
            }
            case 't': out = true;  return word ("true");
            case 'f': out = false; return word ("false");
            case 'n': out = juce::var(); return word ("null");
            default:  return number (out);
        }
    }

    bool object (juce::var& out, int depth)
    {
        ++p;
        auto* o = new juce::DynamicObject();
        // out owns the object from here on, so an early return leaks nothing and o stays valid for
        // setProperty. A repeated key replaces the earlier value.
        out = o;
        if (take ('}'))
            return true;

        do
        {
            juce::String key;
            juce::var v;
            skipSpace();
            // An empty name makes no juce::Identifier.
            if (p == end || *p != '"' || ! string (key) || key.isEmpty() || ! take (':') || ! value (v, depth))
                return false;
            o->setProperty (key, v);
        } while (take (','));

        return take ('}');
    }

    bool array (juce::var& out, int depth)
    {
        ++p;
        juce::Array<juce::var> items;
        if (! take (']'))
        {
            do
            {
                juce::var v;
                // After a comma a value must follow: in "[1,]" this call meets the bracket and
                // number refuses it.
                if (! value (v, depth))
                    return false;
                items.add (std::move (v));
            } while (take (','));

            if (! take (']'))
                return false;
        }
        out = std::move (items);
        return true;
    }

    int hex4()
    {
        // -1 stands for too few bytes or a character that is no hex digit, and string refuses it.
        // p may have moved by then, which does not matter because the failure ends the read.
        if (end - p < 4)
            return -1;
        int v = 0;
        for (int i = 0; i < 4; ++i)
        {
            const int d = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p++);
            if (d < 0)
                return -1;
            v = (v << 4) | d;
        }
        return v;
    }

    bool string (juce::String& out)
    {
        ++p;
        juce::MemoryOutputStream bytes;
        for (;;)
        {
            // Refuses a text that ends before the closing quote, and a raw control character such
            // as a newline. Bytes from 0x80 up are copied as they are, since readJson has checked
            // the text as UTF-8.
            if (p == end || (unsigned char) *p < 0x20)
                return false;

            const char c = *p++;
            if (c == '"')
                break;
            if (c != '\\')
            {
                bytes.writeByte (c);
                continue;
            }

            if (p == end)
                return false;
            switch (*p++)
            {
                case '"':  bytes.writeByte ('"');  break;
                case '\\': bytes.writeByte ('\\'); break;
                case '/':  bytes.writeByte ('/');  break;
                case 'a':  bytes.writeByte ('\a'); break;
                case 'b':  bytes.writeByte ('\b'); break;
                case 'f':  bytes.writeByte ('\f'); break;
                case 'n':  bytes.writeByte ('\n'); break;
                case 'r':  bytes.writeByte ('\r'); break;
                case 't':  bytes.writeByte ('\t'); break;
                case 'u':
                {
                    int code = hex4();
                    if (code >= 0xdc00 && code <= 0xdfff)
                        return false;
                    if (code >= 0xd800 && code <= 0xdbff)
                    {
                        if (! word ("\\u"))
                            return false;
                        const int low = hex4();
                        if (low < 0xdc00 || low > 0xdfff)
                            return false;
                        code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                    }
                    // A NUL would end a juce::String early.
                    if (code <= 0)
                        return false;
                    bytes.appendUTF8Char ((juce::juce_wchar) code);
                    break;
                }
                default: return false;
            }
        }
        out = bytes.toUTF8();
        return true;
    }

    int digits()
    {
        const auto* start = p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
        return (int) (p - start);
    }

    bool number (juce::var& out)
    {
        const auto* start = p;
        const bool negative = p < end && *p == '-';
        if (negative)
            ++p;

        const auto* whole = p;
        const int wholeDigits = digits();
        // Refuses a missing whole part ("-", ".5"), a leading zero ("07") and long digit runs; the
        // cap on digits also bounds the sum built below.
        if (wholeDigits == 0 || wholeDigits > Updates::maxDigits || (wholeDigits > 1 && *whole == '0'))
            return false;

        bool integer = true;
        if (p < end && *p == '.')
        {
            ++p;
            integer = false;
            if (digits() == 0)
                return false;
        }
        if (p < end && (*p == 'e' || *p == 'E'))
        {
            ++p;
            integer = false;
            if (p < end && (*p == '+' || *p == '-'))
                ++p;
            if (digits() == 0)
                return false;
        }

        if (integer)
        {
            juce::int64 v = 0;
            for (const auto* d = whole; d < p; ++d)
                v = v * 10 + (*d - '0');
            v = negative ? -v : v;
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                out = (int) v;
            else
                out = v;
            return true;
        }

        // from_chars takes no locale and reports a value out of range instead of guessing.
        double d = 0.0;
        const auto [last, error] = std::from_chars (start, p, d);
        if (error != std::errc() || last != p || ! std::isfinite (d))
            return false;
        out = d;
        return true;
    }
};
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
    const auto cached = readCache (readAtMost (setup.cache, maxCacheReadBytes));
    {
        const juce::ScopedLock sl (lock);
        day = cached.day;
        latest = cached.latest;
    }

    // Compared for inequality, so a cached day ahead of the clock leads to a fetch, as does an old
    // one or the 0 of a missing cache. The thread starts last because run uses the members set
    // above.
    if (day != today())
        startThread (juce::Thread::Priority::low);
}

Updates::~Updates()
{
    // The thread may be inside the transport: cancelling ends that wait, so stopping never
    // has to kill a thread that holds libcurl.
    signalThreadShouldExit();
    // The exit flag is already set, so once this ends the wait fetchFeed stops instead of sending
    // another request.
    if (fetcher != nullptr)
        fetcher->cancel();
    stopThread (stopTimeoutMs);
}

juce::int64 Updates::dayNumber (juce::int64 millis)
{
    // Whole days since the epoch, so the day turns at midnight UTC, not at local midnight.
    return millis / 86400000;
}

juce::int64 Updates::today() const
{
    return dayNumber (setup.nowMillis ? setup.nowMillis() : juce::Time::currentTimeMillis());
}

// Gives 0 for a stored value that is no day, which differs from today's number and so leads to a
// fetch. The limit of 9.0e15 lies below 2^53, up to which a double holds whole numbers exactly.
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
        const int digit = (int) (*p - '0');
        // Stops at the largest int64 instead of overflowing, and stays there for further digits;
        // its negative fits as well. "12-beta" gives 12 and "beta" 0.
        value = value > (most - digit) / 10 ? most : value * 10 + digit;
    }
    return negative ? -value : value;
}

juce::var Updates::readJson (const juce::MemoryBlock& json, size_t maxBytes, int maxDepth)
{
    const auto* data = static_cast<const char*> (json.getData());
    // An empty block is turned away before its pointer is used, and a zero byte because it would
    // end a string early. Only then does the text reach the reader, which relies on its being
    // valid UTF-8.
    if (json.getSize() == 0 || json.getSize() > maxBytes || std::memchr (data, 0, json.getSize()) != nullptr
        || ! juce::CharPointer_UTF8::isValidString (data, (int) json.getSize()))
        return {};

    return JsonReader (data, json.getSize(), maxDepth).read();
}

juce::var Updates::versionsOnly (const juce::var& document)
{
    if (document.getDynamicObject() == nullptr)
        return {};

    // An object without the key means the feed was read but holds no usable version, and run still
    // records the day. A void var means there was no document, and run gives up.
    auto* kept = new juce::DynamicObject();
    const juce::var result (kept);
    const auto version = document.getProperty (productKey, {});
    if (version.isString() && version.toString().getNumBytesAsUTF8() <= (size_t) maxVersionBytes)
        kept->setProperty (productKey, version);
    return result;
}

juce::var Updates::readFeed (const juce::MemoryBlock& body)
{
    return versionsOnly (readJson (body, maxFeedBytes, maxNesting));
}

Updates::Cached Updates::readCache (const juce::MemoryBlock& text)
{
    // An earlier build's cache wraps a whole feed in one more level.
    const auto stored = readJson (text, maxCacheReadBytes, maxNesting + 1);
    if (stored.getDynamicObject() == nullptr)
        return {};
    // Filtered like a fresh feed, so a cache file edited or damaged on disk brings in nothing but
    // a day and a version text of bounded length.
    return { dayFrom (stored.getProperty ("day", {})), versionsOnly (stored.getProperty ("latest", {})) };
}

juce::String Updates::cacheText (juce::int64 d, const juce::var& kept)
{
    auto* cacheObject = new juce::DynamicObject();
    const juce::var document (cacheObject);
    cacheObject->setProperty ("day", d);
    cacheObject->setProperty ("latest", versionsOnly (kept));

    const auto text = juce::JSON::toString (document, true);
    // Empty text makes run leave the file alone; the result is still kept in memory.
    return text.getNumBytesAsUTF8() <= maxCacheWriteBytes ? text : juce::String();
}

bool Updates::mayFollow (const juce::URL& from, const juce::String& location, juce::URL& to)
{
    auto target = location.trim();
    // What is left after trimming must be visible ASCII. A backslash or @ is refused because it
    // can make the host that is reached differ from the one compared below.
    for (auto c : target)
        if (c <= ' ' || c > '~' || c == '\\' || c == '@')
            return false;

    const auto origin = from.toString (false);
    // "//" is tested first, as such a target also starts with "/". A target with no scheme and no
    // leading slash stays as it is and fails the https test.
    if (target.startsWith ("//"))
        target = "https:" + target;
    else if (target.startsWith ("/"))
        target = origin.upToFirstOccurrenceOf ("://", true, false) + authorityOf (origin) + target;

    if (! target.startsWithIgnoreCase ("https://") || ! origin.startsWithIgnoreCase ("https://"))
        return false;
    // The port is part of the authority, so another port on the same host is refused.
    if (authorityOf (target) != authorityOf (origin) || authorityOf (target).isEmpty())
        return false;

    to = juce::URL (target);
    return true;
}

juce::var Updates::fetchFeed()
{
    // One deadline covers the whole chain of redirects, on a clock that changes to the system time
    // do not move.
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
            // With a maxRedirects of 2, the third redirect is refused, so at most three requests
            // go out.
            if (redirects >= maxRedirects || ! mayFollow (url, response.headers["Location"], next))
                return {};
            url = std::move (next);   // JUCE copies an empty post body through memcpy from a null pointer
            continue;
        }

        if (status != 200 || ! response.complete)
            return {};

        return readFeed (response.body);
    }
}

void Updates::run()
{
    const auto feed = fetchFeed();
    if (threadShouldExit() || feed.getDynamicObject() == nullptr)
        return;

    const auto text = cacheText (today(), feed);
    // The disk work is done before the lock is taken, so those reading day and latest do not wait
    // for it.
    if (text.isNotEmpty())
    {
        setup.cache.getParentDirectory().createDirectory();
        setup.cache.replaceWithText (text);
    }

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
    // The copy shares the object behind latest; run puts a new object in its place and does not
    // edit the old one, so a caller's copy keeps its contents.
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

    const auto theirs = juce::StringArray::fromTokens (v.trim(), ".", "");
    const auto mine = juce::StringArray::fromTokens (builtInVersion.trim(), ".", "");
    // Compares part by part as numbers, a missing part counting as 0, and the first difference
    // decides. Against a built-in "1.2", "1.10" is newer, while "1.2.0" and "1.2-beta" are equal
    // and give an empty string.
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
