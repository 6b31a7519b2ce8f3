/*
 * get() runs one request on the caller's thread while a watchdog thread sleeps until the deadline;
 * cancel() may come from yet another thread. They share the stream through a pointer guarded by
 * the mutex, which get() sets before connecting and clears before the stream is destroyed. Once
 * cancelled, the fetcher refuses later requests too.
 */
#include "WebFeedFetcher.h"

#include <thread>

namespace vantle
{
WebFeedFetcher::~WebFeedFetcher()
{
    cancel();
}

void WebFeedFetcher::cancel()
{
    const std::lock_guard<std::mutex> sl (mutex);
    cancelled = true;
    if (open != nullptr)
        open->cancel();
}

FeedResponse WebFeedFetcher::get (const FeedRequest& request)
{
    FeedResponse response;
    auto stream = std::make_unique<juce::WebInputStream> (request.url, false);
    stream->withConnectionTimeout (request.connectTimeoutMs).withNumRedirectsToFollow (0);

    bool done = false;
    {
        const std::lock_guard<std::mutex> sl (mutex);
        // Checked under the same lock that publishes the stream: a cancel() either came earlier
        // and is seen here, or comes later and finds open set.
        if (cancelled)
            return response;
        open = stream.get();
    }

    // JUCE's curl loop has no total deadline of its own: a connect, or a read of one chunk,
    // blocks as long as the server keeps the connection barely alive.
    std::thread watchdog ([this, &done, deadline = request.deadline] {
        std::unique_lock<std::mutex> sl (mutex);
        if (! ended.wait_until (sl, deadline, [&done] { return done; }) && open != nullptr)
            open->cancel();
    });

    const auto stopped = [&request] {
        return (request.shouldStop && request.shouldStop()) || std::chrono::steady_clock::now() >= request.deadline;
    };

    if (stream->connect (nullptr) && ! stopped())
    {
        response.status = stream->getStatusCode();
        response.headers = stream->getResponseHeaders();

        if (response.status == 200)
        {
            char chunk[4096];
            for (;;)
            {
                if (stopped())
                    break;
                // Leaves room for one byte over the limit: with a limit of 65536, the 65537th byte
                // ends the loop without setting complete.
                const auto room = request.maxBodyBytes + 1 - response.body.getSize();
                const int n = stream->read (chunk, (int) juce::jmin (room, sizeof (chunk)));
                if (n <= 0)
                {
                    response.complete = stream->isExhausted() && ! stream->isError() && ! stopped();
                    break;
                }
                response.body.append (chunk, (size_t) n);
                if (response.body.getSize() > request.maxBodyBytes)
                    break;
            }
        }
    }

    {
        const std::lock_guard<std::mutex> sl (mutex);
        open = nullptr;
        done = true;
    }
    ended.notify_all();
    // Joined before returning, because the watchdog refers to the local done.
    watchdog.join();
    return response;
}
} // namespace vantle
