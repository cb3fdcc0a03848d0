/*
 * Checks how a storage queues render jobs: requests become a job, a worker takes it under a lease,
 * and finishing, failing or falling silent moves it on. Times are plain numbers passed into the
 * calls, so leases and retry delays run out without waiting. The fixture leaves one make to
 * render, and cases open further connections to act as other workers or nodes. The last case
 * covers the lock that keeps housekeeping to one node where the database is shared.
 */
#include <PostgresStorage.h>
#include <SqliteStorage.h>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <optional>
#include <support/PostgresServer.h>
#include <support/TempDirectory.h>
#include <thread>

using service::Storage;

namespace {

/// A storage with one make of two castings, ready for render jobs; on SQLite and on a throwaway
/// PostgreSQL server, the same cases.
class RenderJobTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (GetParam() == "postgresql") {
            if (!support::PostgresServer::available())
                GTEST_SKIP()
                    << "PostgreSQL's initdb and pg_ctl are not installed: the PostgreSQL cases are skipped";
            postgres.emplace();
            ASSERT_TRUE(postgres->start()) << postgres->failure();
            // Has to be set before open(), which chooses the backend by whether the url is empty.
            url = postgres->createDatabase();
        }
        storage = open();
        // The last picture byte is the actor's digit, '1' or '2', so a case can tell whose picture
        // a job carries.
        for (const char* actor : { "a1", "a2" })
            ASSERT_TRUE(storage->addActor(actor, { 1, 2, uint8_t(actor[1]) }, 1));
        ASSERT_TRUE(
            storage->addMake(KEY, "204905", 268, true, { { "5114", "a2" }, { "5113", "a1" } }, { 9 }, 1));
        makeId = storage->findMake(KEY).value()->id;
    }

    /// Another connection to the same database, as another worker has.
    std::unique_ptr<Storage> open()
    {
        auto opened = url.empty() ? service::SqliteStorage::open(folder.string())
                                  : service::PostgresStorage::open(url, folder.string() + "/blobs");
        // Not fatal, because ASSERT cannot be used in a function that returns a value; a failure
        // gives null, which the cases check.
        EXPECT_TRUE(opened) << opened.error();
        return opened ? std::move(*opened) : nullptr;
    }

    // Only for a make that has been asked for: before the first request the status is empty and
    // must not be dereferenced.
    Storage::RenderState state() { return storage->renderStatus(makeId).value()->state; }

    static constexpr const char* KEY = "0123456789abcdef0123456789abcdef";
    // In the same unit as the times passed in: a job taken at 100 is held until 1100.
    static constexpr int64_t LEASE = 1000;
    std::optional<support::PostgresServer> postgres;
    std::string url;
    support::TempDirectory folder { "snowtrot-jobs" };
    // Declared after the server and the folder, so it is destroyed first and lets go of both
    // before they vanish.
    std::unique_ptr<Storage> storage;
    int64_t makeId = 0;
};

}

TEST_P(RenderJobTest, ManyRequestsQueueOneJobThatOneWorkerHoldsAndFinishes)
{
    EXPECT_FALSE(storage->renderStatus(makeId).value()) << "never asked for";
    // Had these queued more than one job, "w2" would get one below while "w1" holds the first.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(storage->addRenderRequest(makeId, 10 + i));
    EXPECT_EQ(state(), Storage::RenderState::Queued);

    auto job = storage->takeRenderJob("w1", 100, LEASE, 3).value();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->makeId, makeId);
    EXPECT_EQ(job->attempts, 1);
    // The castings in order, each with its actor's picture.
    ASSERT_EQ(job->roleBlobs.size(), 2u);
    EXPECT_EQ(job->roleBlobs[0].first, "5114");
    // Role 5114 was cast with "a2", whose picture ends in '2'.
    EXPECT_EQ(storage->readBlob(job->roleBlobs[0].second).value(), (std::vector<uint8_t> { 1, 2, '2' }));
    EXPECT_EQ(state(), Storage::RenderState::Rendering);
    EXPECT_FALSE(storage->takeRenderJob("w2", 200, LEASE, 3).value()) << "held while its lease runs";

    // Only the holder may finish it; a request after that renders nothing again.
    EXPECT_FALSE(storage->finishRenderJob(job->id, "w2", { 7 }, { 8 }, 300));
    ASSERT_TRUE(storage->finishRenderJob(job->id, "w1", { 7, 7 }, { 8 }, 300));
    ASSERT_TRUE(storage->addRenderRequest(makeId, 400));
    // 10'000 is far beyond the lease's end at 1100, so nothing is offered because the job is done,
    // not because it is held.
    EXPECT_FALSE(storage->takeRenderJob("w2", 10'000, LEASE, 3).value());
    const auto done = *storage->renderStatus(makeId).value();
    EXPECT_EQ(done.state, Storage::RenderState::Done);
    EXPECT_EQ(storage->readBlob(done.video).value(), (std::vector<uint8_t> { 7, 7 }));
    EXPECT_EQ(storage->readBlob(done.poster).value(), (std::vector<uint8_t> { 8 }));
}

TEST_P(RenderJobTest, AFailedRenderIsRetriedThenFailsWithItsReason)
{
    ASSERT_TRUE(storage->addRenderRequest(makeId, 1));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        auto job = storage->takeRenderJob("w1", 100 * attempt, LEASE, 2).value();
        ASSERT_TRUE(job);
        EXPECT_EQ(job->attempts, attempt);
        // The first failure comes at 101 with a delay of 50, so the job is due again at 151: the
        // take at 150 gets nothing, the one at 200 gets attempt 2. Failing that one reaches the
        // limit of 2.
        storage->failRenderJob(job->id, "w1", "the encoder refused", 2, 100 * attempt + 1, 50);
        if (attempt == 1) {
            EXPECT_EQ(state(), Storage::RenderState::Queued);
            EXPECT_FALSE(storage->takeRenderJob("w1", 100 * attempt + 50, LEASE, 2).value())
                << "waits before a retry";
        }
    }
    const auto failed = *storage->renderStatus(makeId).value();
    EXPECT_EQ(failed.state, Storage::RenderState::Failed);
    EXPECT_EQ(failed.reason, "the encoder refused");
    EXPECT_EQ(failed.attempts, 2);
    EXPECT_FALSE(storage->takeRenderJob("w1", 10'000, LEASE, 2).value());
}

TEST_P(RenderJobTest, AJobWhoseWorkerDiedIsTakenAgainAfterTheLeaseThenGivenUp)
{
    ASSERT_TRUE(storage->addRenderRequest(makeId, 1));
    auto first = storage->takeRenderJob("dead", 100, LEASE, 2).value();
    ASSERT_TRUE(first);
    // The lease taken at 100 ends at 1100, so 1099 is still too early and 1101 is late enough.
    EXPECT_FALSE(storage->takeRenderJob("w2", 100 + LEASE - 1, LEASE, 2).value());
    auto second = storage->takeRenderJob("w2", 100 + LEASE + 1, LEASE, 2).value();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->id, first->id);
    EXPECT_EQ(second->attempts, 2);
    // The dead worker's late answer no longer counts.
    EXPECT_FALSE(storage->finishRenderJob(first->id, "dead", { 1 }, { 2 }, 2000));
    // At 2000 the job belongs to "w2", whose lease runs until 2101, so this report must leave the
    // state as it is.
    storage->failRenderJob(first->id, "dead", "late", 2, 2000);
    EXPECT_EQ(state(), Storage::RenderState::Rendering);

    // Its last attempt ran out too: failed, not taken a third time.
    EXPECT_FALSE(storage->takeRenderJob("w3", 100 + 3 * LEASE, LEASE, 2).value());
    // No worker reported this failure, so the reason is the storage's own text.
    const auto failed = *storage->renderStatus(makeId).value();
    EXPECT_EQ(failed.state, Storage::RenderState::Failed);
    EXPECT_EQ(failed.reason, "the render stopped before it finished");
}

TEST_P(RenderJobTest, TwoWorkersTakeTenJobsWithoutRenderingAnyTwice)
{
    std::vector<int64_t> makes { makeId };
    for (int i = 1; i < 10; ++i) {
        // 31 letters and a digit make 32 characters, as long as KEY, and the digits 1 to 9 keep
        // the keys apart.
        const std::string key = std::string(31, 'a') + char('0' + i);
        ASSERT_TRUE(storage->addMake(key, "204904", 268, true, { { "5112", "a1" } }, { 9 }, 1));
        makes.push_back(storage->findMake(key).value()->id);
    }
    for (auto make : makes)
        ASSERT_TRUE(storage->addRenderRequest(make, 2));

    std::mutex mutex;
    std::map<int64_t, int> takes;
    // Each thread opens its own connection, so the two compete through the database as separate
    // workers would, not through one shared object.
    auto work = [&](const std::string& name) {
        auto own = open();
        ASSERT_TRUE(own);
        // Each worker's clock moves by one per finished job, so it never nears the end of a 60'000
        // lease. A job taken twice can then only mean that both workers got hold of it.
        int64_t clock = 1000;
        while (auto job = own->takeRenderJob(name, clock, 60'000, 3).value()) {
            {
                // Locked in a block of its own, so that the sleep and the finish below run without
                // the lock and the workers overlap.
                std::lock_guard lock(mutex);
                ++takes[job->id];
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_TRUE(own->finishRenderJob(job->id, name, { 1 }, { 2 }, ++clock));
        }
    };
    std::thread first(work, "w1"), second(work, "w2");
    first.join();
    second.join();
    // Ten different ids, each counted once, mean that no job was left out or repeated.
    EXPECT_EQ(takes.size(), 10u);
    for (const auto& [job, count] : takes)
        EXPECT_EQ(count, 1) << "job " << job;
    for (auto make : makes)
        EXPECT_EQ(storage->renderStatus(make).value()->state, Storage::RenderState::Done);
}

// The parameter becomes the end of each test's name. The case defined below is included as well,
// because GoogleTest expands the suites at run time.
INSTANTIATE_TEST_SUITE_P(Backends, RenderJobTest, ::testing::Values("sqlite", "postgresql"),
    [](const auto& test) { return test.param; });

TEST_P(RenderJobTest, HousekeepingRunsOnOneNodeAtATime)
{
    auto other = open();
    ASSERT_TRUE(other);
    int runs = 0;
    // Stays empty if the inner call never gives an answer; an empty optional equals neither true
    // nor false, so the comparison below then fails.
    std::optional<bool> nested;
    // The second connection tries the same number while the first is still inside its work, which
    // makes the overlap certain without threads.
    auto ran = storage->runAlone(42, [&] {
        ++runs;
        auto second = other->runAlone(42, [&] { ++runs; });
        ASSERT_TRUE(second) << second.error();
        nested = *second;
        // Another kind of housekeeping is not held up.
        EXPECT_TRUE(other->runAlone(43, [] {}).value());
    });
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_TRUE(*ran);
    // One process alone on its database has nobody to wait for.
    const bool shared = GetParam() == "postgresql";
    // On PostgreSQL the inner call answers false and skips its work, leaving one run; on SQLite it
    // answers true and makes it two.
    EXPECT_EQ(nested, !shared);
    EXPECT_EQ(runs, shared ? 1 : 2);
    EXPECT_TRUE(other->runAlone(42, [&] { ++runs; }).value()) << "the lock is let go after the work";
    EXPECT_EQ(runs, shared ? 2 : 3);
}
