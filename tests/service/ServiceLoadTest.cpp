// The reference service under many clients at once and killed in the middle of saves: every
// answered save is stored exactly once, and a restart finds the database whole and every make's
// actors and pictures there.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <platform/Bitmap.h>
#include <platform/Codecs.h>
#include <random>
#include <set>
#include <snowtrot/api/core/EndPointProtocol.h>
#include <support/ServiceProcess.h>
#include <thread>

namespace protocol = snowtrot::protocol;
using nlohmann::json;

namespace {

// Encoded once, on the first call; the language makes that initialisation safe when several client
// threads arrive together, and afterwards they only read it.
const std::vector<uint8_t>& loadHeadPng()
{
    static const std::vector<uint8_t> png = [] {
        // Fully transparent but for one opaque block, so the upload has both extremes of alpha.
        platform::Bitmap head(400, 600, 0x00000000);
        head.fillRect({ 100, 100, 200, 400 }, 0xffcc8866);
        return *platform::encodePng(head);
    }();
    return png;
}

const std::vector<uint8_t>& thumbnailJpeg()
{
    static const std::vector<uint8_t> jpeg = *platform::encodeJpeg(platform::Bitmap(120, 90, 0xff406080), 90);
    return jpeg;
}

/// One signed save as the app sends it; the answer's actor id or make key, or none when refused
/// or not answered.
class Client {
public:
    // Port and secret are read here, so the service must have been started first. Each client
    // thread makes its own Client, and the kill test makes new ones after every restart.
    Client(const support::ServiceProcess& service)
        : secret(service.secret())
        , http("127.0.0.1", service.port())
    {
        // These limits, in seconds, keep a client from hanging on a killed service, so that the
        // joins in the tests come to an end.
        http.set_connection_timeout(2);
        http.set_read_timeout(5);
    }

    std::optional<std::string> saveActor()
    {
        auto command = protocol::actorCreateCommand(protocol::nowMilliseconds(), "202", "467", "178");
        auto answer = send(command, { { "master", "master.png", "image/png", loadHeadPng() } });
        if (!answer) return std::nullopt;
        // pugixml gives an empty string for a missing element or attribute, so one check for empty
        // covers an answer without an actor.
        std::string id = protocol::responseBody(*answer).child("actor").attribute("id").as_string();
        return id.empty() ? std::nullopt : std::optional(id);
    }

    // Needs the id of an actor already saved, and casts that one actor in both roles.
    std::optional<std::string> saveMake(const std::string& actorId)
    {
        auto command = protocol::envelope(protocol::nowMilliseconds());
        // The body refers to its picture by upload name, which has to match the name of the file
        // part sent with it, here "thumbnail".
        command["commands"].push_back({ { "type", "make" }, { "action", "create" }, { "finalize", true },
            { "body",
                { { "template_id", "204905" }, { "category_id", 1 },
                    { "castings",
                        json::array({ { { "role_id", "5114" }, { "actor_id", actorId } },
                            { { "role_id", "5113" }, { "actor_id", actorId } } }) },
                    { "assets",
                        { { "make_thumbnail",
                            { { "type", "asset" }, { "upload_name", "thumbnail" } } } } } } } });
        auto answer = send(command, { { "thumbnail", "thumbnail.jpg", "image/jpeg", thumbnailJpeg() } });
        if (!answer) return std::nullopt;
        std::string key = protocol::responseBody(*answer).child("make").attribute("key").as_string();
        return key.empty() ? std::nullopt : std::optional(key);
    }

private:
    std::shared_ptr<pugi::xml_document> send(
        const json& command, const std::vector<protocol::FilePart>& parts)
    {
        // Serialised once, because the signature is computed over this text and the parts, and the
        // body must carry the very same text.
        const std::string text = command.dump();
        const std::string boundary = protocol::drawBoundary();
        const auto body
            = protocol::writeBody(boundary, protocol::signature(secret, text, parts), text, parts);
        auto result = http.Post(protocol::ENDPOINT_PATH, reinterpret_cast<const char*>(body.data()),
            body.size(), protocol::contentType(boundary));
        // An empty result means that no HTTP answer came, as when the service dies during the
        // request.
        if (!result || result->status != 200) return nullptr;
        auto document = protocol::parseAnswer(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(result->body.data()), result->body.size()));
        // A refusal can also arrive with status 200 and an error code in the document, so both are
        // checked before a save counts as answered.
        return document && !protocol::hasErrorCode(*document) ? document : nullptr;
    }

    std::string secret;
    httplib::Client http;
};

// Sorts its own copy and picks a value by rank without interpolating: of 192 values, 0.99 gives
// index 190 and 0.5 gives index 96. A p of 1 would give 192 and is held to the last index, 191.
double percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

/// Every answered actor and make stored exactly once, every make's actors and files there, and
/// the database whole.
void expectConsistent(const support::ServiceProcess& service, const std::set<std::string>& actors,
    const std::set<std::string>& makes)
{
    // SQLite answers a single "ok" for a whole database, and the foreign key check returns one row
    // per violation, so no rows is the good result.
    EXPECT_EQ(service.query("PRAGMA integrity_check"), std::vector<std::string> { "ok" });
    EXPECT_TRUE(service.query("PRAGMA foreign_key_check").empty());
    auto storedActors = service.query("SELECT public_id FROM actors");
    auto storedMakes = service.query("SELECT make_key FROM makes");
    // Multisets keep duplicates, so a save stored twice counts 2 and a lost one 0. Rows that no
    // client knows of are allowed: a save may be stored although its answer never arrived.
    std::multiset<std::string> actorCount(storedActors.begin(), storedActors.end());
    std::multiset<std::string> makeCount(storedMakes.begin(), storedMakes.end());
    for (const auto& id : actors)
        EXPECT_EQ(actorCount.count(id), 1u) << "answered actor " << id;
    for (const auto& key : makes)
        EXPECT_EQ(makeCount.count(key), 1u) << "answered make " << key;
    // The left join keeps castings whose actor is absent, with nulls in the actor's columns, and
    // the condition picks out just those.
    EXPECT_TRUE(service
                    .query("SELECT c.make_id FROM castings c LEFT JOIN actors a ON a.id = c.actor_id "
                           "WHERE a.id IS NULL")
                    .empty())
        << "a make names a missing actor";
    EXPECT_TRUE(service
                    .query("SELECT m.id FROM makes m WHERE (SELECT COUNT(*) FROM castings c WHERE "
                           "c.make_id = m.id) = 0")
                    .empty())
        << "a make without its castings";
    // The files are checked for every stored row, not only for answered saves, so an unanswered
    // save that left a row must have its picture too.
    const std::string blobs = service.dataFolder() + "/blobs/";
    for (const auto& blob : service.query("SELECT blob FROM actors"))
        EXPECT_TRUE(std::filesystem::is_regular_file(blobs + blob)) << "actor picture " << blob;
    for (const auto& blob : service.query("SELECT thumbnail FROM makes"))
        EXPECT_TRUE(std::filesystem::is_regular_file(blobs + blob)) << "make thumbnail " << blob;
}

}

TEST(ServiceLoad, ManyClientsEverySaveStoredOnce)
{
    support::ServiceProcess service;
    ASSERT_TRUE(service.start()) << service.failure();
    constexpr int CLIENTS = 8;
    constexpr int ROUNDS = 12; // an actor and a make each
    std::mutex mutex;
    std::set<std::string> actors, makes;
    std::vector<double> latencies;
    int refused = 0;
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < CLIENTS; ++c) {
        clients.emplace_back([&] {
            Client client(service);
            for (int round = 0; round < ROUNDS; ++round) {
                auto t0 = std::chrono::steady_clock::now();
                auto actor = client.saveActor();
                auto t1 = std::chrono::steady_clock::now();
                // A refused actor leaves nothing to cast, so the make is not tried.
                auto make = actor ? client.saveMake(*actor) : std::nullopt;
                auto t2 = std::chrono::steady_clock::now();
                // Locked only after both requests, so the clients' saves overlap and waiting for
                // the lock is not part of the measured times.
                std::lock_guard lock(mutex);
                latencies.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
                if (actor) {
                    EXPECT_TRUE(actors.insert(*actor).second) << "an actor id handed out twice";
                    latencies.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
                }
                if (make) {
                    EXPECT_TRUE(makes.insert(*make).second) << "a make key handed out twice";
                }
                // Adds at most 1 a round: for a refused actor, or for a make refused after its
                // actor was saved.
                refused += !actor + (actor && !make);
            }
        });
    }
    for (auto& client : clients)
        client.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(actors.size(), size_t(CLIENTS * ROUNDS));
    EXPECT_EQ(makes.size(), size_t(CLIENTS * ROUNDS));
    std::printf("service load: %d clients, %zu saves in %.2f s: %.0f saves/s, p50 %.1f ms, p99 %.1f ms\n",
        CLIENTS, latencies.size(), seconds, double(latencies.size()) / seconds, percentile(latencies, 0.5),
        percentile(latencies, 0.99));
    expectConsistent(service, actors, makes);
    // With nothing refused, the tables must hold exactly 8 * 12 = 96 rows each; this catches
    // surplus rows, which expectConsistent lets pass.
    EXPECT_EQ(service.rows("actors"), CLIENTS * ROUNDS);
    EXPECT_EQ(service.rows("makes"), CLIENTS * ROUNDS);
}

TEST(ServiceLoad, KilledInTheMiddleOfSavesLosesNoAnsweredSave)
{
    support::ServiceProcess service;
    // Without the variable there are 6 kills; a text that is not a number reads as 0 and is raised
    // to 1.
    const int kills = std::max(1, std::atoi(std::getenv("SNOWTROT_SERVICE_KILLS") ?: "6"));
    std::mt19937 engine(std::random_device {}());
    // Kept across all the kills, so each restart is checked against every save answered since the
    // beginning.
    std::set<std::string> actors, makes;
    std::mutex mutex;
    for (int kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        ASSERT_TRUE(service.start()) << service.failure();
        expectConsistent(service, actors, makes);
        std::atomic<bool> killed { false };
        std::vector<std::thread> clients;
        for (int c = 0; c < 4; ++c) {
            clients.emplace_back([&] {
                Client client(service);
                while (!killed) {
                    auto actor = client.saveActor();
                    auto make = actor ? client.saveMake(*actor) : std::nullopt;
                    std::lock_guard lock(mutex);
                    // An actor is recorded even when the kill cost its make the answer, since its
                    // own save was answered.
                    if (actor) actors.insert(*actor);
                    if (make) makes.insert(*make);
                }
            });
        }
        // A random delay lets the kills fall at different points of a save.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution(80, 300)(engine)));
        // Killed before the flag is set, so the clients are still sending when the service dies.
        service.kill();
        killed = true;
        // Joined before the next start: the threads use this pass's flag, and the check there
        // reads the sets without the lock.
        for (auto& client : clients)
            client.join();
    }
    // Each pass checks only what the kill before it left, so the last kill needs this further
    // start.
    ASSERT_TRUE(service.start()) << service.failure();
    expectConsistent(service, actors, makes);
    // If no save had been answered, the checks above would have had nothing to compare.
    EXPECT_GT(actors.size(), 0u);
    std::printf("service killed %d times: %zu actors and %zu makes answered, all kept\n", kills,
        actors.size(), makes.size());
}
