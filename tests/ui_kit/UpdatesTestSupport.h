#pragma once

#include <atomic>
#include <map>
#include <mutex>

#include <juce_events/juce_events.h>

#include "ui_kit/Updates.h"

namespace kit_test
{
// Answers from a table of addresses; records what was asked. Shared, so that a test can look
// at it after the checker that owns its handle has gone.
struct FakeFeed
{
    std::map<juce::String, vantle::FeedResponse> answers;
    // When set, a get waits until cancelled or let through by the gate.
    bool block = false;
    juce::WaitableEvent gate { true };

    std::mutex mutex;
    juce::StringArray asked;
    std::atomic<bool> entered { false }, returned { false }, cancelled { false };

    int requests()
    {
        const std::lock_guard<std::mutex> sl (mutex);
        return asked.size();
    }
};

inline vantle::FeedResponse answer (int status, const juce::String& body, juce::StringPairArray headers = {},
                                    bool complete = true)
{
    vantle::FeedResponse r;
    r.status = status;
    r.headers = headers;
    r.body.append (body.toRawUTF8(), body.getNumBytesAsUTF8());
    r.complete = complete;
    return r;
}

inline vantle::FeedResponse redirectTo (const juce::String& location, int status = 302)
{
    juce::StringPairArray headers;
    headers.set ("Location", location);
    return answer (status, {}, headers);
}

class FakeFetcher : public vantle::FeedFetcher
{
public:
    explicit FakeFetcher (std::shared_ptr<FakeFeed> f) : feed (std::move (f)) {}

    vantle::FeedResponse get (const vantle::FeedRequest& request) override
    {
        const auto address = request.url.toString (true);
        {
            const std::lock_guard<std::mutex> sl (feed->mutex);
            feed->asked.add (address);
        }
        feed->entered = true;
        vantle::FeedResponse r;
        if (feed->block)
            feed->gate.wait (-1);
        if (! feed->cancelled)
        {
            const auto found = feed->answers.find (address);
            if (found != feed->answers.end())
            {
                // JUCE's MemoryBlock copies an empty block through memcpy from a null pointer.
                const auto& stored = found->second;
                r.status = stored.status;
                r.headers = stored.headers;
                if (stored.body.getSize() > 0)
                    r.body = stored.body;
                r.complete = stored.complete;
            }
        }
        feed->returned = true;
        return r;
    }

    void cancel() override
    {
        feed->cancelled = true;
        feed->gate.signal();
    }

private:
    std::shared_ptr<FakeFeed> feed;
};

// Forwards to another transport without its connection time-out, so that only a cancel or the
// deadline ends a request, and records that its get came back on its own.
class WatchedFetcher : public vantle::FeedFetcher
{
public:
    WatchedFetcher (std::unique_ptr<vantle::FeedFetcher> inner, std::shared_ptr<FakeFeed> record)
        : real (std::move (inner)), feed (std::move (record)) {}

    vantle::FeedResponse get (const vantle::FeedRequest& request) override
    {
        feed->entered = true;
        auto untimed = request;
        untimed.connectTimeoutMs = 0;
        auto r = real->get (untimed);
        feed->returned = true;
        return r;
    }
    void cancel() override { real->cancel(); }

private:
    std::unique_ptr<vantle::FeedFetcher> real;
    std::shared_ptr<FakeFeed> feed;
};

inline std::function<std::unique_ptr<vantle::FeedFetcher>()> fakeFetchers (std::shared_ptr<FakeFeed> feed)
{
    return [feed] { return std::make_unique<FakeFetcher> (feed); };
}

// Checkers made while it lives take this setup; the previous one comes back after.
struct ScopedUpdatesSetup
{
    explicit ScopedUpdatesSetup (vantle::Updates::Setup setup) : previous (vantle::Updates::setupForTesting())
    {
        vantle::Updates::setSetupForTesting (std::move (setup));
    }
    ~ScopedUpdatesSetup() { vantle::Updates::setSetupForTesting (previous); }

    std::optional<vantle::Updates::Setup> previous;
};

// What every test of the binary gets unless it sets its own: a cache in the system's temporary
// folder and a transport that never answers, so no test reaches the network.
inline vantle::Updates::Setup offlineUpdates()
{
    auto feed = std::make_shared<FakeFeed>();
    return { "https://vantle.music/versions.json",
             juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kestrune-tests-updates.json"),
             fakeFetchers (feed), {} };
}
} // namespace kit_test
