// What keeps the service whole over time: renders that fail say why and leave no child behind, a
// database that restarts is found again, leftovers of crashes are swept, and its files are its own.
#include <PostgresStorage.h>
#include <RenderWorker.h>
#include <SqliteStorage.h>
#include <Sweep.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <platform/Bitmap.h>
#include <platform/Codecs.h>
#include <snowtrot/api/core/EndPointProtocol.h>
#include <support/PostgresServer.h>
#include <support/ServiceProcess.h>
#include <support/TempDirectory.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>

namespace protocol = snowtrot::protocol;
using nlohmann::json;
using service::Storage;

namespace {

// prepare() stores its one make under this key and then looks the make's id up by it.
constexpr const char* KEY = "0123456789abcdef0123456789abcdef";

int64_t nowMillis() { return protocol::nowMilliseconds(); }

// Polls on the calling thread and tests the condition before the clock, so the condition runs at
// least once even with a limit of 0. A condition that is itself slow can overrun the limit by its
// own length. The steady clock keeps a change of the system time from shortening or stretching the
// wait.
bool upkeepWaitUntil(const std::function<bool()>& condition, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Sets both the access and the modification time back from now by the given span. Only whole
// seconds are kept and the microseconds stay 0, so a file can come out up to 999 ms older than
// asked: 1,700,000,000,999 ms becomes second 1,700,000,000.
void age(const std::string& path, int64_t millis)
{
    timeval times[2] {};
    const int64_t at = nowMillis() - millis;
    times[0].tv_sec = times[1].tv_sec = time_t(at / 1000);
    ::utimes(path.c_str(), times);
}

// A status of -1 stands for a command that could not be started or that did not exit normally.
// Tests that only ask for a non-zero status accept it too.
struct Run {
    int status = -1;
    std::string output;
};

/// A program's exit status and everything it wrote.
Run runProgram(const std::vector<std::string>& arguments)
{
    // Single quotes keep the shell from splitting an argument at spaces or expanding a $ in it. An
    // argument must therefore not contain a single quote itself.
    std::string line;
    for (const auto& argument : arguments)
        line += "'" + argument + "' ";
    Run run;
    // Joining the error stream to the output lets callers find refusal messages in the same text.
    FILE* pipe = ::popen((line + "2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t got = 0;
    // The pipe is read to its end before pclose, since a program that fills the pipe would
    // otherwise block while pclose waits for it.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, got);
    // pclose gives a wait status, not an exit code, so it has to be unpacked: on Linux an exit
    // code of 1 arrives as 256.
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

/// A render program that is a shell script: what it prints, how it ends.
std::string script(const support::TempDirectory& folder, const std::string& name, const std::string& body)
{
    const std::string path = folder.file(name);
    // The temporary stream closes at the end of this statement. The script is then complete on
    // disk and no longer open for writing, which the system requires before it will execute the
    // file.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0700);
    return path;
}

// The tests call prepare() themselves, instead of relying on SetUp, because one test needs several
// fresh storages in turn.
class RenderFailureTest : public ::testing::Test {
protected:
    /// A fresh storage with one make whose render is asked for.
    void prepare()
    {
        // The old storage has to be closed before its folder is removed. Any worker that refers to
        // it must already be gone when prepare() is called again.
        storage.reset();
        std::filesystem::remove_all(folder.file("data"));
        // The work folder is created if needed but not emptied, so whatever an earlier case left
        // there still shows up in workLeft(). It has to exist, because is_empty throws on a
        // missing path.
        std::filesystem::create_directories(folder.file("work"));
        auto opened = service::SqliteStorage::open(folder.file("data"));
        ASSERT_TRUE(opened) << opened.error();
        storage = std::move(*opened);
        ASSERT_TRUE(storage->addActor("a1", { 1, 2, 3 }, 1));
        ASSERT_TRUE(storage->addMake(KEY, "204904", 1, true, { { "5112", "a1" } }, { 9 }, 1));
        makeId = storage->findMake(KEY).value()->id;
        ASSERT_TRUE(storage->addRenderRequest(makeId, 1));
    }

    service::RenderWorkerConfig config(const std::string& binary)
    {
        service::RenderWorkerConfig config;
        config.renderBinary = binary;
        config.installDirectory = folder.string();
        config.workDirectory = folder.file("work");
        config.name = "w1";
        // With a single attempt the first failure is final and the state becomes Failed. Tests
        // that want the job to be open for another try raise this on the returned copy.
        config.maxAttempts = 1;
        return config;
    }
    // Both this and the checks on the state need the make that prepare() stored.
    std::string reason() { return storage->renderStatus(makeId).value()->reason; }
    bool workLeft() { return !std::filesystem::is_empty(folder.file("work")); }

    support::TempDirectory folder { "snowtrot-render-failure" };
    // Declared after folder, so it is destroyed first and does not outlive the directory its data
    // lies in.
    std::unique_ptr<Storage> storage;
    int64_t makeId = 0;
    std::vector<std::string> logged;
};

}

TEST_F(RenderFailureTest, TheReasonIsTheRenderProgramsOwnLineOrTheSignal)
{
    struct Case {
        const char* name;
        std::string body;
        std::string reason;
    };
    // The first case puts the program's own line between two codec lines, so neither the first nor
    // the last line will do, and its prefix is gone from the reason. The second makes the shell
    // kill itself with $$, which ends it by signal 9, and the last thing it said is appended. The
    // third has no line with the prefix, so a general sentence is given, without the exit code 3.
    const Case cases[] = {
        { "its own line among a codec's",
            "echo '[codec @ 0x1] frame=1' >&2\n"
            "echo 'snowtrot-render: picture 146: the recording is broken' >&2\n"
            "echo '[codec @ 0x1] kb/s:1837.44' >&2\nexit 1",
            "picture 146: the recording is broken" },
        { "killed", "echo 'snowtrot-render: recording' >&2\nkill -9 $$",
            "the render program stopped on signal 9 after: recording" },
        { "nothing said", "echo '[codec] noise' >&2\nexit 3", "the render program failed" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepare();
        // The worker lives inside the loop body, so it is gone before the next round's prepare()
        // replaces the storage it refers to.
        service::RenderWorker worker(
            *storage, config(script(folder, "render.sh", c.body)), [](std::string_view) {});
        // This is true although the render fails: the result says that a job was handled, not that
        // it succeeded.
        ASSERT_TRUE(worker.runOnce());
        EXPECT_EQ(storage->renderStatus(makeId).value()->state, Storage::RenderState::Failed);
        EXPECT_EQ(reason(), c.reason);
        EXPECT_FALSE(workLeft());
    }
}

TEST_F(RenderFailureTest, ALeaseThatRunsOutOrAStopEndsTheChild)
{
    prepare();
    const std::string pidFile = folder.file("pid");
    // exec turns the shell into the sleep, so the number written by $$ is the sleeper's own
    // process id and no second process is left behind it. The 30 seconds exceed the time limits
    // below, so an early end can only come from being killed.
    const std::string sleeper = script(folder, "render.sh", "echo $$ > " + pidFile + "\nexec sleep 30");
    {
        // A render longer than its lease keeps the job while its worker lives...
        auto settings = config(sleeper);
        settings.leaseMillis = 300;
        // Spare attempts make sure that w2 is refused below because of the lease, not because the
        // tries are used up.
        settings.maxAttempts = 3;
        std::vector<std::string> said;
        // The callback may run on the rendering thread while the test owns the list, hence the
        // lock. Both are declared before the worker, so they outlive the callback that refers to
        // them.
        std::mutex mutex;
        service::RenderWorker worker(*storage, settings, [&](std::string_view line) {
            std::lock_guard lock(mutex);
            said.emplace_back(line);
        });
        // runOnce does not return until the render has ended, so it needs a thread of its own
        // while the test watches.
        std::thread rendering([&] { worker.runOnce(); });
        // The shell creates the file before echo writes to it. Waiting for a size above 0 avoids
        // reading an empty text, on which stoi would throw.
        ASSERT_TRUE(upkeepWaitUntil(
            [&] { return std::filesystem::exists(pidFile) && std::filesystem::file_size(pidFile) > 0; }, 5));
        // 900 ms is three leases of 300 ms. Without renewal the job would be free by now and w2
        // would get it.
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        // A second storage opened on the same folder plays the part of another worker, sharing
        // nothing with the first but the stored data.
        auto other = std::move(service::SqliteStorage::open(folder.file("data")).value());
        EXPECT_FALSE(other->takeRenderJob("w2", nowMillis(), 300, 3).value())
            << "taken while its worker renews it";
        // ...and once another took it (its clock far ahead), the render ends.
        const auto child = std::stoi(
            std::string(std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(pidFile)), {}));
        // A clock one hour ahead (3,600,000 ms) makes even a freshly renewed 300 ms lease look
        // expired, so the job changes hands while its first worker is still rendering.
        ASSERT_TRUE(other->takeRenderJob("w2", nowMillis() + 3'600'000, 300, 3).value());
        const auto taken = std::chrono::steady_clock::now();
        rendering.join();
        EXPECT_LT(std::chrono::steady_clock::now() - taken, std::chrono::seconds(3));
        // Signal 0 delivers nothing and only asks whether the process exists. An ended child that
        // nobody has waited for still counts as existing, so this also shows that the worker
        // collected it.
        EXPECT_NE(::kill(child, 0), 0) << "the render child outlived its lease";
        EXPECT_FALSE(workLeft());
        std::lock_guard lock(mutex);
        ASSERT_FALSE(said.empty());
        EXPECT_NE(said.back().find("signal 9 when its lease ran out"), std::string::npos) << said.back();
    }
    // A stopping service takes its render child with it and leaves no work folder.
    prepare();
    // Without this the wait below would be met at once by the first child's number, and the checks
    // would look at a process that is already dead.
    std::filesystem::remove(pidFile);
    auto settings = config(sleeper);
    // More than one attempt lets the interrupted render go back to Queued, which the last check
    // expects.
    settings.maxAttempts = 3;
    auto worker = std::make_unique<service::RenderWorker>(*storage, settings, [](std::string_view) {});
    worker->start();
    ASSERT_TRUE(upkeepWaitUntil(
        [&] { return std::filesystem::exists(pidFile) && std::filesystem::file_size(pidFile) > 0; }, 5));
    const pid_t child = std::stoi(
        std::string(std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(pidFile)), {}));
    const auto stopping = std::chrono::steady_clock::now();
    // Destroying the worker is the stop being tested. It has to end the child and the worker's own
    // thread before it returns, well before the 30 second sleep is over.
    worker.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));
    EXPECT_NE(::kill(child, 0), 0) << "the render child outlived the service";
    EXPECT_FALSE(workLeft());
    EXPECT_EQ(storage->renderStatus(makeId).value()->state, Storage::RenderState::Queued)
        << "left for another try";
}

TEST(Sweep, RemovesOldUnfinishedWritesAndUnnamedBlobsOnly)
{
    support::TempDirectory folder { "snowtrot-sweep" };
    auto storage = std::move(service::SqliteStorage::open(folder.string()).value());
    const int64_t hour = 3600 * 1000;
    ASSERT_TRUE(storage->addActor("a1", { 1 }, 1));
    const std::string named = storage->actorBlob("a1").value().value();
    auto& blobs = storage->blobs();
    // Put straight into the blob store, with no actor or make that names them, these two are
    // orphans from the start.
    ASSERT_TRUE(blobs.put("orphan-old.png", { 2 }));
    ASSERT_TRUE(blobs.put("orphan-new.png", { 3 }));
    const std::string dir = folder.file("blobs") + "/";
    std::ofstream(dir + "video-x.mp4.part") << "torn";
    std::ofstream(dir + "video-y.mp4.part") << "on its way";
    // The named blob is the oldest of all, so only the actor's reference can save it. The two
    // orphans lie on either side of the age limit: 25 hours is swept and 23 hours is kept.
    age(dir + named, 48 * hour);
    age(dir + "orphan-old.png", 25 * hour);
    age(dir + "orphan-new.png", 23 * hour);
    // Unfinished writes have a shorter limit: two hours is enough to be swept, while the other
    // .part file keeps its fresh time and stays.
    age(dir + "video-x.mp4.part", 2 * hour);
    auto swept = service::sweepLeftovers(*storage, nowMillis());
    ASSERT_TRUE(swept) << swept.error();
    EXPECT_EQ(swept->orphans, 1);
    EXPECT_EQ(swept->partials, 1);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        left.insert(entry.path().filename().string());
    // The counts alone would not tell which files went, so the names of those that stay are
    // compared as well.
    EXPECT_EQ(left, (std::set<std::string> { named, "orphan-new.png", "video-y.mp4.part" }));
}

TEST(ServiceFiles, TheSecretAndTheDataAreTheServicesUsersOnly)
{
    support::ServiceProcess service;
    ASSERT_TRUE(service.start()) << service.failure();
    // The mask drops the file type bits, so a regular file with mode 0100600 compares as 0600.
    auto mode = [](const std::string& path) {
        struct stat info { };
        ::stat(path.c_str(), &info);
        return info.st_mode & 0777;
    };
    EXPECT_EQ(mode(service.dataFolder()), 0700u);
    EXPECT_EQ(mode(service.dataFolder() + "/blobs"), 0700u);
    EXPECT_EQ(mode(service.dataFolder() + "/service.db"), 0600u);
    service.stop();

    // Options and files the service refuses, each with a message that says what to do.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string said;
    };
    const std::string secret = service.folder() + "/secret";
    const std::string shared = service.folder() + "/shared-secret";
    // The copy has the same content as the accepted secret, so its mode 0644 is the only reason
    // left for refusing it.
    std::filesystem::copy_file(secret, shared);
    ::chmod(shared.c_str(), 0644);
    // Each message has to name the offending value or option, or the remedy. The port starts with
    // digits on purpose: a lenient parser would read 80abc as 80.
    const Case cases[] = {
        { "a port with letters", { "--port", "80abc", "--secret-file", secret }, "80abc" },
        { "a negative cap", { "--max-body", "-1", "--secret-file", secret }, "--max-body" },
        { "an unknown option", { "--prot", "80", "--secret-file", secret }, "--prot" },
        { "a secret others can read", { "--secret-file", shared }, "chmod 600" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments { SNOWTROT_SERVICE_BINARY, "--data", service.folder() + "/other" };
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // runProgram reads until the program ends, so this relies on the service refusing and
        // exiting instead of starting to serve.
        const auto run = runProgram(arguments);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    }
    // The version has to be given without a secret file or a data folder.
    const auto version = runProgram({ SNOWTROT_SERVICE_BINARY, "--version" });
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.output.find("snowtrot-service 1."), std::string::npos);
}

TEST(ServiceFiles, AServiceToldToStopAsSoonAsItSaysItListensEnds)
{
    // The stop can come before the server has begun to listen; it must not be lost.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        support::ServiceProcess service;
        ASSERT_TRUE(service.start()) << service.failure();
        EXPECT_TRUE(service.stopWithin(20)) << "still running 20 s after SIGTERM";
    }
}

TEST(ServiceDatabase, ARestartedDatabaseAnswers503ThenWorksAgainWithinSeconds)
{
    // The test needs a server of its own that it can stop and start, so it is skipped where
    // PostgreSQL is not installed.
    if (!support::PostgresServer::available()) GTEST_SKIP() << "PostgreSQL is not installed";
    support::PostgresServer postgres;
    ASSERT_TRUE(postgres.start()) << postgres.failure();
    support::ServiceProcess service({ "--database", postgres.createDatabase() });
    ASSERT_TRUE(service.start()) << service.failure();
    httplib::Client client("127.0.0.1", service.port());
    client.set_read_timeout(10);
    platform::Bitmap head(400, 600, 0);
    head.fillRect({ 100, 100, 200, 400 }, 0xffcc8866);
    const auto png = *platform::encodePng(head);
    // Saves a new actor through the public endpoint and returns its id, or an empty string for any
    // failure: no connection, a status other than 200, an unreadable answer or a missing id. The
    // test uses it to get a picture, to show that saving fails, and as the condition to poll.
    auto saveActor = [&] {
        auto command = protocol::actorCreateCommand(protocol::nowMilliseconds(), "1", "1", "1");
        const std::vector<protocol::FilePart> parts { { "master", "master.png", "image/png", png } };
        const std::string text = command.dump();
        const std::string boundary = protocol::drawBoundary();
        // The signature is made with the service's secret over the same text and parts that go
        // into the body, so both calls must be given identical values.
        const auto body
            = protocol::writeBody(boundary, protocol::signature(service.secret(), text, parts), text, parts);
        auto answer = client.Post(protocol::ENDPOINT_PATH, reinterpret_cast<const char*>(body.data()),
            body.size(), protocol::contentType(boundary));
        if (!answer || answer->status != 200) return std::string();
        auto document = protocol::parseAnswer(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(answer->body.data()), answer->body.size()));
        return document
            ? std::string(protocol::responseBody(*document).child("actor").attribute("id").as_string())
            : std::string();
    };
    const std::string actor = saveActor();
    ASSERT_FALSE(actor.empty());
    const std::string picture = "/actors/" + actor + ".png";
    // Fetching the picture once while all is well shows that it is stored, so the later 503 can
    // only come from the missing database.
    ASSERT_EQ(client.Get(picture)->status, 200);

    ASSERT_TRUE(postgres.stopServer());
    EXPECT_EQ(client.Get(picture)->status, 503)
        << "a stored picture is not missing while the database is away";
    EXPECT_TRUE(saveActor().empty());
    ASSERT_TRUE(postgres.startAgain());
    const auto back = std::chrono::steady_clock::now();
    // Each poll sends a complete save, and the first one that works ends the wait and leaves one
    // more actor behind.
    const bool saving = upkeepWaitUntil([&] { return !saveActor().empty(); }, 10);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count();
    EXPECT_TRUE(saving);
    EXPECT_EQ(client.Get(picture)->status, 200);
    EXPECT_NE(service.log().find("503 storage unavailable"), std::string::npos) << service.log();
    // The time is printed for information only; the test's limit is the wait above.
    std::printf("probe database restart: saves and pictures back %.1f s after the database\n", seconds);
}
