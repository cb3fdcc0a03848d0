#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace support {

/// A TCP proxy on 127.0.0.1 in front of an HTTP server on loopback that spoils answers on purpose.
/// It reads each request whole (by its Content-Length), hands it to the server on a fresh
/// connection, reads the whole answer and then passes it on, or does the fault instead.
class FaultProxy {
public:
    enum class Fault {
        None,
        /// Nothing listens on the port: connecting is refused.
        Refused,
        /// Half the answer, then a TCP reset.
        ResetMidAnswer,
        /// Reads the request and never answers (until the proxy stops).
        Stall,
        /// The answer one byte at a time, `dripInterval` apart.
        SlowDrip,
        /// The head and half the body, then a clean close: the body is shorter than its length.
        TruncatedBody,
        /// A 500 with an HTML page, without asking the server.
        Http500Html,
        /// Bytes that are no HTTP at all, then a close.
        Garbage,
        /// The whole answer, with the first byte of its first id="..." value made 0xFF: well-formed
        /// XML whose text is not UTF-8.
        NotUtf8,
    };

    explicit FaultProxy(int upstreamPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    /// Binds a free port and serves; false when no port could be bound.
    bool start();
    void stop();
    int port() const { return listenPort; }
    std::string host() const { return "127.0.0.1:" + std::to_string(listenPort); }

    /// The fault for requests from now on; `onlyIf` (a piece of the request's bytes) limits it to
    /// matching requests, the others pass.
    void setFault(Fault fault, std::string onlyIf = {});
    std::chrono::milliseconds dripInterval { 20 };
    /// Requests seen and requests spoiled so far.
    int requests() const { return requestCount; }
    int spoiled() const { return spoiledCount; }

private:
    bool listenOn(int port);
    void acceptLoop();
    void serve(int client);
    void closeListener();

    int targetPort;
    int listenPort = -1;
    std::atomic<int> listenSocket { -1 };
    std::atomic<bool> stopping { false };
    std::mutex mutex;
    Fault activeFault = Fault::None;
    std::string faultFilter;
    std::atomic<int> requestCount { 0 };
    std::atomic<int> spoiledCount { 0 };
    std::thread acceptor;
    std::vector<std::thread> connections;
    std::vector<int> openSockets;
};

const char* toString(FaultProxy::Fault fault);

}
