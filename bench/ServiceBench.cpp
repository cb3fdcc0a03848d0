// The reference service's save throughput: signed actor saves (a 400 x 600 head PNG checked and
// stored) and make saves into a fresh database on the local disk, without HTTP, and over HTTP on
// loopback from 1, 4 and 16 clients at once, on SQLite and on PostgreSQL (a throwaway server on
// this machine, when installed). The anchor of the HTTP rows is the same load on the storage that
// takes one save at a time from its files to its commit, in the same run.
#include <Endpoint.h>
#include <PostgresStorage.h>
#include <Server.h>
#include <SqliteStorage.h>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <httplib.h>
#include <netinet/in.h>
#include <optional>
#include <platform/Bitmap.h>
#include <platform/Codecs.h>
#include <snowtrot/api/core/EndPointProtocol.h>
#include <support/PostgresServer.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace protocol = snowtrot::protocol;

namespace {

// Both sides use this one value: `signedRequest` signs with it, and the endpoint and the server
// are configured with it. Changing it on one side alone would make the signatures disagree.
const std::string SECRET(32, 'b');

// The two fields belong together: the content type names the boundary that divides this very body,
// so they cannot be mixed between requests.
struct Request {
    std::string contentType;
    std::vector<uint8_t> body;
};

Request signedRequest(const nlohmann::json& command, const std::vector<protocol::FilePart>& parts)
{
    // The command is turned into text once, and that same text is both signed and written into the
    // body; a second, differing dump would not match its signature. The boundary is likewise drawn
    // once for header and body.
    const std::string text = command.dump();
    const std::string boundary = protocol::drawBoundary();
    return { protocol::contentType(boundary),
        protocol::writeBody(boundary, protocol::signature(SECRET, text, parts), text, parts) };
}

/// A PostgreSQL server for the whole run, started when first asked for; none when not installed.
support::PostgresServer* postgresServer()
{
    static std::optional<support::PostgresServer> server;
    // Remembers the attempt apart from its result: after a failed start `server` is empty, and
    // later calls return null at once without trying again. There is no lock, since the calls come
    // from the benchmark's own thread.
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (support::PostgresServer::available()) {
            server.emplace(true);
            if (!server->start()) server.reset();
        }
    }
    return server ? &*server : nullptr;
}

enum class Store { Sqlite, Postgres };

/// The service on loopback over a fresh database, serving on a thread of its own until it goes.
/// `oneAtATime` is the anchor's storage: saves from their files to their commit one after another.
class LoopbackService {
public:
    // Failures are not thrown: the constructor sets `failure` and returns early, with no thread
    // started. Callers check `failure` before they use `port`.
    LoopbackService(const std::filesystem::path& folder, Store store, bool oneAtATime)
    {
        // Empties whatever an earlier row or pass left, since rows with the same number of clients
        // share a folder name.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        auto* postgres = store == Store::Postgres ? postgresServer() : nullptr;
        if (store == Store::Postgres && !postgres) {
            failure = "PostgreSQL is not installed or did not start";
            return;
        }
        // Each store has its own way to be the anchor: PostgreSQL is opened with 0 save
        // connections, SQLite with `false` as its second argument.
        auto opened = postgres
            ? service::PostgresStorage::open(postgres->createDatabase(), (folder / "blobs").string(),
                oneAtATime ? 0 : service::PostgresStorage::SAVE_CONNECTIONS)
            : service::SqliteStorage::open(folder.string(), !oneAtATime);
        if (!opened) {
            failure = "no database: " + opened.error();
            return;
        }
        // The storage must be in its member before the server is made, because the server is given
        // a reference to it.
        storage = std::move(*opened);
        service::ServerConfig config;
        config.secret = SECRET;
        server.emplace(*storage, config, [](std::string_view) {});
        // Binding happens here and not on the thread, so the port, or the failure, is known when
        // the constructor returns.
        port = server->bind();
        if (port < 0) {
            failure = "cannot bind";
            return;
        }
        listening = std::thread([this] { server->listen(); });
    }
    ~LoopbackService()
    {
        // After an early return no thread was started and `server` may be empty, so nothing is
        // stopped. Otherwise `stop` has to come before `join`, which waits for `listen` to return.
        if (listening.joinable()) {
            server->stop();
            listening.join();
        }
    }
    // The listening thread holds `this`, so the object must not be copied or moved; declaring
    // these also leaves it without move operations.
    LoopbackService(const LoopbackService&) = delete;
    LoopbackService& operator=(const LoopbackService&) = delete;

    // Empty when the service is up; otherwise the reason, which the benchmarks show as their skip
    // message.
    std::string failure;
    int port = -1;

private:
    // Declared before `server` so that it is destroyed after it, as the server refers to it.
    std::unique_ptr<service::Storage> storage;
    std::optional<service::Server> server;
    std::thread listening;
};

// Calls the endpoint directly, without a socket. Each pass saves an actor, reads the new id from
// the answer, and saves a make that casts that actor.
void BM_ServiceSaveActorAndMake(benchmark::State& state)
{
    // The process id in the name keeps two runs on one machine from deleting each other's files.
    const auto folder
        = std::filesystem::temp_directory_path() / ("snowtrot-bench-service-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto storage = service::SqliteStorage::open(folder.string());
    if (!storage) {
        state.SkipWithError("no database");
        return;
    }
    // The first star opens the result, the second the pointer in it: the endpoint works on the
    // storage that `storage` still owns.
    service::Endpoint endpoint(**storage, { SECRET, "http://svc.test", {} });
    platform::Bitmap head(400, 600, 0);
    head.fillRect({ 100, 100, 200, 400 }, 0xffcc8866);
    // Both pictures are encoded before the loop, so that encoding is not counted as part of a
    // save.
    const auto png = *platform::encodePng(head);
    const auto jpeg = *platform::encodeJpeg(platform::Bitmap(460, 345, 0xff406080), 90);
    const auto actor = protocol::actorCreateCommand(protocol::nowMilliseconds(), "202", "467", "178");
    // Signed once and sent again on each pass, so preparing it is not timed. The make request
    // cannot be prepared like this, because it carries the id from the actor's answer; its signing
    // is therefore in the measured time.
    const auto actorRequest = signedRequest(actor, { { "master", "master.png", "image/png", png } });
    for (auto _ : state) {
        auto reply = endpoint.handle(actorRequest.contentType, actorRequest.body);
        auto answer = protocol::parseAnswer(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(reply.body.data()), reply.body.size()));
        // An answer that cannot be parsed and one without an actor id both end as an empty string,
        // which the check below refuses.
        const std::string id
            = answer ? protocol::responseBody(*answer).child("actor").attribute("id").as_string() : "";
        // Leaves the loop instead of returning, so that the storage and its folder are still
        // cleared away below.
        if (reply.status != 200 || id.empty()) {
            state.SkipWithError("an actor save was refused");
            break;
        }
        auto make = protocol::envelope(protocol::nowMilliseconds());
        // `json::array` is spelled out so that the single casting stays a list with one object in
        // it. The nested braces around it become objects, as each pair starts with a string.
        make["commands"].push_back({ { "type", "make" }, { "action", "create" }, { "finalize", true },
            { "body",
                { { "template_id", "204904" }, { "category_id", 1 },
                    { "castings", nlohmann::json::array({ { { "role_id", "5112" }, { "actor_id", id } } }) },
                    { "assets",
                        { { "make_thumbnail",
                            { { "type", "asset" }, { "upload_name", "thumbnail" } } } } } } } });
        // The part's name, "thumbnail", has to equal the `upload_name` in the command, which is
        // how the make refers to its picture.
        const auto makeRequest
            = signedRequest(make, { { "thumbnail", "thumbnail.jpg", "image/jpeg", jpeg } });
        if (endpoint.handle(makeRequest.contentType, makeRequest.body).status != 200) {
            state.SkipWithError("a make save was refused");
            break;
        }
    }
    // Two saves a pass, the actor and the make.
    state.SetItemsProcessed(state.iterations() * 2);
    // The arrow reaches the pointer inside the result, so this destroys the storage itself, before
    // its files are deleted. No request may be handled after it.
    storage->reset();
    std::filesystem::remove_all(folder);
}
// Wall-clock time, because a save also waits for the disk, which CPU time would leave out.
BENCHMARK(BM_ServiceSaveActorAndMake)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Saves over HTTP: `clients` threads, each with its own kept-alive connection, each saving an
/// actor and a make in turn, a fixed count each. Timed: the whole load, from the first request to
/// the last answer; not timed: starting the service. Counters: saves a second, and the 50th and
/// 99th percentile of one save's answer time. The second argument is 1 for the service as it runs,
/// 0 for the anchor (one save at a time); the third the store (0 SQLite, 1 PostgreSQL).
void BM_ServiceSavesOverHttp(benchmark::State& state)
{
    const int clients = int(state.range(0));
    const bool grouped = state.range(1) != 0;
    const Store store = state.range(2) != 0 ? Store::Postgres : Store::Sqlite;
    // Must be even: the client loop runs half as many rounds, here 24, with two saves in each.
    constexpr int SAVES_PER_CLIENT = 48;
    const auto folder = std::filesystem::temp_directory_path()
        / ("snowtrot-bench-http-" + std::to_string(getpid()) + "-" + std::to_string(clients));
    platform::Bitmap head(400, 600, 0);
    head.fillRect({ 100, 100, 200, 400 }, 0xffcc8866);
    const auto png = *platform::encodePng(head);
    const auto jpeg = *platform::encodeJpeg(platform::Bitmap(460, 345, 0xff406080), 90);
    std::vector<double> millis;
    double saves = 0, seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto running = std::make_unique<LoopbackService>(folder, store, !grouped);
        if (!running->failure.empty()) {
            state.SkipWithError(running->failure.c_str());
            return;
        }
        const int port = running->port;
        // Atomic because all client threads count into it; `mutex` guards `millis`.
        std::atomic<int> refused { 0 };
        std::mutex mutex;
        state.ResumeTiming();
        // A stopwatch besides the benchmark's own, needed for the saves a second. It runs until
        // the last client is joined and leaves out stopping the service.
        const auto started = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        threads.reserve(size_t(clients));
        for (int c = 0; c < clients; ++c) {
            // The threads capture by reference, so they must be joined before the locals of this
            // pass go out of scope.
            threads.emplace_back([&] {
                httplib::Client http("127.0.0.1", port);
                http.set_read_timeout(30);
                // Each client gathers its own times and merges them once at its end, so that no
                // client waits for the lock between requests.
                std::vector<double> own;
                // Returns the answer's body, or an empty string when the connection failed or the
                // status is not 200. The time is noted before that check, so refused saves are in
                // the percentiles too.
                auto send = [&](const Request& request) -> std::string {
                    const auto t0 = std::chrono::steady_clock::now();
                    auto answer = http.Post(protocol::ENDPOINT_PATH,
                        reinterpret_cast<const char*>(request.body.data()), request.body.size(),
                        request.contentType);
                    own.push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                            .count());
                    if (!answer || answer->status != 200) return {};
                    return answer->body;
                };
                for (int n = 0; n < SAVES_PER_CLIENT / 2; ++n) {
                    const auto actor
                        = protocol::actorCreateCommand(protocol::nowMilliseconds(), "202", "467", "178");
                    // The request is signed before `send` starts its clock: signing counts toward
                    // the whole load's seconds, but not toward this save's answer time.
                    const std::string text
                        = send(signedRequest(actor, { { "master", "master.png", "image/png", png } }));
                    auto document = protocol::parseAnswer(
                        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
                    const std::string id = document
                        ? protocol::responseBody(*document).child("actor").attribute("id").as_string()
                        : "";
                    // Without an id there is no actor to cast, so the make of this round is
                    // skipped and the round counts as one refusal.
                    if (id.empty()) {
                        ++refused;
                        continue;
                    }
                    auto make = protocol::envelope(protocol::nowMilliseconds());
                    make["commands"].push_back({ { "type", "make" }, { "action", "create" },
                        { "finalize", true },
                        { "body",
                            { { "template_id", "204904" }, { "category_id", 1 },
                                { "castings",
                                    nlohmann::json::array(
                                        { { { "role_id", "5112" }, { "actor_id", id } } }) },
                                { "assets",
                                    { { "make_thumbnail",
                                        { { "type", "asset" }, { "upload_name", "thumbnail" } } } } } } } });
                    if (send(signedRequest(make, { { "thumbnail", "thumbnail.jpg", "image/jpeg", jpeg } }))
                            .empty())
                        ++refused;
                }
                std::lock_guard lock(mutex);
                millis.insert(millis.end(), own.begin(), own.end());
            });
        }
        for (auto& thread : threads)
            thread.join();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Counts the planned saves, for example 16 x 48 = 768; a row with a refusal is marked as
        // an error below.
        saves += clients * SAVES_PER_CLIENT;
        state.PauseTiming();
        // Stops the service outside the timed part, and before a further pass would empty the same
        // folder.
        running.reset();
        // Reported only here, after the joins, so that `state` is touched by the benchmark's
        // thread alone.
        if (refused > 0) state.SkipWithError("a save was refused");
        state.ResumeTiming();
    }
    std::sort(millis.begin(), millis.end());
    // Needs `millis` sorted. The index is p times the count, cut to a whole number: with 48 times,
    // 0.5 picks index 24 and 0.99 picks 47 (from 47.52), the slowest. The `min` keeps p = 1 inside
    // the list, and an empty list gives 0.
    auto percentile = [&](double p) {
        return millis.empty() ? 0 : millis[std::min(millis.size() - 1, size_t(p * double(millis.size())))];
    };
    state.counters["saves_per_s"] = seconds > 0 ? saves / seconds : 0;
    state.counters["p50_ms"] = percentile(0.5);
    state.counters["p99_ms"] = percentile(0.99);
    std::filesystem::remove_all(folder);
}
// 3 x 2 x 2 = 12 rows. One iteration each, since a single pass already holds the full fixed load.
BENCHMARK(BM_ServiceSavesOverHttp)
    ->ArgsProduct({ { 1, 4, 16 }, { 0, 1 }, { 0, 1 } })
    ->ArgNames({ "clients", "grouped", "postgres" })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

/// A page while 100 idle and 100 slow connections (a head a byte every 100 ms) are open. Timed: 200
/// requests one after another on one kept-alive connection; counters: their 50th and 99th
/// percentile. The anchor is the same with no other connection open (argument 0).
void BM_PageUnderSlowClients(benchmark::State& state)
{
    const bool crowded = state.range(0) != 0;
    const auto folder
        = std::filesystem::temp_directory_path() / ("snowtrot-bench-slow-" + std::to_string(getpid()));
    std::vector<double> millis;
    for (auto _ : state) {
        state.PauseTiming();
        auto running = std::make_unique<LoopbackService>(folder, Store::Sqlite, false);
        if (!running->failure.empty()) {
            state.SkipWithError(running->failure.c_str());
            return;
        }
        const int port = running->port;
        std::vector<int> sockets;
        // With argument 0 the condition fails at once and `sockets` stays empty, so the dripper
        // below has nothing to send to.
        for (int i = 0; crowded && i < 200; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons(uint16_t(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                sockets.push_back(fd);
        }
        std::atomic<bool> done { false };
        // Reads `sockets` without a lock, which holds because the list is complete before the
        // thread starts and is left alone until it is joined.
        std::thread dripper([&] {
            while (!done) {
                // Steps by two: of 200 sockets, the 100 at even places get a byte each round and
                // the 100 at odd places stay silent. The bytes contain no line end, so no request
                // is ever completed. `MSG_NOSIGNAL` turns a connection closed by the server into a
                // failed send instead of a signal that ends the process.
                for (size_t i = 0; i < sockets.size(); i += 2)
                    (void)::send(sockets[i], "G", 1, MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        httplib::Client http("127.0.0.1", port);
        http.set_read_timeout(5);
        state.ResumeTiming();
        for (int i = 0; i < 200; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            auto answer = http.Get("/view/0123456789abcdef0123456789abcdef");
            millis.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            // Any status counts as an answer, since the database is fresh and the page asked for
            // was not made here; only a missing reply is an error.
            if (!answer) {
                state.SkipWithError("a page was not answered");
                break;
            }
        }
        state.PauseTiming();
        // The dripper has to be finished before the sockets are closed, or it could write to a
        // closed descriptor. It notices the flag after its current sleep, so the join takes about
        // 100 ms at most; that is outside the timed part.
        done = true;
        dripper.join();
        for (int fd : sockets)
            ::close(fd);
        running.reset();
        state.ResumeTiming();
    }
    std::sort(millis.begin(), millis.end());
    // Same rule as in the HTTP benchmark: with 200 times, 0.5 picks index 100 and 0.99 picks index
    // 198 of the sorted list.
    auto percentile = [&](double p) {
        return millis.empty() ? 0 : millis[std::min(millis.size() - 1, size_t(p * double(millis.size())))];
    };
    state.counters["p50_ms"] = percentile(0.5);
    state.counters["p99_ms"] = percentile(0.99);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PageUnderSlowClients)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("crowded")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}
