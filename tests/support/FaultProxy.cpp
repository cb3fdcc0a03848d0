/*
 * Relays HTTP requests to a loopback server and spoils the answers to those that match the current
 * fault. An acceptor thread gives each connection a thread of its own, which reads one request at
 * a time, picks the fault, and then either answers by itself or fetches the real answer and passes
 * it on, changed or not. The mutex guards the fault, its filter and the list of open sockets; the
 * listening socket, the stop flag and the counters are atomic. Waits for incoming bytes are short
 * polls, so that the threads notice a stop soon.
 */
#include "FaultProxy.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <random>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace support {

namespace {

    sockaddr_in loopback(int port)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    // A send may take only part of the bytes, so the loop goes on from where the last one ended.
    // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE, which would end the
    // test process.
    bool sendAll(int socket, const char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            data += sent;
            size -= size_t(sent);
        }
        return true;
    }

    /// Reads one HTTP message (head, then as many body bytes as its Content-Length says); none
    /// when the peer closed or failed before it was whole. `stop` ends the wait early.
    std::optional<std::string> readMessage(int socket, const std::atomic<bool>& stop)
    {
        std::string bytes;
        // Stays npos until the blank line after the head has arrived.
        size_t needed = std::string::npos;
        char buffer[16384];
        while (!stop) {
            if (needed == std::string::npos) {
                const auto end = bytes.find("\r\n\r\n");
                if (end != std::string::npos) {
                    size_t length = 0;
                    std::string head = bytes.substr(0, end);
                    // Header names may come in any case; only this copy is lowered, the message
                    // itself stays as received.
                    for (auto& c : head)
                        c = char(tolower(static_cast<unsigned char>(c)));
                    const auto at = head.find("\r\ncontent-length:");
                    if (at != std::string::npos) length = std::stoul(head.substr(at + 17));
                    // A head of 100 bytes with a Content-Length of 20 needs 100 + 4 + 20 = 124
                    // bytes. Without that header the message ends at the blank line.
                    needed = end + 4 + length;
                }
            }
            if (needed != std::string::npos && bytes.size() >= needed) return bytes;
            pollfd ready { socket, POLLIN, 0 };
            if (::poll(&ready, 1, 50) <= 0) continue;
            const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
            if (got <= 0) return std::nullopt;
            bytes.append(buffer, size_t(got));
        }
        return std::nullopt;
    }

    // Lingering for zero seconds makes close drop unsent data and send a reset instead of the
    // usual orderly end.
    void resetAndClose(int socket)
    {
        linger hard { 1, 0 };
        ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(socket);
    }

}

const char* toString(FaultProxy::Fault fault)
{
    switch (fault) {
    case FaultProxy::Fault::None:
        return "None";
    case FaultProxy::Fault::Refused:
        return "Refused";
    case FaultProxy::Fault::ResetMidAnswer:
        return "ResetMidAnswer";
    case FaultProxy::Fault::Stall:
        return "Stall";
    case FaultProxy::Fault::SlowDrip:
        return "SlowDrip";
    case FaultProxy::Fault::TruncatedBody:
        return "TruncatedBody";
    case FaultProxy::Fault::Http500Html:
        return "Http500Html";
    case FaultProxy::Fault::Garbage:
        return "Garbage";
    case FaultProxy::Fault::NotUtf8:
        return "NotUtf8";
    }
    return "?";
}

FaultProxy::FaultProxy(int upstreamPort)
    : targetPort(upstreamPort)
{
}

// The threads must be joined before their members go: destroying a joinable std::thread terminates
// the process.
FaultProxy::~FaultProxy() { stop(); }

bool FaultProxy::listenOn(int port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) return false;
    // Lets the same port be bound again after a refusal while old connections on it are still
    // winding down.
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    auto address = loopback(port);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, 64) != 0) {
        ::close(listener);
        return false;
    }
    // For port 0 the kernel has picked a free one, read back here so that later calls can ask for
    // the same port.
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    listenPort = ntohs(address.sin_port);
    listenSocket = listener;
    return true;
}

bool FaultProxy::start()
{
    if (!listenOn(0)) return false;
    acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

void FaultProxy::closeListener()
{
    // The exchange hands the descriptor to one caller only, so it is closed once.
    const int listener = listenSocket.exchange(-1);
    if (listener >= 0) {
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
    }
}

void FaultProxy::stop()
{
    // The order matters: the acceptor is joined first, so no connection is added while the lists
    // are walked below. The sockets are only shut down here, which wakes threads blocked on them;
    // each serving thread closes its own.
    if (stopping.exchange(true)) return;
    closeListener();
    if (acceptor.joinable()) acceptor.join();
    {
        std::lock_guard lock(mutex);
        for (int socket : openSockets)
            ::shutdown(socket, SHUT_RDWR);
    }
    for (auto& connection : connections)
        connection.join();
}

void FaultProxy::setFault(Fault fault, std::string onlyIf)
{
    std::lock_guard lock(mutex);
    // Only a change into or out of Refused touches the listener; setting Refused twice closes
    // nothing more.
    const bool wasRefusing = activeFault == Fault::Refused;
    activeFault = fault;
    faultFilter = std::move(onlyIf);
    // Refusing is a port nobody listens on; the same port listens again afterwards.
    if (fault == Fault::Refused && !wasRefusing) closeListener();
    if (fault != Fault::Refused && wasRefusing) listenOn(listenPort);
}

void FaultProxy::acceptLoop()
{
    while (!stopping) {
        const int listener = listenSocket;
        // No listener while connections are refused; wait for the port to come back.
        if (listener < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        pollfd ready { listener, POLLIN, 0 };
        if (::poll(&ready, 1, 50) <= 0) continue;
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0) continue;
        std::lock_guard lock(mutex);
        openSockets.push_back(client);
        connections.emplace_back([this, client] { serve(client); });
    }
}

void FaultProxy::serve(int client)
{
    bool reset = false;
    while (!stopping) {
        auto request = readMessage(client, stopping);
        if (!request) break;
        ++requestCount;
        // Chosen once per request, so a later setFault does not alter an answer already under way.
        Fault fault;
        {
            std::lock_guard lock(mutex);
            fault = faultFilter.empty() || request->find(faultFilter) != std::string::npos ? activeFault
                                                                                           : Fault::None;
        }
        if (fault != Fault::None) ++spoiledCount;
        if (fault == Fault::Stall) {
            while (!stopping)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            break;
        }
        if (fault == Fault::Http500Html) {
            const std::string page = "<html><head><title>500</title></head><body><h1>Internal Server "
                                     "Error</h1><hr></body></html>";
            const std::string answer = "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/html\r\n"
                                       "Content-Length: "
                + std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
            sendAll(client, answer.data(), answer.size());
            break;
        }
        if (fault == Fault::Garbage) {
            // Seeded with the request count, so the same requests made one after another get the
            // same noise in every run.
            std::mt19937 engine { uint32_t(requestCount.load()) };
            std::string noise(700, '\0');
            for (auto& c : noise)
                c = char(engine());
            sendAll(client, noise.data(), noise.size());
            break;
        }

        const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
        auto address = loopback(targetPort);
        if (upstream < 0 || ::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || !sendAll(upstream, request->data(), request->size())) {
            if (upstream >= 0) ::close(upstream);
            break;
        }
        // The end of the answer is found by its Content-Length, not by the server closing the
        // connection.
        auto answer = readMessage(upstream, stopping);
        ::close(upstream);
        if (!answer) break;
        if (fault == Fault::ResetMidAnswer) {
            sendAll(client, answer->data(), answer->size() / 2);
            // Gives the client time to read the half, since a reset can discard bytes it has not
            // read yet.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            reset = true;
            break;
        }
        if (fault == Fault::TruncatedBody) {
            const size_t body = answer->find("\r\n\r\n") + 4;
            // With 100 bytes up to the body and a body of 50, 125 bytes go out while the head
            // still promises 50.
            sendAll(client, answer->data(), body + (answer->size() - body) / 2);
            break;
        }
        if (fault == Fault::SlowDrip) {
            bool open = true;
            for (size_t i = 0; i < answer->size() && open && !stopping; ++i) {
                // A failed send means the client has gone, which ends the drip early. An answer of
                // 200 bytes at 20 milliseconds each takes about 4 seconds.
                open = sendAll(client, answer->data() + i, 1);
                std::this_thread::sleep_for(dripInterval);
            }
            break;
        }
        if (fault == Fault::NotUtf8) {
            const size_t body = answer->find("\r\n\r\n");
            const size_t id = body == std::string::npos ? body : answer->find("id=\"", body);
            // Skips the four characters of id=" to reach the value. One byte replaces another, so
            // the Content-Length still holds; an answer without an id passes unchanged.
            if (id != std::string::npos && id + 4 < answer->size()) (*answer)[id + 4] = char(0xFF);
        }
        if (!sendAll(client, answer->data(), answer->size())) break;
    }
    {
        std::lock_guard lock(mutex);
        // Leaves the list before it is closed, so that stop cannot shut down an unrelated socket
        // that was given the same number.
        std::erase(openSockets, client);
    }
    if (reset)
        resetAndClose(client);
    else
        ::close(client);
}

}
