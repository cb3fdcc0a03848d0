// Render workers as their own programs on one PostgreSQL database: one killed mid-render leaves its
// job to the other once the lease has run out. Short renders (one second of the dance) keep it quick.
#include <PostgresStorage.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <platform/Bitmap.h>
#include <platform/Codecs.h>
#include <support/Exec.h>
#include <support/PostgresServer.h>
#include <support/TempDirectory.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using service::Storage;

namespace {

/// A render worker program (the service without its server) in a process group of its own, so that
/// killing it takes its render with it.
pid_t startWorker(const std::string& url, const std::string& data)
{
    // The parent returns as soon as it has the child's pid, before the worker is ready for
    // anything; callers learn of its progress by asking the database.
    const pid_t child = ::fork();
    // Child and parent both set the process group, so it exists before the return whichever of
    // them runs first, and a killGroup straight afterwards finds it.
    if (child == 0) {
        ::setpgid(0, 0);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<std::string> arguments { SNOWTROT_SERVICE_BINARY, "--no-server", "--database", url,
            "--data", data, "--install", SNOWTROT_TEST_ASSET_DIR, "--lease-seconds", "4", "--render-seconds",
            "1" };
        support::execProgram(std::move(arguments));
    }
    ::setpgid(child, child);
    return child;
}

// The worker leads its group, so its pid is also the group's number, and the negated pid signals
// its render along with it. Returning only after the wait means the worker has ended before the
// caller goes on.
void killGroup(pid_t group, int signal)
{
    ::kill(-group, signal);
    int status = 0;
    ::waitpid(group, &status, 0);
}

// Asks the condition before looking at the clock, so a condition that has come true counts even
// past the deadline. Time spent inside the condition and the 100 ms sleeps can stretch the wait a
// little.
bool waitUntil(const std::function<bool()>& condition, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

}

TEST(RenderWorkerProcessTest, AWorkerKilledMidRenderLeavesItsJobToAnotherAfterTheLease)
{
    if (!support::PostgresServer::available())
        GTEST_SKIP() << "PostgreSQL's initdb and pg_ctl are not installed: the two-worker case is skipped";
    support::PostgresServer postgres;
    ASSERT_TRUE(postgres.start()) << postgres.failure();
    const std::string url = postgres.createDatabase();
    support::TempDirectory data { "snowtrot-workers" };
    // The test opens the same database and blob folder as the workers, so it can queue the job,
    // watch its state and read the finished video directly.
    auto opened = service::PostgresStorage::open(url, data.file("blobs"));
    ASSERT_TRUE(opened) << opened.error();
    auto& storage = **opened;
    const std::string key(32, 'c');
    auto png = platform::encodePng(platform::Bitmap(400, 600, 0xFFE02020));
    ASSERT_TRUE(png);
    ASSERT_TRUE(storage.addActor(std::string(32, 'a'), *png, 1));
    ASSERT_TRUE(storage.addMake(key, "204904", 268, true, { { "5112", std::string(32, 'a') } }, { 9 }, 1));
    const int64_t make = storage.findMake(key).value()->id;
    ASSERT_TRUE(storage.addRenderRequest(make, 2));

    const pid_t first = startWorker(url, data.string());
    // Waiting for the state rather than for a fixed time puts the kill after the job has been
    // taken.
    ASSERT_TRUE(waitUntil(
        [&] { return storage.renderStatus(make).value()->state == Storage::RenderState::Rendering; }, 20));
    // SIGKILL cannot be caught, so the worker has no chance to hand its job back.
    killGroup(first, SIGKILL);
    // A render already finished would read Done here, leaving nothing for the second worker to
    // take over.
    ASSERT_EQ(storage.renderStatus(make).value()->state, Storage::RenderState::Rendering)
        << "killed before it finished";

    const auto killedAt = std::chrono::steady_clock::now();
    const pid_t second = startWorker(url, data.string());
    const bool done = waitUntil(
        [&] { return storage.renderStatus(make).value()->state == Storage::RenderState::Done; }, 90);
    // Taken before the second worker is stopped, so its shutdown is not counted. The clock started
    // after the kill, when part of the 4 second lease had gone, hence a lower bound of 3 seconds.
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - killedAt).count();
    // Stopped before the assertion, since a failing ASSERT returns at once and would leave the
    // worker running.
    killGroup(second, SIGTERM);
    ASSERT_TRUE(done);
    const auto status = *storage.renderStatus(make).value();
    // One attempt by the killed worker and one by its successor.
    EXPECT_EQ(status.attempts, 2);
    EXPECT_GE(waited, 3.0) << "taken before the lease ran out";
    auto video = storage.readBlob(status.video);
    ASSERT_TRUE(video);
    EXPECT_GT(video->size(), 1000u);
}

TEST(RenderWorkerProcessTest, AWorkerTakesJobsAgainOnceItsDatabaseIsBack)
{
    if (!support::PostgresServer::available())
        GTEST_SKIP() << "PostgreSQL's initdb and pg_ctl are not installed: the restart case is skipped";
    support::PostgresServer postgres;
    ASSERT_TRUE(postgres.start()) << postgres.failure();
    const std::string url = postgres.createDatabase();
    support::TempDirectory data { "snowtrot-worker-restart" };
    const std::string key(32, 'd');
    {
        // This storage closes with the block, so the test has none open while the server stops and
        // starts.
        auto opened = service::PostgresStorage::open(url, data.file("blobs"));
        ASSERT_TRUE(opened) << opened.error();
        auto png = platform::encodePng(platform::Bitmap(400, 600, 0xFF20E020));
        ASSERT_TRUE(png);
        ASSERT_TRUE((*opened)->addActor(std::string(32, 'b'), *png, 1));
        ASSERT_TRUE(
            (*opened)->addMake(key, "204904", 268, true, { { "5112", std::string(32, 'b') } }, { 9 }, 1));
    }
    const pid_t worker = startWorker(url, data.string());
    std::this_thread::sleep_for(std::chrono::seconds(1)); // the worker is polling an empty queue
    ASSERT_TRUE(postgres.stopServer());
    std::this_thread::sleep_for(std::chrono::seconds(2)); // its polls fail meanwhile
    ASSERT_TRUE(postgres.startAgain());

    // The job is asked for only after the restart: nothing but a worker that came back can take it.
    auto opened = service::PostgresStorage::open(url, data.file("blobs"));
    ASSERT_TRUE(opened) << opened.error();
    auto& storage = **opened;
    const int64_t make = storage.findMake(key).value()->id;
    ASSERT_TRUE(storage.addRenderRequest(make, 2));
    // A failed query or an absent status counts as not done yet and is asked again, instead of
    // ending the test.
    const bool done = waitUntil(
        [&] {
            auto status = storage.renderStatus(make);
            return status && *status && (*status)->state == Storage::RenderState::Done;
        },
        60);
    killGroup(worker, SIGTERM);
    EXPECT_TRUE(done) << "the worker did not take the job after its database came back";
}
