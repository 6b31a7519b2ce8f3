#pragma once

#include <chrono>
#include <functional>

#include <juce_core/juce_core.h>

namespace vantle
{
// One GET of the version feed, following no redirects.
struct FeedRequest
{
    juce::URL url;
    int connectTimeoutMs = 5000;
    // Bodies longer than this are cut after one byte more, so the caller can tell.
    size_t maxBodyBytes = 0;
    std::chrono::steady_clock::time_point deadline;
    // Polled between chunks of the body.
    std::function<bool()> shouldStop;
};

struct FeedResponse
{
    // 0 when no answer arrived.
    int status = 0;
    juce::StringPairArray headers;
    juce::MemoryBlock body;
    // The body was read to its end, within the limit, without an error or a stop.
    bool complete = false;
};

// The transport behind the update check: the real one speaks HTTPS, tests use their own.
class FeedFetcher
{
public:
    virtual ~FeedFetcher() = default;

    // Blocks the calling (update) thread until the answer, a failure, the deadline or a cancel.
    virtual FeedResponse get (const FeedRequest& request) = 0;

    // From any thread: ends a get in progress promptly and makes every later one fail at once.
    virtual void cancel() = 0;
};
} // namespace vantle
