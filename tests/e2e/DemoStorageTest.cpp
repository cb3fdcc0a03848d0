// The headless demo as a program on a storage that another instance holds: it ends by itself with
// an error exit and a message that names the cause, not a later step that could not happen.
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <support/Exec.h>
#include <support/TempDirectory.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef SNOWTROT_APP_BINARY
#define SNOWTROT_APP_BINARY ""
#endif

namespace {

struct DemoOutcome {
    bool ended = false;
    int exitCode = -1;
    std::string log;
};

DemoOutcome runDemoOnStorage(const support::TempDirectory& folder, const std::string& storage)
{
    const std::string logPath = folder.file("demo.log");
    const auto run = support::runLogged({ SNOWTROT_APP_BINARY, "--demo", folder.file("out"), "--install",
                                            SNOWTROT_TEST_ASSET_DIR, "--storage", storage },
        logPath, 90);
    DemoOutcome outcome;
    outcome.ended = run.endedByItself && WIFEXITED(run.status);
    outcome.exitCode = outcome.ended ? WEXITSTATUS(run.status) : -1;
    std::ifstream in(logPath);
    outcome.log.assign(std::istreambuf_iterator<char>(in), {});
    return outcome;
}

}

TEST(DemoStorage, AStorageAnotherInstanceHoldsEndsTheRunWithThatCause)
{
    if (std::string(SNOWTROT_APP_BINARY).empty()) GTEST_SKIP() << "the app program is not built";
    support::TempDirectory folder { "snowtrot-demo-storage" };
    const auto storage = folder.path() / "storage";
    std::filesystem::create_directories(storage);
    // The app's own storage lock: flock on the folder, as a second instance meets it.
    const int held = ::open(storage.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    const DemoOutcome outcome = runDemoOnStorage(folder, storage.string());
    ::close(held);
    ASSERT_TRUE(outcome.ended) << "the demo did not end by itself\n" << outcome.log;
    EXPECT_EQ(outcome.exitCode, 1) << outcome.log;
    EXPECT_NE(outcome.log.find("another instance of the app holds the storage"), std::string::npos)
        << outcome.log;
    EXPECT_NE(outcome.log.find("this run could save nothing"), std::string::npos) << outcome.log;
    EXPECT_EQ(outcome.log.find("heads saved"), std::string::npos) << "it went on as if it could save\n"
                                                                  << outcome.log;
    EXPECT_TRUE(std::filesystem::is_empty(storage)) << "the run wrote into a storage it does not hold";
}
