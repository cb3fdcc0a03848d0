#pragma once

#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <mutex>
#include <string>
#include <thread>

namespace support {

/// An HTTP server on 127.0.0.1 at a free port, serving from its own thread. Register routes on
/// `http()` before `start()`. Handlers that must hang (a stalled server) wait at the gate, which
/// opens when the server stops.
class LoopbackServer {
public:
    LoopbackServer() = default;
    ~LoopbackServer() { stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& http() { return server; }

    /// Binds and starts serving; false when no port could be bound. Connections made before the
    /// serving thread runs wait in the listen queue.
    bool start()
    {
        listenPort = server.bind_to_any_port("127.0.0.1");
        if (listenPort <= 0) return false;
        thread = std::thread([this] { server.listen_after_bind(); });
        return true;
    }

    void stop()
    {
        openGate();
        if (thread.joinable()) {
            server.stop();
            thread.join();
        }
    }

    int port() const { return listenPort; }
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(listenPort) + path;
    }

    /// Blocks a handler until the gate opens or `limit` passes.
    void waitAtGate(std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
    {
        std::unique_lock lock(gateMutex);
        gateCondition.wait_for(lock, limit, [this] { return gateOpen; });
    }

    void openGate()
    {
        {
            std::lock_guard lock(gateMutex);
            gateOpen = true;
        }
        gateCondition.notify_all();
    }

private:
    httplib::Server server;
    std::thread thread;
    int listenPort = -1;
    std::mutex gateMutex;
    std::condition_variable gateCondition;
    bool gateOpen = false;
};

/// A port on 127.0.0.1 that refuses connections: bound, so nobody else takes it, but never listening.
class ClosedLoopbackPort {
public:
    ClosedLoopbackPort();
    ~ClosedLoopbackPort();
    ClosedLoopbackPort(const ClosedLoopbackPort&) = delete;
    ClosedLoopbackPort& operator=(const ClosedLoopbackPort&) = delete;
    /// -1 when no port could be bound.
    int port() const { return listenPort; }

private:
    int fd = -1;
    int listenPort = -1;
};

}
