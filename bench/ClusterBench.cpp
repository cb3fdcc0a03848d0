// The render farm on this machine: PostgreSQL, the object store, service nodes and render-only
// nodes, each a process of its own, driven over HTTP with signed saves as the app sends them.
// Timed: saves through one and two service nodes (the anchor: one node); renders a minute with 1, 2
// and 4 render-only nodes (the anchor: one node) with the CPU each render takes; the time from a
// make's save to its playable share page on an idle farm (the anchor: the clip's own length).
// Not timed: starting the database, the store and the nodes. CLUSTER_RENDER_SECONDS clips renders
// (default: the whole dance).
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <platform/Bitmap.h>
#include <platform/Codecs.h>
#include <snowtrot/api/core/EndPointProtocol.h>
#include <support/PostgresServer.h>
#include <support/ServiceProcess.h>
#include <support/SwiftServer.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace protocol = snowtrot::protocol;

namespace {

/// The database, the store and two service nodes, started once for every benchmark.
struct Farm {
    // Members are destroyed in reverse order, so the nodes go before the store and the database
    // they were started on. Keep both declared above `nodes`.
    support::PostgresServer postgres;
    support::SwiftServer swift;
    // The arguments naming the database and the store. The service nodes start with these alone,
    // and `renderNode` copies and extends them, which is how all the processes come to work on the
    // same data.
    std::vector<std::string> shared;
    std::vector<std::unique_ptr<support::ServiceProcess>> nodes;
    std::string secret;
    // Empty once the farm is up. The constructor throws nothing for a part that is missing or did
    // not start; it sets this text and returns with the later members unfilled, so each benchmark
    // checks it before any other use of the farm.
    std::string failure;
    // Encoded once in the constructor, so that the timed saves send ready bytes and the cost of
    // encoding stays out of the figures.
    std::vector<uint8_t> png, jpeg;

    Farm()
    {
        if (!support::PostgresServer::available()) {
            failure = "PostgreSQL is not installed";
            return;
        }
        if (const std::string why = support::SwiftServer::missing(); !why.empty()) {
            failure = why;
            return;
        }
        // The store is not started when the database fails. The message joins both texts because
        // the test does not tell which of the two it was.
        if (!postgres.start() || !swift.start()) {
            failure = postgres.failure() + swift.failure();
            return;
        }
        shared = { "--database", postgres.createDatabase(), "--blobs", "s3://bench", "--blob-settings",
            swift.writeSettings() };
        for (int n = 0; n < 2; ++n) {
            nodes.push_back(std::make_unique<support::ServiceProcess>(shared));
            // Must come before `start()`. `send` signs with the one secret read from node 0,
            // whichever node it addresses, so both nodes have to hold the same one.
            if (n > 0) nodes.back()->useSecretOf(*nodes[0]);
            if (!nodes.back()->start()) {
                failure = nodes.back()->failure();
                return;
            }
        }
        secret = nodes[0]->secret();
        platform::Bitmap head(400, 600, 0);
        head.fillRect({ 100, 100, 200, 400 }, 0xffcc8866);
        png = *platform::encodePng(head);
        jpeg = *platform::encodeJpeg(platform::Bitmap(460, 345, 0xff406080), 90);
    }

    // Built by the first call and kept until the process exits. A failed start is not tried again:
    // later calls get the same farm with the same `failure`.
    static Farm& get()
    {
        static Farm farm;
        return farm;
    }

    /// One signed command to a node; the answer's body, empty when it was refused.
    std::string send(
        int node, const nlohmann::json& command, const std::vector<protocol::FilePart>& parts) const
    {
        // Serialised once, because the signature and the body must cover the same bytes.
        const std::string text = command.dump();
        const std::string boundary = protocol::drawBoundary();
        const auto body
            = protocol::writeBody(boundary, protocol::signature(secret, text, parts), text, parts);
        // A client for each call, so the benchmark's threads share no connection and `send` needs
        // no lock.
        httplib::Client client("127.0.0.1", nodes[size_t(node)]->port());
        client.set_read_timeout(60);
        auto answer = client.Post(
            "/api/endpoint", std::string(body.begin(), body.end()), protocol::contentType(boundary));
        // A failed connection, a time-out and any status but 200 all come back as the same empty
        // string.
        return answer && answer->status == 200 ? answer->body : std::string();
    }

    /// Saves an actor and a make of five castings of it through a node, as the app does; the make's
    /// key, empty when a save was refused.
    std::string saveMake(int node) const
    {
        const auto actor = protocol::actorCreateCommand(protocol::nowMilliseconds(), "202", "467", "178");
        const std::string actorAnswer = send(node, actor, { { "master", "master.png", "image/png", png } });
        auto parsed = protocol::parseAnswer(
            std::span(reinterpret_cast<const uint8_t*>(actorAnswer.data()), actorAnswer.size()));
        // The castings below refer to the actor by the id the service gave it, so the actor has to
        // be saved first. An element or attribute absent from the answer reads as "", which the
        // next check catches.
        const std::string id
            = parsed ? protocol::responseBody(*parsed).child("actor").attribute("id").as_string() : "";
        if (id.empty()) return {};
        // All five roles are cast with the same actor, so one head upload serves the whole make.
        auto castings = nlohmann::json::array();
        for (const char* role : { "5123", "5124", "5126", "5122", "5125" })
            castings.push_back({ { "role_id", role }, { "actor_id", id } });
        auto make = protocol::envelope(protocol::nowMilliseconds());
        // `upload_name` matches the name of the file part sent below; change the two together.
        make["commands"].push_back({ { "type", "make" }, { "action", "create" }, { "finalize", true },
            { "body",
                { { "template_id", "204908" }, { "category_id", 1 }, { "castings", castings },
                    { "assets",
                        { { "make_thumbnail",
                            { { "type", "asset" }, { "upload_name", "thumbnail" } } } } } } } });
        const std::string makeAnswer
            = send(node, make, { { "thumbnail", "thumbnail.jpg", "image/jpeg", jpeg } });
        parsed = protocol::parseAnswer(
            std::span(reinterpret_cast<const uint8_t*>(makeAnswer.data()), makeAnswer.size()));
        return parsed ? protocol::responseBody(*parsed).child("make").attribute("key").as_string() : "";
    }

    // True means that the request was accepted, not that the video exists; callers poll `playable`
    // for that.
    bool askRender(int node, const std::string& key) const
    {
        auto render = protocol::envelope(protocol::nowMilliseconds());
        render["commands"].push_back(
            { { "type", "make" }, { "action", "render" }, { "body", { { "external_make_key", key } } } });
        return !send(node, render, {}).empty();
    }

    /// True once the make's share page on the node shows its video.
    bool playable(int node, const std::string& key) const
    {
        httplib::Client client("127.0.0.1", nodes[size_t(node)]->port());
        auto page = client.Get(("/view/" + key).c_str());
        return page && page->body.find("<video") != std::string::npos;
    }

    // A new process that the caller owns, or null when it did not start.
    std::unique_ptr<support::ServiceProcess> renderNode() const
    {
        auto arguments = shared;
        arguments.insert(arguments.end(), { "--no-server", "--install", SNOWTROT_BENCH_ASSET_DIR });
        if (const char* seconds = std::getenv("CLUSTER_RENDER_SECONDS"))
            arguments.insert(arguments.end(), { "--render-seconds", seconds });
        auto node = std::make_unique<support::ServiceProcess>(arguments);
        return node->start() ? std::move(node) : nullptr;
    }
};

// User plus system time of child processes that have ended and been waited for; one still running
// adds nothing. For example, 3 s + 1 s and 250000 µs + 500000 µs give 4.75.
double childCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_ClusterSaves(benchmark::State& state)
{
    static std::once_flag once;
    // Runs in each of the eight threads: the first builds the farm while the others wait, all
    // before the timed loop.
    std::call_once(once, [] { Farm::get(); });
    auto& farm = Farm::get();
    if (!farm.failure.empty()) {
        state.SkipWithError(farm.failure.c_str());
        return;
    }
    // With 2, even-numbered threads save through node 0 and odd-numbered ones through node 1; with
    // 1, all use node 0.
    const int nodes = int(state.range(0));
    for (auto _ : state) {
        // Client threads spread over the nodes.
        if (farm.saveMake(state.thread_index() % nodes).empty()) {
            state.SkipWithError("a save was refused");
            break;
        }
    }
    // Each make is two saves: its actor and itself.
    state.SetItemsProcessed(state.iterations() * 2);
}
// Wall-clock time, since the work is done in other processes and the client threads mostly wait.
BENCHMARK(BM_ClusterSaves)
    ->ArgName("nodes")
    ->Arg(1)
    ->Arg(2)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_ClusterRenders(benchmark::State& state)
{
    auto& farm = Farm::get();
    if (!farm.failure.empty()) {
        state.SkipWithError(farm.failure.c_str());
        return;
    }
    const int renderNodes = int(state.range(0));
    // Two renders for each node, so the load grows with the farm: 2, 4 and 8.
    const int renders = 2 * renderNodes;
    double cpu = 0;
    for (auto _ : state) {
        // Read before the workers start, so that the difference taken at the end covers their
        // whole run, start-up included.
        const double cpuBefore = childCpuSeconds();
        std::vector<std::unique_ptr<support::ServiceProcess>> workers;
        for (int n = 0; n < renderNodes; ++n) {
            workers.push_back(farm.renderNode());
            if (!workers.back()) {
                state.SkipWithError("a render-only node did not start");
                return;
            }
        }
        std::vector<std::string> keys;
        keys.reserve(size_t(renders));
        for (int n = 0; n < renders; ++n)
            keys.push_back(farm.saveMake(n % 2));
        // The clock starts after the workers are up and the makes saved, so only requesting and
        // rendering are measured.
        const auto started = std::chrono::steady_clock::now();
        for (const auto& key : keys) {
            if (key.empty() || !farm.askRender(0, key)) {
                state.SkipWithError("a save or render request was refused");
                return;
            }
        }
        size_t done = 0;
        // Bounded: ten minutes for the whole batch.
        while (done < keys.size() && std::chrono::steady_clock::now() - started < std::chrono::minutes(10)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            // Counted afresh each round, so a page already playable is not added twice. Renders
            // are requested through node 0 and looked for on node 1, so a finished one must be
            // visible across the farm.
            done = 0;
            for (const auto& key : keys)
                done += farm.playable(1, key) ? 1 : 0;
        }
        const double seconds
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (done < keys.size()) {
            state.SkipWithError("renders did not finish in ten minutes");
            return;
        }
        state.SetIterationTime(seconds);
        // The workers have to end before the second reading, which leaves out running children.
        // The elapsed time was taken above, so stopping them does not count.
        workers.clear();
        cpu = (childCpuSeconds() - cpuBefore) / renders;
    }
    // Reported as renders a second of manual time: 4 renders in 120 s show as 0.033, which is 2 a
    // minute.
    state.SetItemsProcessed(int64_t(state.iterations()) * renders);
    state.counters["cpu_s_per_render"] = cpu;
}
BENCHMARK(BM_ClusterRenders)
    ->ArgName("render_nodes")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ClusterMakeToPlayablePage(benchmark::State& state)
{
    auto& farm = Farm::get();
    if (!farm.failure.empty()) {
        state.SkipWithError(farm.failure.c_str());
        return;
    }
    // Started outside the loop, so its start-up is not part of the measured wait.
    auto worker = farm.renderNode();
    if (!worker) {
        state.SkipWithError("a render-only node did not start");
        return;
    }
    double renderToPlayable = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const std::string key = farm.saveMake(0);
        // Splits the wait: the iteration's time runs from before the save, the counter only from
        // here, so their difference is the cost of the two saves.
        const auto asked = std::chrono::steady_clock::now();
        if (key.empty() || !farm.askRender(0, key)) {
            state.SkipWithError("a save or render request was refused");
            return;
        }
        while (!farm.playable(1, key) && std::chrono::steady_clock::now() - started < std::chrono::minutes(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto now = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(now - started).count());
        renderToPlayable = std::chrono::duration<double>(now - asked).count();
    }
    state.counters["render_to_playable_s"] = renderToPlayable;
}
// A single iteration, so the counter, which keeps just the last value, belongs to the reported
// time.
BENCHMARK(BM_ClusterMakeToPlayablePage)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}
