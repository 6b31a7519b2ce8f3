/*
 * Runs the update checker against scripted feeds, and its real transport against a local server
 * that stays silent. The first tests feed tables to the checker's static functions for comparing
 * versions, reading days and judging redirects. CacheAndDay then runs a whole checker per row: it
 * seeds a cache file, fixes the clock, waits for the thread to end and compares requests, file and
 * known version. The shutdown tests destroy a checker in the middle of a request, then read flags
 * from a FakeFeed that the test holds too, so that it outlives the checker.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "KitTestSupport.h"
#include "UpdatesTestSupport.h"
#include "ui_kit/WebFeedFetcher.h"

using vantle::Updates;
using namespace kit_test;

namespace
{
// Counted in whole days from millisecond 0. The row "a day of today as text" spells the same
// number out as a literal, so the two have to change together.
constexpr juce::int64 kToday = 20500;
constexpr const char* kFeed = "https://vantle.music/versions.json";

juce::int64 noonOf (juce::int64 day)
{
    // Noon is half a day from either midnight, so rounding cannot move it into a neighbouring day:
    // 20500 gives 1771243200000.
    return day * 86400000 + 43200000;
}

juce::var json (const juce::String& text)
{
    // Text that does not parse gives a void var instead of an exception, which is how the empty
    // feed reaches newerIn.
    return juce::JSON::parse (text);
}

// latest goes in as raw JSON, without added quotes, so callers pass an object's text. The row "a
// day of 1e300" also leans on the exact layout: it swaps the "0," after the day, which occurs just
// once in that text.
juce::String cacheText (juce::int64 day, const juce::String& latest)
{
    return "{\"day\": " + juce::String (day) + ", \"latest\": " + latest + "}";
}

juce::String repeated (const juce::String& s, int n)
{
    // Appending to a juce::String finds its end each time: built as bytes, the megabytes of
    // the hostile cases take milliseconds.
    const std::string piece = s.toStdString();
    std::string out;
    out.reserve (piece.size() * (size_t) n);
    for (int i = 0; i < n; ++i)
        out += piece;
    // The length is passed as an int, so the total has to fit one. The largest text built here is
    // 5 << 20, or 5242880 bytes.
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

// The end of the thread is the signal, not a result: a checker that had no need to fetch counts as
// done too.
bool waitUntilDone (Updates& u)
{
    return waitFor ([&] { return ! u.isThreadRunning(); });
}
} // namespace

TEST (UpdatesTest, NewerVersionAgainstTheBuiltInOne)
{
    // Every expectation below is relative to 1.0.0, so another built-in version stops the test
    // here instead of failing row after row.
    ASSERT_EQ (Updates::builtInVersion, "1.0.0");

    struct Case
    {
        const char* feed;
        // Empty when nothing newer is offered; otherwise the feed's text unchanged, so " 1.2.0 "
        // keeps its blanks.
        const char* newer;
    };
    // Missing parts count as zero: "1.1" beats 1.0.0, while "1.0" and "1" only equal it. The
    // 29-digit parts are beyond 64 bits and must still compare as large, not wrap round. A number,
    // array or object in place of the text offers no version, even where its value would be
    // higher.
    const Case cases[] = {
        { R"({"kestrune": "1.0.1"})", "1.0.1" },
        { R"({"kestrune": "1.1"})", "1.1" },
        { R"({"kestrune": "2"})", "2" },
        { R"({"kestrune": "1.0.0"})", "" },
        { R"({"kestrune": "1.0"})", "" },
        { R"({"kestrune": "1"})", "" },
        { R"({"kestrune": "0.9.9"})", "" },
        { R"({"kestrune": "1.0.0-beta"})", "" },
        { R"({"kestrune": "v2"})", "" },
        { R"({"kestrune": " 1.2.0 "})", " 1.2.0 " },
        { R"({"kestrune": "99999999999999999999999999999.0"})", "99999999999999999999999999999.0" },
        { R"({"kestrune": "1.99999999999999999999999999999"})", "1.99999999999999999999999999999" },
        { R"({"kestrune": "-99999999999999999999999999999"})", "" },
        { R"({"qerl": "9.0"})", "" },
        { R"({"kestrune": 2})", "" },
        { R"({"kestrune": 2.5})", "" },
        { R"({"kestrune": ["2"]})", "" },
        { R"({"kestrune": {"v": "2"}})", "" },
        { R"(["kestrune", "2"])", "" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Updates::newerIn (json (c.feed)), juce::String (c.newer)) << c.feed;
}

TEST (UpdatesTest, StoredDayReadsAsZeroUnlessAWholeNumberInRange)
{
    struct Case
    {
        const char* stored;
        juce::int64 day;
    };
    // 20500.0 is a whole number though it parses as a double. 1e300 is whole too but outside 64
    // bits, and casting such a double to an integer is undefined, so the range has to be checked
    // before converting. Text and booleans are refused although a juce::var would readily convert
    // them.
    const Case cases[] = {
        { "20500", 20500 }, { "20500.0", 20500 }, { "0", 0 },     { "1e300", 0 },    { "-3", 0 },
        { "20500.5", 0 },   { "\"20500\"", 0 },   { "true", 0 },  { "null", 0 },     { "[20500]", 0 },
    };
    // The value is wrapped as {"d": ...} because juce::JSON::parse accepts only an object or an
    // array at the top level.
    for (const auto& c : cases)
        EXPECT_EQ (Updates::dayFrom (json ("{\"d\": " + juce::String (c.stored) + "}").getProperty ("d", {})), c.day)
            << c.stored;
    EXPECT_EQ (Updates::dayNumber (noonOf (kToday)), kToday);
    // The last millisecond before midnight still belongs to the day before: 1771199999999 gives
    // 20499.
    EXPECT_EQ (Updates::dayNumber (kToday * 86400000 - 1), kToday - 1);
}

TEST (UpdatesTest, RedirectsOnlyToHttpsOnTheSameHost)
{
    struct Case
    {
        const char* location;
        const char* followed; // empty: refused
    };
    const Case cases[] = {
        { "https://vantle.music/v2/versions.json", "https://vantle.music/v2/versions.json" },
        { "/v2/versions.json", "https://vantle.music/v2/versions.json" },
        { "//vantle.music/a.json", "https://vantle.music/a.json" },
        { "HTTPS://VANTLE.MUSIC/a.json", "HTTPS://VANTLE.MUSIC/a.json" },
        { "http://vantle.music/versions.json", "" },
        { "https://elsewhere.example/versions.json", "" },
        { "https://vantle.music.elsewhere.example/", "" },
        { "https://vantle.music:8443/versions.json", "" },
        { "https://vantle.music@elsewhere.example/", "" },
        { "https://elsewhere.example\\@vantle.music/", "" },
        { "//elsewhere.example/a.json", "" },
        { "ftp://vantle.music/a.json", "" },
        { "file:///etc/passwd", "" },
        { "versions2.json", "" },
        { "", "" },
    };
    for (const auto& c : cases)
    {
        juce::URL to;
        const bool ok = Updates::mayFollow (juce::URL (kFeed), c.location, to);
        EXPECT_EQ (ok, juce::String (c.followed).isNotEmpty()) << c.location;
        // The target is compared only after a yes; this test expects nothing of it after a
        // refusal.
        if (ok)
        {
            EXPECT_EQ (to.toString (true), juce::String (c.followed)) << c.location;
        }
    }
}

//==============================================================================
namespace
{
// One row of CacheAndDay: the state before, what the feed says, and what must hold afterwards.
struct Fetch
{
    juce::String name;
    // Cache text before; nullptr: no file.
    std::optional<juce::String> cacheBefore;
    // Keyed by the full address asked for. An address that is not in the table gets a default
    // response, which is how the time-out row is staged.
    std::map<juce::String, vantle::FeedResponse> answers;
    // The version the rewritten cache holds ("": none); nullopt: the cache and the checker
    // keep what they had.
    std::optional<juce::String> written;
    // Each hop counts, so three redirects and the final answer make 4. With four redirects it is 4
    // as well, since the last one is not followed. A refused target is never asked, which leaves
    // 1.
    int requests;
};
} // namespace

TEST (UpdatesTest, CacheAndDay)
{
    // The second key is there to be dropped: the rewritten cache may hold the kestrune entry
    // alone.
    const auto newFeed = juce::String (R"({"kestrune": "1.2.0", "qerl": "3.1"})");
    // Newer than the built-in 1.0.0 but different from the feed's 1.2.0, so the reported version
    // tells whether the old cache or the new feed was used.
    const auto oldLatest = juce::String (R"({"kestrune": "1.0.1"})");
    const auto yesterday = cacheText (kToday - 1, oldLatest);

    // As long as the whole limit by itself, so any JSON around it takes the body over.
    const juce::String bigPadding = repeated ("x", (int) Updates::maxFeedBytes);
    // The outer object is a level of its own: 31 brackets make 32 levels, and the 32 brackets of
    // the next text make 33.
    const juce::String deep32 = "{\"kestrune\": \"1.2.0\", \"n\": " + repeated ("[", 31) + repeated ("]", 31) + "}";
    const juce::String deep33 = "{\"kestrune\": \"1.2.0\", \"n\": " + repeated ("[", 32) + repeated ("]", 32) + "}";
    // Holds 200 opening brackets inside one string. The escaped quote near its end must not be
    // taken for the closing one.
    const juce::String bracketsInText = "{\"kestrune\": \"1.2.0\", \"n\": \"" + repeated ("[{", 100) + "\\\"\"}";
    const juce::String exactly64k = [&] {
        juce::String head = "{\"kestrune\": \"1.2.0\", \"pad\": \"";
        // The 2 is for the closing quote and brace. With a limit of 65536, the 30 characters of
        // the head leave 65504 for padding.
        const int pad = (int) Updates::maxFeedBytes - head.length() - 2;
        return head + repeated ("x", pad) + "\"}";
    }();
    // Characters equal bytes here because the text is all ASCII. If the sum were off by one, the
    // row would no longer sit on the limit.
    ASSERT_EQ ((size_t) exactly64k.length(), Updates::maxFeedBytes);

    // JUCE's parser takes single-quoted strings: a scan for double quotes alone reads the
    // brackets after '"' as text.
    const auto singleQuoted = [] (int depth) { return "['\"', " + repeated ("[", depth) + repeated ("]", depth) + "]"; };
    // A feed, or a cache of today, that would show "9.0" (and hold back the check) if it were read.
    const auto feedWith = [] (const juce::String& rest) { return "{\"kestrune\": \"9.0\", \"n\": " + rest + "}"; };
    const auto todayWith = [&] (const juce::String& rest) {
        return "{\"day\": " + juce::String (kToday) + ", \"latest\": " + feedWith (rest) + "}";
    };
    // A cache of today as earlier builds wrote it: the whole feed, indented, one level deeper.
    const auto earlierBuildsCache = [&] {
        // The feed is 32 levels deep, its object plus 31 brackets, and the cache document around
        // it makes 33. The row expects no request, so a cache must be allowed one level more than
        // a feed. The tags mix escapes, number formats and empty containers, so that reading has
        // to cope with each.
        const auto feed = json (R"({"kestrune": "1.0.1", "qerl": "3.1", "tags": ["caf\u00e9 \ud83c\udfb5 \u0007 \"/\\",
                                    -12, 3.25, 1e-7, 0.00002, 12345678901234, 1e300, true, false, null, {}, []], "n": )"
                                + repeated ("[", 31) + repeated ("]", 31) + "}");
        // Reference-counted: the var on the next line takes ownership, so nothing deletes it by
        // hand.
        auto* object = new juce::DynamicObject();
        const juce::var document (object);
        object->setProperty ("day", kToday);
        object->setProperty ("latest", feed);
        return juce::JSON::toString (document, false);
    }();

    const juce::String hop1 = "https://vantle.music/1", hop2 = "https://vantle.music/2", hop3 = "https://vantle.music/3";

    // In the written column {} and "" differ: {} is nullopt, so nothing may change, while "" is a
    // present but empty text, so the cache is rewritten without a version.
    const std::vector<Fetch> cases = {
        { "today's cache: no fetch", cacheText (kToday, oldLatest), {}, {}, 0 },
        { "a valid feed", yesterday, { { kFeed, answer (200, newFeed) } }, "1.2.0", 1 },
        { "a feed of exactly 64 KiB", yesterday, { { kFeed, answer (200, exactly64k) } }, "1.2.0", 1 },
        { "nesting of 32", yesterday, { { kFeed, answer (200, deep32) } }, "1.2.0", 1 },
        { "brackets inside text do not count", yesterday, { { kFeed, answer (200, bracketsInText) } }, "1.2.0", 1 },
        { "three redirects on the host", yesterday,
          { { kFeed, redirectTo (hop1, 301) }, { hop1, redirectTo ("/2", 307) }, { hop2, redirectTo (hop3, 308) },
            { hop3, answer (200, newFeed) } },
          "1.2.0", 4 },
        { "404", yesterday, { { kFeed, answer (404, newFeed) } }, {}, 1 },
        { "a body that is an array", yesterday, { { kFeed, answer (200, "[\"kestrune\", \"9\"]") } }, {}, 1 },
        { "a body that is text", yesterday, { { kFeed, answer (200, "\"kestrune 9\"") } }, {}, 1 },
        { "a body that is no JSON", yesterday, { { kFeed, answer (200, "<html>kestrune 9</html>") } }, {}, 1 },
        { "an empty body", yesterday, { { kFeed, answer (200, "") } }, {}, 1 },
        { "no answer (a time-out)", yesterday, {}, {}, 1 },
        { "a cancelled read", yesterday, { { kFeed, answer (200, newFeed, {}, false) } }, {}, 1 },
        { "over 64 KiB", yesterday,
          { { kFeed, answer (200, "{\"kestrune\": \"9.0\", \"pad\": \"" + bigPadding + "\"}") } }, {}, 1 },
        { "100,000 [", yesterday, { { kFeed, answer (200, repeated ("[", 100000)) } }, {}, 1 },
        { "60,000 [ within the size limit", yesterday, { { kFeed, answer (200, repeated ("[", 60000)) } }, {}, 1 },
        { "nesting of 33", yesterday, { { kFeed, answer (200, deep33) } }, {}, 1 },
        { "bytes that are no UTF-8", yesterday, { { kFeed, [] {
              auto r = answer (200, {});
              // These bytes cannot pass through a juce::String, so they are appended to the body
              // directly. 0xff and 0xfe never occur in UTF-8, and the -1 leaves out the
              // terminating null.
              const char raw[] = "{\"kestrune\": \"9\xff\xfe\"}";
              r.body.append (raw, sizeof (raw) - 1);
              return r;
          }() } }, {}, 1 },
        { "a redirect to http", yesterday,
          { { kFeed, redirectTo ("http://vantle.music/versions.json") },
            { "http://vantle.music/versions.json", answer (200, newFeed) } },
          {}, 1 },
        { "a redirect to another host", yesterday,
          { { kFeed, redirectTo ("https://elsewhere.example/versions.json") },
            { "https://elsewhere.example/versions.json", answer (200, newFeed) } },
          {}, 1 },
        { "four redirects", yesterday,
          { { kFeed, redirectTo (hop1) }, { hop1, redirectTo (hop2) }, { hop2, redirectTo (hop3) },
            { hop3, redirectTo (kFeed) } },
          {}, 4 },
        { "a redirect without a target", yesterday, { { kFeed, answer (302, {}) } }, {}, 1 },
        { "no cache", std::nullopt, { { kFeed, answer (200, newFeed) } }, "1.2.0", 1 },
        { "an unreadable cache", juce::String ("{\"day\": "), { { kFeed, answer (200, newFeed) } }, "1.2.0", 1 },
        { "a cache of 100,000 [", repeated ("[", 100000), { { kFeed, answer (200, newFeed) } }, "1.2.0", 1 },
        { "a day of 1e300", cacheText (0, oldLatest).replace ("0,", "1e300,"), { { kFeed, answer (200, newFeed) } },
          "1.2.0", 1 },
        { "a day of today as text", cacheText (kToday, oldLatest).replace (juce::String (kToday), "\"20500\""),
          { { kFeed, answer (200, newFeed) } }, "1.2.0", 1 },
        { "an earlier build's cache of today", earlierBuildsCache, {}, {}, 0 },

        { "single-quoted nesting", yesterday, { { kFeed, answer (200, feedWith (singleQuoted (30000))) } }, {}, 1 },
        { "a 19-digit number", yesterday, { { kFeed, answer (200, feedWith ("9223372036854775808")) } }, {}, 1 },
        { "a 30-digit negative number", yesterday,
          { { kFeed, answer (200, feedWith ("[-999999999999999999999999999999]")) } }, {}, 1 },
        { "19 digits before a fraction", yesterday, { { kFeed, answer (200, feedWith ("1234567890123456789.5")) } },
          {}, 1 },
        { "18 digits", yesterday, { { kFeed, answer (200, R"({"kestrune": "1.2.0", "n": -999999999999999999})") } },
          "1.2.0", 1 },
        { "a version of 60,000 digits", yesterday,
          { { kFeed, answer (200, "{\"kestrune\": \"1." + repeated ("9", 60000) + "\"}") } }, "", 1 },

        { "a 2 MB cache of single-quoted nesting", todayWith (singleQuoted (1 << 20)), { { kFeed, answer (200, newFeed) } },
          "1.2.0", 1 },
        { "a 2 MB cache nested a million deep", todayWith (repeated ("[", 1 << 20) + repeated ("]", 1 << 20)),
          { { kFeed, answer (200, newFeed) } }, "1.2.0", 1 },
        { "a cache with a 19-digit number", todayWith ("9999999999999999999"), { { kFeed, answer (200, newFeed) } },
          "1.2.0", 1 },
        { "a 2 MB cache of 19-digit numbers", todayWith ("[" + repeated ("9999999999999999999, ", 100000) + "0]"),
          { { kFeed, answer (200, newFeed) } }, "1.2.0", 1 },
        { "a cache of over 4 MB", todayWith ("\"" + repeated ("x", 5 << 20) + "\""), { { kFeed, answer (200, newFeed) } },
          "1.2.0", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.toStdString());
        TempFolder temp;
        // The maker folder exists beforehand only in rows with a cache, so the "no cache" row also
        // requires the checker to create it.
        const auto cache = temp.folder.getChildFile ("maker").getChildFile ("updates.json");
        if (c.cacheBefore)
        {
            cache.getParentDirectory().createDirectory();
            ASSERT_TRUE (cache.replaceWithText (*c.cacheBefore));
        }
        // Read back from disk instead of taken from cacheBefore, because replaceWithText can
        // change line ends while writing.
        juce::MemoryBlock before;
        cache.loadFileAsData (before);

        auto feed = std::make_shared<FakeFeed>();
        feed->answers = c.answers;
        // The answers have to be in place before this line, as the checker's thread may ask at
        // once. The fixed clock keeps the rows independent of the real date.
        Updates updates ({ kFeed, cache, fakeFetchers (feed), [] { return noonOf (kToday); } });
        // The thread may already be running here. These two values are compared only in rows where
        // it must leave them alone, so the moment of reading does not matter.
        const auto dayBefore = updates.knownDay();
        const auto docBefore = juce::JSON::toString (updates.knownDocument(), true);
        ASSERT_TRUE (waitUntilDone (updates));

        EXPECT_EQ (feed->requests(), c.requests);
        if (c.written)
        {
            // The day and one short version: nothing of the feed's size or shape.
            ASSERT_LT (cache.getSize(), 256);
            const auto written = json (cache.loadFileAsString());
            auto* object = written.getDynamicObject();
            ASSERT_NE (object, nullptr);
            // Fatal, because the next lines index two names. Properties keep their order of
            // insertion, so the order in the file is checked as well.
            ASSERT_EQ (object->getProperties().size(), 2);
            EXPECT_EQ (object->getProperties().getName (0).toString(), "day");
            EXPECT_EQ (object->getProperties().getName (1).toString(), "latest");
            EXPECT_EQ ((juce::int64) written["day"], kToday);
            auto* latest = written["latest"].getDynamicObject();
            ASSERT_NE (latest, nullptr);
            // Without a version, latest is still an object, only an empty one. The feed with
            // 60,000 digits ends this way: the day counts as checked, but the version is not kept.
            EXPECT_EQ (latest->getProperties().size(), c.written->isEmpty() ? 0 : 1);
            EXPECT_EQ (written["latest"].getProperty ("kestrune", {}).toString(), *c.written);
            EXPECT_EQ (updates.knownDay(), kToday);
            EXPECT_EQ (updates.newerVersion(), *c.written);

            // The next checker of the day takes that cache and asks no one.
            auto again = std::make_shared<FakeFeed>();
            Updates next ({ kFeed, cache, fakeFetchers (again), [] { return noonOf (kToday); } });
            ASSERT_TRUE (waitUntilDone (next));
            EXPECT_EQ (again->requests(), 0);
            EXPECT_EQ (next.newerVersion(), *c.written);
        }
        else
        {
            juce::MemoryBlock after;
            cache.loadFileAsData (after);
            EXPECT_TRUE (after == before) << "the cache stays byte for byte";
            // A missing file and an empty one both leave the block empty, so existence is compared
            // separately.
            EXPECT_EQ (cache.existsAsFile(), c.cacheBefore.has_value());
            EXPECT_EQ (updates.knownDay(), dayBefore);
            EXPECT_EQ (juce::JSON::toString (updates.knownDocument(), true), docBefore);
            // Every cache that a row expects to be kept holds 1.0.1; a new row of that kind needs
            // the same version.
            EXPECT_EQ (updates.newerVersion(), c.cacheBefore ? "1.0.1" : "");
        }
    }
}

TEST (UpdatesTest, ShutdownCancelsAHangingRequest)
{
    TempFolder temp;
    auto feed = std::make_shared<FakeFeed>();
    // Makes get wait on the gate without a time limit, so only cancel can release it. It has to be
    // set before the checker exists.
    feed->block = true;
    auto updates = std::make_unique<Updates> (
        Updates::Setup { kFeed, temp.folder.getChildFile ("updates.json"), fakeFetchers (feed), {} });
    // Without this wait the checker could be destroyed before it asked, and there would be no
    // request to cancel.
    ASSERT_TRUE (waitFor ([&] { return feed->entered.load(); }));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    updates.reset();
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_TRUE (feed->returned) << "the request ended by its cancel, not by a killed thread";
    EXPECT_FALSE (temp.folder.getChildFile ("updates.json").exists());
    // The duration is only recorded; no limit is asserted, so a slow machine does not fail the
    // test.
    RecordProperty ("shutdown_ms", juce::String (took, 1).toStdString());
}

//==============================================================================
namespace
{
// A server on 127.0.0.1 that takes connections and never says a word.
class SilentServer
{
public:
    // On failure it returns early with port still 0, which the tests assert against. The
    // destructor copes with that half-built state: no worker to join, and perhaps an open listener
    // to close.
    SilentServer()
    {
        listener = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        // Port 0 lets the system pick a free one, so parallel runs do not collide; getsockname
        // then tells which it was.
        address.sin_port = 0;
        socklen_t length = sizeof (address);
        if (listener < 0 || ::bind (listener, (sockaddr*) &address, sizeof (address)) != 0 || ::listen (listener, 4) != 0
            || ::getsockname (listener, (sockaddr*) &address, &length) != 0)
            return;
        port = ntohs (address.sin_port);
        // Started last, in the constructor's body, because the thread uses members declared after
        // worker, which are all built by now.
        worker = std::thread ([this] {
            while (! stop)
            {
                pollfd p { listener, POLLIN, 0 };
                // Waits at most 50 ms at a time, so stop is noticed soon. A plain blocking accept
                // could keep the destructor's join waiting for a connection that never comes.
                if (::poll (&p, 1, 50) > 0)
                {
                    const int client = ::accept (listener, nullptr, nullptr);
                    if (client >= 0)
                    {
                        const std::lock_guard<std::mutex> sl (mutex);
                        // The connection is kept open. Closing it would end the client's request
                        // at once, with neither cancel nor deadline involved.
                        clients.push_back (client);
                        accepted = true;
                    }
                }
            }
        });
    }

    ~SilentServer()
    {
        // Order matters: the worker has to be joined before any descriptor is closed, since it
        // polls the listener and adds clients. After the join the list can be read without the
        // lock.
        stop = true;
        if (worker.joinable())
            worker.join();
        for (int c : clients)
            ::close (c);
        if (listener >= 0)
            ::close (listener);
    }

    int port = 0;
    // Set by the worker once a client is stored, and polled from the test's thread, hence atomic.
    std::atomic<bool> accepted { false };

private:
    int listener = -1;
    std::atomic<bool> stop { false };
    std::thread worker;
    std::mutex mutex;
    std::vector<int> clients;
};
} // namespace

TEST (UpdatesTest, ShutdownCancelsTheRealTransportAgainstAServerThatNeverAnswers)
{
    SilentServer server;
    ASSERT_GT (server.port, 0);

    TempFolder temp;
    auto record = std::make_shared<FakeFeed>();
    // With https the client waits for a TLS handshake that the server never answers, so the
    // request hangs after the connection is made.
    const auto address = "https://127.0.0.1:" + juce::String (server.port) + "/versions.json";
    auto updates = std::make_unique<Updates> (Updates::Setup {
        address, temp.folder.getChildFile ("updates.json"),
        [record] { return std::make_unique<WatchedFetcher> (std::make_unique<vantle::WebFeedFetcher>(), record); }, {} });
    // Waits for the server's side, not for record->entered: that flag is set before the transport
    // starts, while an accepted connection proves that the request is under way.
    ASSERT_TRUE (waitFor ([&] { return server.accepted.load(); }));
    // Shows that the request had not ended by itself before the shutdown began.
    ASSERT_TRUE (updates->isThreadRunning());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    updates.reset();
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_TRUE (record->returned) << "the transport came back on its own, no thread was killed";
    EXPECT_FALSE (temp.folder.getChildFile ("updates.json").exists());
    RecordProperty ("shutdown_ms", juce::String (took, 1).toStdString());
}

TEST (UpdatesTest, TheRealTransportGivesUpAtTheDeadline)
{
    SilentServer server;
    ASSERT_GT (server.port, 0);

    vantle::WebFeedFetcher fetcher;
    // No connection time-out at all: only the deadline can end this request.
    vantle::FeedRequest request { juce::URL ("https://127.0.0.1:" + juce::String (server.port) + "/versions.json"), 0,
                                  Updates::maxFeedBytes, std::chrono::steady_clock::now() + std::chrono::milliseconds (300),
                                  {} };
    // Runs on the test's own thread with nobody to cancel it. The deadline is a point on the
    // steady clock, 300 ms after the request was built, so changes to the system time do not shift
    // it.
    const auto response = fetcher.get (request);
    // Status 0 means that no HTTP answer came at all.
    EXPECT_EQ (response.status, 0);
    // An incomplete response is not used as a feed: the row "a cancelled read" gives status 200
    // with complete false, and the cache stays as it was.
    EXPECT_FALSE (response.complete);
}
