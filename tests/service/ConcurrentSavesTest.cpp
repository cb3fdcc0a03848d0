// Saves from many threads at once, on each store and in each way it commits: every answered save
// is there after the storage is opened again, and a save whose commit is refused fails alone,
// leaving neither its file nor its row.
#include <Endpoint.h>
#include <PostgresStorage.h>
#include <SqliteStorage.h>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <platform/Bitmap.h>
#include <platform/Codecs.h>
#include <set>
#include <snowtrot/api/core/EndPointProtocol.h>
#include <sqlite3.h>
#include <support/PostgresServer.h>
#include <support/TempDirectory.h>
#include <thread>

using service::Storage;

namespace {

/// A store and the way its saves commit: "sqlite" (grouped), "sqlite-one-at-a-time",
/// "postgresql" (side by side on several connections), "postgresql-one-connection".
class ConcurrentSavesTest : public ::testing::TestWithParam<std::string> {
protected:
    // Order matters here: the PostgreSQL server must run and its database exist before
    // openStorage(), which reads `url`. A skip or a fatal failure in SetUp keeps the test's body
    // from running, so the tests may use `storage` without checking it first.
    void SetUp() override
    {
        if (onPostgres()) {
            if (!support::PostgresServer::available())
                GTEST_SKIP()
                    << "PostgreSQL's initdb and pg_ctl are not installed: the PostgreSQL cases are skipped";
            postgres.emplace();
            ASSERT_TRUE(postgres->start()) << postgres->failure();
            url = postgres->createDatabase();
        }
        storage = openStorage();
        ASSERT_TRUE(storage);
    }

    // The parameter is read from both ends: its start picks the database here, its end picks the
    // way of committing in openStorage(). For example "postgresql-one-connection" is PostgreSQL
    // with 0 save connections.
    bool onPostgres() const { return GetParam().starts_with("postgresql"); }

    // Can be called again in the same test: it uses the same folder and `url`, so the second
    // storage finds what the first one kept. A function that returns a value can't use ASSERT, so
    // a failure is recorded with EXPECT and answered as null, which the callers assert on.
    std::unique_ptr<Storage> openStorage()
    {
        const bool oneAtATime
            = GetParam().ends_with("one-at-a-time") || GetParam().ends_with("one-connection");
        auto opened = onPostgres() ? service::PostgresStorage::open(url, folder.file("blobs"),
                          oneAtATime ? 0 : service::PostgresStorage::SAVE_CONNECTIONS)
                                   : service::SqliteStorage::open(folder.string(), !oneAtATime);
        EXPECT_TRUE(opened) << opened.error();
        return opened ? std::move(*opened) : nullptr;
    }

    /// Makes every actor with public id `trappedActor` and every make of category 666 pass their
    /// statements and be refused only when they commit, as a check the database leaves to the
    /// commit does.
    void refuseAtCommit(const std::string& trappedActor)
    {
        if (onPostgres()) {
            // A constraint trigger that is INITIALLY DEFERRED runs at COMMIT, so the INSERT itself
            // succeeds and the exception arises while committing. An ordinary AFTER trigger would
            // fail the INSERT instead, and the tests would no longer reach a refused commit.
            ASSERT_TRUE(postgres->execute(url,
                "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                "$$ BEGIN RAISE EXCEPTION 'refused at commit'; END $$; "
                "CREATE CONSTRAINT TRIGGER trap_make AFTER INSERT ON makes DEFERRABLE INITIALLY DEFERRED "
                "FOR EACH ROW WHEN (NEW.category_id = 666) EXECUTE FUNCTION refuse(); "
                "CREATE CONSTRAINT TRIGGER trap_actor AFTER INSERT ON actors DEFERRABLE INITIALLY DEFERRED "
                "FOR EACH ROW WHEN (NEW.public_id = '"
                    + trappedActor + "') EXECUTE FUNCTION refuse();"));
            return;
        }
        // A foreign key checked at the commit, broken by a row the trigger adds.
        sqlite3* db = nullptr;
        // A second connection to the database file that `storage` holds open. The table and
        // triggers it adds belong to the schema, so they also act on the storage's own later
        // inserts.
        ASSERT_EQ(sqlite3_open(folder.file("service.db").c_str(), &db), SQLITE_OK);
        // The trigger's row refers to make -1, which does not exist. Because the reference is
        // deferred, SQLite lets the INSERT pass and counts the violation until COMMIT, which then
        // fails. This works as long as the connection doing the save enforces foreign keys, which
        // SQLite sets per connection.
        const std::string sql = "CREATE TABLE trap (make_id INTEGER REFERENCES makes(id) DEFERRABLE "
                                "INITIALLY DEFERRED); "
                                "CREATE TRIGGER trap_make AFTER INSERT ON makes WHEN NEW.category_id = 666 "
                                "BEGIN INSERT INTO trap VALUES (-1); END; "
                                "CREATE TRIGGER trap_actor AFTER INSERT ON actors WHEN NEW.public_id = '"
            + trappedActor + "' BEGIN INSERT INTO trap VALUES (-1); END;";
        char* message = nullptr;
        const int done = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        // The message is null on success, and is copied here because the next line frees it.
        const std::string reason = message ? message : "";
        sqlite3_free(message);
        // Closed before the assertion, since a failed ASSERT returns at once and would leave the
        // connection open.
        sqlite3_close(db);
        ASSERT_EQ(done, SQLITE_OK) << reason;
    }

    // Empty in the SQLite cases. Members are destroyed in reverse order, so `storage` closes
    // first, then the folder goes, and the server last; moving `storage` above the others would
    // take its files or its server away while it is still open.
    std::optional<support::PostgresServer> postgres;
    std::string url;
    support::TempDirectory folder { "snowtrot-saves" };
    std::unique_ptr<Storage> storage;
};

// Builds a 32-character id from a kind, a thread and a round, unique as long as both numbers have
// at most four digits. idOf("a", 3, 2) gives "a00030002" followed by 23 zeros.
std::string idOf(const char* kind, int thread, int round)
{
    // Room for 32 characters and the terminating zero; snprintf cuts off anything longer.
    char text[33];
    std::snprintf(text, sizeof text, "%s%04d%04d", kind, thread, round);
    std::string id(text);
    id.resize(32, '0');
    return id;
}

/// Bytes that differ from save to save, so that a file swapped between saves shows.
std::vector<uint8_t> bytesOf(const std::string& id, size_t size)
{
    std::vector<uint8_t> bytes(size);
    // The id is repeated, raised by one on each pass, so blocks within a file differ too. For an
    // id starting with 'a', byte 0 is 97 and byte 32 is 97 + 1 = 98; sums past 255 wrap, which
    // does no harm to a comparison.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(id[i % id.size()] + i / id.size());
    return bytes;
}

// Recorded once both saves have been answered as stored, so each entry is a promise that the
// checks after the threads can hold the storage to.
struct Saved {
    std::string actor;
    std::string make;
};

}

TEST_P(ConcurrentSavesTest, EverySaveFromManyThreadsIsThereWithItsFilesAfterOpeningAgain)
{
    // 16 threads with 6 rounds each make 96 pairs of an actor and a make, so 192 files if each
    // save keeps its own.
    constexpr int THREADS = 16;
    constexpr int ROUNDS = 6;
    std::mutex mutex;
    std::vector<Saved> saved;
    int failed = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // `t` is captured by value because the loop changes it while the threads are already
        // running; the rest is shared by reference and outlives them, as they are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < ROUNDS; ++round) {
                const std::string actor = idOf("a", t, round), make = idOf("b", t, round);
                const bool actorStored = bool(storage->addActor(actor, bytesOf(actor, 3000), 1000 + round));
                // The make casts the actor saved just before it, so it is tried only if that actor
                // was stored. An actor that fails therefore counts as two failures below.
                const bool makeStored = actorStored
                    && bool(storage->addMake(make, "204905", 1, true,
                        { { "5114", actor }, { "5113", actor } }, bytesOf(make, 900), 1000 + round));
                // Taken after both saves, so the lock guards the tallies without making the saves
                // wait for each other. Held any earlier, it would line them up and the test would
                // lose its concurrency.
                std::lock_guard lock(mutex);
                failed += !actorStored + !makeStored;
                if (actorStored && makeStored) saved.push_back({ actor, make });
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_EQ(failed, 0);
    ASSERT_EQ(saved.size(), size_t(THREADS * ROUNDS));

    // The old storage has to be closed first: plain assignment would run openStorage() before
    // destroying it, and the checks would then not start from a closed store.
    storage.reset();
    storage = openStorage();
    ASSERT_TRUE(storage);
    std::set<std::string> named;
    for (const auto& save : saved) {
        // value() unwraps the outcome of the call, and the assertion after it checks that a row
        // was found.
        auto actorBlob = storage->actorBlob(save.actor).value();
        ASSERT_TRUE(actorBlob) << "answered actor " << save.actor;
        EXPECT_EQ(storage->readBlob(*actorBlob).value(), bytesOf(save.actor, 3000)) << *actorBlob;
        auto make = storage->findMake(save.make).value();
        ASSERT_TRUE(make) << "answered make " << save.make;
        EXPECT_EQ(storage->readBlob(make->thumbnail).value(), bytesOf(save.make, 900)) << make->thumbnail;
        named.insert(*actorBlob);
        named.insert(make->thumbnail);
    }
    // Each named file was read above, so equal counts together with the name check below mean that
    // the files on disk and the names in the rows are the same set.
    const auto files = storage->blobs().list().value();
    EXPECT_EQ(files.size(), named.size()) << "a file no row names, or an unfinished one";
    for (const auto& file : files) {
        EXPECT_FALSE(file.partial) << file.name;
        EXPECT_TRUE(named.count(file.name)) << file.name;
    }
}

TEST_P(ConcurrentSavesTest, ASaveWhoseCommitIsRefusedFailsAloneAndLeavesNoFileOrRow)
{
    const std::string trappedActor = idOf("c", 0, 0), trappedMake = idOf("d", 0, 0), host = idOf("e", 0, 0);
    // The host is saved before the traps are set, so the refused make has a valid cast and its
    // commit is the one thing that can fail.
    ASSERT_TRUE(storage->addActor(host, { 5 }, 1));
    refuseAtCommit(trappedActor);
    constexpr int THREADS = 8;
    std::mutex mutex;
    std::vector<Saved> saved;
    int failed = 0;
    // Both start as true, so the test also fails if the refused saves are never tried.
    bool trappedActorStored = true, trappedMakeStored = true;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 4; ++round) {
                // The refused saves go in among the others, so that they meet them at a commit.
                if (t == 0 && round == 2) {
                    const bool actorStored = bool(storage->addActor(trappedActor, { 6, 6 }, 2));
                    // Casts the host and not the refused actor, so that the two refusals do not
                    // depend on each other.
                    const bool makeStored = bool(storage->addMake(trappedMake, "204905", 666, true,
                        { { "5114", host }, { "5113", host } }, { 7, 7 }, 2));
                    // This lock ends with the block, before the same thread locks the mutex again
                    // further down; a std::mutex held twice by one thread would be a deadlock.
                    std::lock_guard lock(mutex);
                    trappedActorStored = actorStored;
                    trappedMakeStored = makeStored;
                }
                const std::string actor = idOf("a", t, round), make = idOf("b", t, round);
                const bool actorStored = bool(storage->addActor(actor, bytesOf(actor, 500), 2));
                const bool makeStored = actorStored
                    && bool(storage->addMake(make, "204905", 1, true,
                        { { "5114", actor }, { "5113", actor } }, bytesOf(make, 300), 2));
                std::lock_guard lock(mutex);
                failed += !actorStored + !makeStored;
                if (actorStored && makeStored) saved.push_back({ actor, make });
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(trappedActorStored) << "an actor whose commit was refused was answered as saved";
    EXPECT_FALSE(trappedMakeStored) << "a make whose commit was refused was answered as saved";
    EXPECT_EQ(failed, 0) << "a refused commit took other saves down with it";

    EXPECT_FALSE(storage->actorExists(trappedActor).value());
    EXPECT_FALSE(storage->findMake(trappedMake).value());
    // The storage is deliberately not reopened here, so that what is listed is what the refusals
    // left behind, before any work done on opening could change it.
    const auto files = storage->blobs().list().value();
    for (const auto& file : files) {
        EXPECT_FALSE(file.partial) << file.name;
        EXPECT_EQ(file.name.find(trappedActor), std::string::npos) << "the refused actor's file stayed";
        EXPECT_EQ(file.name.find(trappedMake), std::string::npos) << "the refused make's file stayed";
    }
    // One file for the host and two for each saved pair: with 8 threads of 4 rounds that is 1 + 2
    // * 32 = 65.
    EXPECT_EQ(files.size(), 1 + 2 * saved.size());
    for (const auto& save : saved)
        EXPECT_TRUE(storage->findMake(save.make).value()) << save.make;
    // Nothing was left half done: the next save commits.
    EXPECT_TRUE(storage->addActor(idOf("f", 0, 0), { 8 }, 3));
    // Category 1 and an untrapped id pass the triggers, which are still in place, so a failure
    // here would come from state left by the refusals.
    EXPECT_TRUE(storage->addMake(
        idOf("g", 0, 0), "204905", 1, true, { { "5114", host }, { "5113", host } }, { 9 }, 3));
}

TEST_P(ConcurrentSavesTest, AMakeWhoseCommitIsRefusedIsAnsweredAsAFailure)
{
    namespace protocol = snowtrot::protocol;
    const std::string secret(32, 's'), host = idOf("e", 1, 0);
    ASSERT_TRUE(storage->addActor(host, { 5 }, 1));
    // No actor with this id is saved in this test; it is the trap on category 666 that refuses the
    // make below.
    refuseAtCommit(idOf("c", 1, 0));
    // The endpoint is called directly with a content type and a body, without a server or a socket
    // in between.
    service::Endpoint endpoint(*storage, { secret, "http://svc.test", {} });
    auto command = protocol::envelope(protocol::nowMilliseconds());
    command["commands"].push_back({ { "type", "make" }, { "action", "create" }, { "finalize", true },
        { "body",
            { { "template_id", "204905" }, { "category_id", 666 },
                { "castings",
                    nlohmann::json::array({ { { "role_id", "5114" }, { "actor_id", host } },
                        { { "role_id", "5113" }, { "actor_id", host } } }) },
                { "assets",
                    { { "make_thumbnail",
                        { { "type", "asset" }, { "upload_name", "thumbnail" } } } } } } } });
    // The part's name must equal the `upload_name` in the command, as that is how the asset finds
    // its file. Unlike the saves above, this one goes through the endpoint and so carries a real
    // JPEG.
    const std::vector<protocol::FilePart> parts { { "thumbnail", "thumbnail.jpg", "image/jpeg",
        *platform::encodeJpeg(platform::Bitmap(120, 90, 0xff406080), 90) } };
    const std::string text = command.dump(), boundary = protocol::drawBoundary();
    const auto body = protocol::writeBody(boundary, protocol::signature(secret, text, parts), text, parts);
    const auto reply = endpoint.handle(protocol::contentType(boundary), body);
    // The request itself is valid, so the answer has to blame the storage and not the client: a
    // 503, neither a success nor a 4xx.
    EXPECT_EQ(reply.status, 503) << reply.body;
    EXPECT_NE(reply.body.find("storage_unavailable"), std::string::npos) << reply.body;
    const auto files = storage->blobs().list().value();
    // An ASSERT, because front() on an empty list would be undefined. The one file expected is the
    // host's.
    ASSERT_EQ(files.size(), 1u) << "the refused make's thumbnail stayed";
    EXPECT_NE(files.front().name.find(host), std::string::npos);
    EXPECT_EQ(storage->namedBlobs().value().size(), 1u) << "the refused make's row stayed";
}

INSTANTIATE_TEST_SUITE_P(Stores, ConcurrentSavesTest,
    ::testing::Values("sqlite", "sqlite-one-at-a-time", "postgresql", "postgresql-one-connection"),
    [](const auto& test) {
        // GoogleTest allows only letters, digits and underscores in these names, so
        // "sqlite-one-at-a-time" becomes "sqlite_one_at_a_time".
        std::string name = test.param;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });
