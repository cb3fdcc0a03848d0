#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <platform/HttpClient.h>
#include <string>

namespace platform {

struct HttpClientOptions {
    /// Time to reach the server; a server that cannot be reached in time ends in ioError.
    std::chrono::milliseconds connectTimeout { 10'000 };
    /// Time for the whole exchange; a server that stalls ends in ioError.
    std::chrono::milliseconds totalTimeout { 60'000 };
    /// Answers longer than this end in ioError rather than filling memory.
    size_t maxResponseBytes = 64u << 20;
    std::string userAgent = "Snowtrot";
};

/// HTTP on libcurl's multi interface, driven from the UI thread: `send` only queues the transfer,
/// `pump` moves every transfer on without blocking and delivers the finished ones. Only http and
/// https are spoken, redirects included, so an address from outside cannot reach a file or
/// another protocol.
class CurlHttpClient : public HttpClient {
public:
    explicit CurlHttpClient(HttpClientOptions options = {});
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    HttpRequestId send(HttpRequest request, HttpHandlers handlers) override;
    void cancel(HttpRequestId id) override;
    void pump() override;
    size_t activeCount() const override;

    /// Applies to requests sent afterwards.
    void setOptions(const HttpClientOptions& options);
    const HttpClientOptions& options() const;
    /// Sleeps until a transfer has something to do or `maxWait` passed; for loops that have
    /// nothing else to do between pumps (tests, headless runs).
    void waitForActivity(std::chrono::milliseconds maxWait);

private:
    struct Impl;
    std::unique_ptr<Impl> engine;
};

}
