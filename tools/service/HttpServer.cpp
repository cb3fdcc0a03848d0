/*
 * Serves HTTP requests through the httplib library without tying a thread to each idle connection.
 * The accept loop parks a new socket in an epoll set; one poll thread peeks at it until a whole
 * head has arrived and then queues the connection for a small pool of workers. A worker runs the
 * library's request handling on a stream with deadlines, after which the connection is queued
 * again, parked for its next request, or drained briefly and closed. Parked connections and the
 * queue have a mutex each, and a connection is handed from one to the other, so only one side
 * works on it at a time.
 */
#include "HttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace service {

namespace {

    using Clock = std::chrono::steady_clock;

    /// The accept loop hands each socket straight to `process_and_close_socket`, which only parks it.
    class InlineQueue final : public httplib::TaskQueue {
    public:
        // Runs on the accept loop's own thread, so a task that blocks would hold up every new
        // connection.
        void enqueue(std::function<void()> task) override { task(); }
        void shutdown() override { }
    };

    bool headComplete(std::string_view bytes) { return bytes.find("\r\n\r\n") != std::string_view::npos; }

    bool equalsIgnoringCase(std::string_view a, std::string_view b)
    {
        // The casts matter: the character function is undefined for negative values, which bytes
        // above 0x7f can be.
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
        });
    }

    /// Best effort, never waiting: a short refusal before the connection closes.
    void sendRefusal(int descriptor, const char* status)
    {
        // The empty length and the close header tell the client that nothing follows. If the
        // socket cannot take the text at once, it is dropped, and a peer that has gone raises no
        // signal.
        const std::string text
            = std::string("HTTP/1.1 ") + status + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
        (void)::send(descriptor, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }

}

// State of one client socket across its requests. It is held through shared pointers, and the
// socket closes when the last one goes; taking a connection out of the map or the queue is thus
// enough to close it once nobody else uses it.
struct HttpServer::Connection {
    int descriptor = -1;
    /// Bytes read from the socket and not yet taken by the library.
    std::string buffered;
    // The time at which the poll thread gives up on a parked connection. It means the wait for a
    // first byte, for the rest of a head, for the next request or for the end of draining,
    // depending on the state.
    Clock::time_point deadline;
    // Set when part of a head has been seen. It decides whether an expired connection gets a
    // timeout refusal or just a close.
    bool sawBytes = false;
    // The answer is out and the sending side shut down; input is now only thrown away.
    bool draining = false;
    // Set by a request handler through its thread's current connection and read after the answer.
    bool closeAfter = false;
    ~Connection()
    {
        if (descriptor >= 0) ::close(descriptor);
    }
};

namespace {

    // Lets code running inside a request handler reach the connection it serves without passing it
    // through the library. It is set only while a worker processes a request.
    thread_local HttpServer::Connection* current = nullptr;

    /// One request's reads and writes: no call waits past a deadline that starts at the head's
    /// time and grows by a second for every `minBytesPerSecond` moved.
    class DeadlineStream final : public httplib::Stream {
    public:
        DeadlineStream(
            HttpServer::Connection& connection, const HttpLimits& limits, const std::atomic<bool>& stopping)
            : client(connection)
            , bounds(limits)
            , stopFlag(stopping)
            , start(Clock::now())
        {
        }

        /// Reads until the head is whole; false when it is too large, too slow or the peer left.
        /// The head's "Range" header is renamed, so that only the file serving reads ranges.
        bool loadHead(const char*& refusal)
        {
            refusal = nullptr;
            size_t end = 0;
            // Looks in the buffer first, since bytes of a pipelined request may already be there
            // from an earlier read.
            while ((end = client.buffered.find("\r\n\r\n")) == std::string::npos) {
                if (client.buffered.size() > bounds.headBytes) {
                    refusal = "431 Request Header Fields Too Large";
                    return false;
                }
                if (!fill()) {
                    // A peer that sent nothing gets no refusal, nor does anyone while the server
                    // stops.
                    if (!client.buffered.empty() && !stopFlag) refusal = "408 Request Timeout";
                    return false;
                }
            }
            // Needed besides the test in the loop, because one read brings up to 16384 bytes. With
            // a limit of 8192, a head ending at 12000 can arrive in a single read and leave the
            // loop at once.
            if (end > bounds.headBytes) {
                refusal = "431 Request Header Fields Too Large";
                return false;
            }
            auto& head = client.buffered;
            // The first line break found ends the request line, so the scan starts at the first
            // header. It stops at the head's end and never touches body bytes that are already
            // buffered.
            for (size_t line = head.find("\r\n"); line != std::string::npos && line < end;
                 line = head.find("\r\n", line + 2)) {
                const size_t name = line + 2;
                const size_t colon = head.find(':', name);
                // A line without a colon of its own would otherwise be matched with a colon from
                // the body.
                if (colon == std::string::npos || colon > end) continue;
                if (equalsIgnoringCase(std::string_view(head).substr(name, colon - name), "Range")) {
                    head.replace(name, colon - name, HttpServer::RANGE_HEADER);
                    // The new name has another length, which moves the end of the head. A stale
                    // end would cut the scan short or let it run into the body.
                    end = head.find("\r\n\r\n");
                } else if (equalsIgnoringCase(
                               std::string_view(head).substr(name, colon - name), HttpServer::RANGE_HEADER)) {
                    // Only the renamed header may carry that name.
                    head.replace(name, colon - name, "X-Ignored");
                    end = head.find("\r\n\r\n");
                }
            }
            return true;
        }

        // Buffered bytes count as readable; the socket itself may have nothing more to report.
        bool is_readable() const override { return !client.buffered.empty() || wait(POLLIN); }
        bool is_writable() const override
        {
            startWriting();
            return wait(POLLOUT);
        }

        // Hands out buffered bytes first and may return fewer than asked for. A timeout, a closed
        // peer and a stopping server all come back as -1.
        ssize_t read(char* data, size_t size) override
        {
            if (client.buffered.empty() && !fill()) return -1;
            const size_t count = std::min(size, client.buffered.size());
            std::copy_n(client.buffered.data(), count, data);
            client.buffered.erase(0, count);
            return ssize_t(count);
        }

        ssize_t write(const char* data, size_t size) override
        {
            startWriting();
            size_t sent = 0;
            while (sent < size) {
                // When time runs out midway, the count of bytes already sent is returned, and -1
                // only if none went out.
                if (!wait(POLLOUT)) return sent > 0 ? ssize_t(sent) : -1;
                const ssize_t count
                    = ::send(client.descriptor, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
                // The socket can be full again despite the wait. Going round again keeps the
                // deadline in force, because the wait comes first.
                if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                if (count <= 0) return sent > 0 ? ssize_t(sent) : -1;
                sent += size_t(count);
                written += size_t(count);
            }
            return ssize_t(sent);
        }

        void get_remote_ip_and_port(std::string& ip, int& port) const override { address(ip, port, true); }
        void get_local_ip_and_port(std::string& ip, int& port) const override { address(ip, port, false); }
        socket_t socket() const override { return client.descriptor; }

    private:
        /// Reading has its budget from the start, the answer its own from its first byte, so a
        /// refusal of a slow body still goes out.
        Clock::time_point deadline(bool writing) const
        {
            // At least 1, so a configured rate of zero does not divide by zero.
            const auto rate = std::max<size_t>(1, bounds.minBytesPerSecond);
            if (writing)
                return writingSince + bounds.headTime + std::chrono::milliseconds(written * 1000 / rate);
            // With a head time of 10 s and a rate of 1024 bytes per second, 10240 bytes received
            // add 10000 ms, so reading may go on until 20 s after the start.
            return start + bounds.headTime + std::chrono::milliseconds(moved * 1000 / rate);
        }
        void startWriting() const
        {
            // The default time stands for "nothing written yet", so only the first call sets the
            // clock.
            if (writingSince == Clock::time_point {}) writingSince = Clock::now();
        }

        /// Waits for the socket, in short steps so a stopping server is not held up.
        bool wait(short events) const
        {
            while (!stopFlag) {
                // Computed afresh in each round, since bytes moved between calls push the deadline
                // back.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline((events & POLLOUT) != 0) - Clock::now());
                if (left.count() <= 0) return false;
                pollfd entry { client.descriptor, events, 0 };
                // Waits at most 200 ms at a time, because the stop flag does not wake a poll.
                const int ready = ::poll(&entry, 1, int(std::min<int64_t>(left.count(), 200)));
                // A hang-up or an error counts as ready, so that the following read or send meets
                // it and reports the failure.
                if (ready > 0) return (entry.revents & (events | POLLHUP | POLLERR)) != 0;
                if (ready < 0 && errno != EINTR) return false;
            }
            return false;
        }

        // Appends one chunk to the buffer, up to 16 KiB, and counts it towards the read budget.
        // False means timeout, stop, error or a peer that closed its side.
        bool fill()
        {
            char chunk[16 * 1024];
            while (true) {
                if (!wait(POLLIN)) return false;
                const ssize_t count = ::recv(client.descriptor, chunk, sizeof chunk, MSG_DONTWAIT);
                if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                if (count <= 0) return false;
                client.buffered.append(chunk, size_t(count));
                moved += size_t(count);
                return true;
            }
        }

        void address(std::string& ip, int& port, bool remote) const
        {
            sockaddr_storage storage {};
            socklen_t length = sizeof storage;
            auto* raw = reinterpret_cast<sockaddr*>(&storage);
            const int got = remote ? ::getpeername(client.descriptor, raw, &length)
                                   : ::getsockname(client.descriptor, raw, &length);
            // On failure the caller's address and port keep their values.
            if (got != 0) return;
            char text[INET6_ADDRSTRLEN] = {};
            if (storage.ss_family == AF_INET) {
                auto* in = reinterpret_cast<sockaddr_in*>(&storage);
                ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
                port = ntohs(in->sin_port);
            } else if (storage.ss_family == AF_INET6) {
                auto* in = reinterpret_cast<sockaddr_in6*>(&storage);
                ::inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
                port = ntohs(in->sin6_port);
            }
            ip = text;
        }

        HttpServer::Connection& client;
        const HttpLimits& bounds;
        const std::atomic<bool>& stopFlag;
        Clock::time_point start;
        // Changeable in const methods, because asking whether the stream is writable already
        // starts the answer's clock.
        mutable Clock::time_point writingSince {};
        size_t moved = 0;
        size_t written = 0;
    };

}

// Shared by the accept loop, the poll thread and the workers. The parked mutex guards the map; the
// queue mutex guards the queue and the count of idle workers. The stop flag and the count of open
// connections are atomic and read without a lock.
struct HttpServer::Impl {
    HttpLimits limits;
    std::atomic<bool> stopping { false };
    // Counts a connection from its acceptance until it is dropped, whether parked, queued or being
    // served. Each path that drops one must lower it, or the connection limit would slowly fill
    // up.
    std::atomic<int> open { 0 };

    // Connections waiting for their next head, by socket.
    int poller = -1;
    std::mutex parkedMutex;
    std::map<int, std::shared_ptr<Connection>> parked;
    std::thread pollThread;

    // Workers, started as they are needed up to the limit.
    std::mutex queueMutex;
    std::condition_variable queueWake;
    std::deque<std::shared_ptr<Connection>> queue;
    std::vector<std::thread> workers;
    // Workers asleep at the queue. A new thread is started only when this is zero.
    int idleWorkers = 0;
};

// Replaces the library's thread pool with the inline queue. The library takes ownership of the
// object returned by the factory.
HttpServer::HttpServer(HttpLimits limits)
    : engine(std::make_unique<Impl>())
{
    engine->limits = limits;
    engine->poller = ::epoll_create1(EPOLL_CLOEXEC);
    new_task_queue = [] { return new InlineQueue; };
}

HttpServer::~HttpServer()
{
    // The poll thread and the workers use the epoll descriptor, so they must have ended before it
    // is closed.
    finish();
    if (engine->poller >= 0) ::close(engine->poller);
}

// Works only when called on the thread that is handling a request; anywhere else it does nothing.
void HttpServer::closeAfterAnswer()
{
    if (current) current->closeAfter = true;
}

void HttpServer::started()
{
    // The library listens with a backlog of a handful; a burst of clients would be reset.
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, engine->limits.backlog);
    // A second call finds the poll thread running and leaves it alone.
    if (engine->pollThread.joinable()) return;
    engine->pollThread = std::thread([this] {
        auto& impl = *engine;
        epoll_event events[64];
        auto lastSweep = Clock::now();
        while (!impl.stopping) {
            // The timeout keeps the loop turning without traffic, so the stop flag and the
            // deadlines are looked at about every 100 ms.
            const int ready = ::epoll_wait(impl.poller, events, 64, 100);
            for (int i = 0; i < ready; ++i) {
                std::shared_ptr<Connection> connection;
                {
                    std::lock_guard lock(impl.parkedMutex);
                    auto found = impl.parked.find(events[i].data.fd);
                    // An event can name a socket that is no longer parked; it is skipped.
                    if (found == impl.parked.end()) continue;
                    connection = found->second;
                }
                char peek[256];
                if (connection->draining) {
                    // The answer is out; what the client still sends is read and dropped, so the
                    // close does not reset the connection under the answer.
                    ssize_t count = 0;
                    while ((count = ::recv(connection->descriptor, peek, sizeof peek, MSG_DONTWAIT)) > 0) { }
                    // Zero means the client has closed its side too, so the wait can end early.
                    // Otherwise the connection stays until its short deadline.
                    if (count == 0) {
                        std::lock_guard lock(impl.parkedMutex);
                        impl.parked.erase(connection->descriptor);
                        ::epoll_ctl(impl.poller, EPOLL_CTL_DEL, connection->descriptor, nullptr);
                        --impl.open;
                    }
                    continue;
                }
                // Peeked, not read: the worker reads the head again from the socket.
                std::string head(impl.limits.headBytes + 1, '\0');
                // Up to one byte more than the limit is asked for, which is enough to tell a head
                // that is too large from one that just fits. Peeking leaves the bytes in the
                // socket, so the next event sees the head from its start again.
                const ssize_t count
                    = ::recv(connection->descriptor, head.data(), head.size(), MSG_PEEK | MSG_DONTWAIT);
                if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                head.resize(count > 0 ? size_t(count) : 0);
                // A closed peer or a read error makes both this and the next flag false. The
                // connection then passes the test below and is dropped without a refusal.
                const bool complete = count > 0 && headComplete(head);
                const bool tooLarge = !complete && head.size() > impl.limits.headBytes;
                if (count > 0 && !complete && !tooLarge) {
                    // Only the first bytes set the head's deadline; later ones do not extend it.
                    // With a head time of 10 s, a client whose first byte comes at 9 s has until
                    // 19 s, however slowly it goes on sending.
                    if (!connection->sawBytes) {
                        connection->sawBytes = true;
                        connection->deadline = Clock::now() + impl.limits.headTime;
                    }
                    continue;
                }
                {
                    // Taken out of map and epoll set before the hand-over, so the poll thread no
                    // longer reacts to a socket that a worker is reading.
                    std::lock_guard lock(impl.parkedMutex);
                    impl.parked.erase(connection->descriptor);
                    ::epoll_ctl(impl.poller, EPOLL_CTL_DEL, connection->descriptor, nullptr);
                }
                if (complete) {
                    std::lock_guard lock(impl.queueMutex);
                    impl.queue.push_back(connection);
                    // Threads are added one at a time when no worker is idle, up to the limit. At
                    // the limit the connection waits in the queue.
                    if (impl.idleWorkers == 0 && int(impl.workers.size()) < impl.limits.workers)
                        impl.workers.emplace_back([this] {
                            auto& own = *engine;
                            std::unique_lock held(own.queueMutex);
                            while (true) {
                                ++own.idleWorkers;
                                // The lock is held around the idle count and the queue, and
                                // released by the wait while asleep.
                                own.queueWake.wait(held, [&] { return own.stopping || !own.queue.empty(); });
                                --own.idleWorkers;
                                // An empty queue after waking can only mean a stop. Connections
                                // still queued at that moment are worked off first.
                                if (own.queue.empty()) return;
                                auto next = std::move(own.queue.front());
                                own.queue.pop_front();
                                // Released while serving, so the other workers can take
                                // connections meanwhile.
                                held.unlock();
                                serve(next);
                                // Drops this worker's hold before locking again, so a socket that
                                // closes here does so outside the lock.
                                next.reset();
                                held.lock();
                            }
                        });
                    impl.queueWake.notify_one();
                } else {
                    if (tooLarge) sendRefusal(connection->descriptor, "431 Request Header Fields Too Large");
                    --impl.open;
                }
            }
            // Deadlines, a few times a second: slow heads get a refusal, idle connections a close.
            const auto now = Clock::now();
            if (now - lastSweep < std::chrono::milliseconds(100)) continue;
            lastSweep = now;
            // Collected under the lock, but refused and closed after it is released. The sockets
            // close when this list goes out of scope.
            std::vector<std::shared_ptr<Connection>> expired;
            {
                std::lock_guard lock(impl.parkedMutex);
                for (auto entry = impl.parked.begin(); entry != impl.parked.end();) {
                    if (entry->second->deadline <= now) {
                        expired.push_back(entry->second);
                        ::epoll_ctl(impl.poller, EPOLL_CTL_DEL, entry->first, nullptr);
                        entry = impl.parked.erase(entry);
                    } else {
                        ++entry;
                    }
                }
            }
            for (const auto& connection : expired) {
                // A connection that was merely idle is closed without a word, and a draining one
                // has already had its answer.
                if (connection->sawBytes && !connection->draining)
                    sendRefusal(connection->descriptor, "408 Request Timeout");
                --impl.open;
            }
        }
    });
}

bool HttpServer::process_and_close_socket(socket_t sock)
{
    auto& impl = *engine;
    // Made before the checks, so that each early return closes the socket through the connection's
    // destructor.
    auto connection = std::make_shared<Connection>();
    connection->descriptor = sock;
    // The count is raised only in this method, which runs on the accept loop, so no other thread
    // can add a connection between the test and the increase.
    if (impl.stopping || impl.open >= impl.limits.connections) return false;
    ++impl.open;
    const int on = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connection->deadline = Clock::now() + impl.limits.headTime;
    // Held across both the registration and the insertion. An event may arrive as soon as the
    // socket is registered, and the poll thread must then find it in the map.
    std::lock_guard lock(impl.parkedMutex);
    epoll_event event {};
    // Edge-triggered, because peeked bytes stay in the socket: a level-triggered set would report
    // an unfinished head over and over and spin the poll thread.
    event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
    event.data.fd = sock;
    if (::epoll_ctl(impl.poller, EPOLL_CTL_ADD, sock, &event) != 0) {
        --impl.open;
        return false;
    }
    impl.parked.emplace(sock, std::move(connection));
    return true;
}

// Handles one request on a worker thread, then decides where the connection goes: back to the
// queue, parked for the next request, or parked to drain.
void HttpServer::serve(const std::shared_ptr<Connection>& connection)
{
    auto& impl = *engine;
    bool keep = false;
    {
        DeadlineStream stream(*connection, impl.limits, impl.stopping);
        const char* refusal = nullptr;
        if (stream.loadHead(refusal)) {
            current = connection.get();
            // Cleared for each request, as the connection may serve several.
            connection->closeAfter = false;
            bool closed = false;
            const bool answered = process_request(stream, impl.stopping.load(), closed, nullptr);
            current = nullptr;
            // Kept open only if the library answered and did not ask for a close, the handler did
            // not either, and the server is not stopping.
            keep = answered && !closed && !connection->closeAfter && !impl.stopping;
        } else if (refusal) {
            sendRefusal(connection->descriptor, refusal);
        }
    }
    // These bytes have left the socket, so epoll would not report them. The connection goes to the
    // back of the queue, behind others already waiting.
    if (keep && !connection->buffered.empty()) {
        // A pipelined request is here already.
        std::lock_guard lock(impl.queueMutex);
        impl.queue.push_back(connection);
        impl.queueWake.notify_one();
        return;
    }
    // State and deadline are set before the connection is parked, since the poll thread may pick
    // it up as soon as the lock is free.
    connection->sawBytes = false;
    connection->draining = !keep;
    // Tells the client that the answer is complete while its remaining bytes can still be
    // received.
    if (!keep) ::shutdown(connection->descriptor, SHUT_WR);
    connection->deadline = Clock::now() + (keep ? impl.limits.idleTime : std::chrono::milliseconds(1000));
    std::lock_guard lock(impl.parkedMutex);
    epoll_event event {};
    event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
    event.data.fd = connection->descriptor;
    // A connection that cannot be parked is uncounted here and closes when the worker lets go of
    // it. The test of the stop flag keeps workers from parking anything new during shutdown.
    if (impl.stopping || ::epoll_ctl(impl.poller, EPOLL_CTL_ADD, connection->descriptor, &event) != 0) {
        --impl.open;
        return;
    }
    impl.parked.emplace(connection->descriptor, connection);
    // Bytes that came while the worker still held the socket raise no new edge: look once now.
    char probe;
    // Zero counts as well: a peer that closed in the meantime must be noticed too, not only one
    // that sent bytes.
    if (::recv(connection->descriptor, &probe, 1, MSG_PEEK | MSG_DONTWAIT) >= 0) {
        epoll_event again = event;
        ::epoll_ctl(impl.poller, EPOLL_CTL_MOD, connection->descriptor, &again);
    }
}

// The order matters: the poll thread starts the workers, so it must end before they are joined, or
// the list of threads could grow meanwhile. A repeated call, as from the destructor, finds nothing
// left to join.
void HttpServer::finish()
{
    auto& impl = *engine;
    impl.stopping = true;
    if (impl.pollThread.joinable()) impl.pollThread.join();
    {
        // Taken so that a worker which has just tested the stop flag is already asleep when the
        // wake-up is sent; otherwise it could miss it and sleep on.
        std::lock_guard lock(impl.queueMutex);
        impl.queueWake.notify_all();
    }
    for (auto& worker : impl.workers)
        if (worker.joinable()) worker.join();
    impl.workers.clear();
    std::lock_guard lock(impl.parkedMutex);
    // Dropping the pointers closes the remaining sockets. All threads of this server that used
    // them have ended by now.
    impl.parked.clear();
    impl.queue.clear();
}

}
