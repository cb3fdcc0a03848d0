#pragma once

#include <chrono>
#include <cstddef>
#include <httplib.h>
#include <memory>

namespace service {

/// What one connection may cost the server.
struct HttpLimits {
    /// A request's head must arrive whole within this; its body and its answer must then move at
    /// least `minBytesPerSecond` on average.
    std::chrono::milliseconds headTime { 10'000 };
    size_t minBytesPerSecond = 4096;
    /// The largest head (request line and headers) taken.
    size_t headBytes = size_t(16) * 1024;
    /// How long a kept-alive connection may wait for its next request.
    std::chrono::milliseconds idleTime { 5'000 };
    /// Requests being answered at once; more wait for a free worker.
    int workers = 256;
    /// Connections open at once, idle ones included; more are closed as they come.
    int connections = 4096;
    int backlog = 1024;
};

/// The HTTP library's routing on a connection handling of our own: connections wait for a
/// complete request head in one polling thread at no worker's cost, so slow or idle clients hold
/// no worker; a worker then answers one request under a deadline that grows with the bytes moved,
/// and hands a kept-alive connection back to the polling thread.
class HttpServer final : public httplib::Server {
public:
    explicit HttpServer(HttpLimits limits);
    ~HttpServer() override;
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// After a bind: the backlog raised, the polling thread started.
    void started();
    /// After `stop`: every waiting connection closed and the workers finished.
    void finish();

    /// From a handler: close the connection after this answer (its body was left unread).
    static void closeAfterAnswer();
    /// The header a request's "Range" is moved to before the library reads the head, so that
    /// ranges are checked and answered by the file serving alone.
    static constexpr const char* RANGE_HEADER = "X-Requested-Range";

    struct Connection;

private:
    bool process_and_close_socket(socket_t sock) override;
    void serve(const std::shared_ptr<Connection>& connection);

    struct Impl;
    std::unique_ptr<Impl> engine;
};

}
