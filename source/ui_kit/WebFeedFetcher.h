#pragma once

#include <memory>
#include <condition_variable>
#include <mutex>

#include "FeedFetcher.h"

namespace vantle
{
// HTTPS through JUCE's WebInputStream (libcurl, certificate checks as libcurl's defaults).
// The stream follows no redirect and is cancelled at the request's deadline, so a server that
// never answers or trickles cannot hold the thread past it.
class WebFeedFetcher : public FeedFetcher
{
public:
    WebFeedFetcher() = default;
    ~WebFeedFetcher() override;

    FeedResponse get (const FeedRequest& request) override;
    void cancel() override;

private:
    std::mutex mutex;
    std::condition_variable ended;
    juce::WebInputStream* open = nullptr;
    bool cancelled = false;

    JUCE_DECLARE_NON_COPYABLE (WebFeedFetcher)
};
} // namespace vantle
