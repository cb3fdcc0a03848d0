// scripts/run with stand-ins for the service and the app: whichever way the script ends, it
// leaves neither program running.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <support/TempDirectory.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Two levels up from the fixture folder: /src/tests/fixtures gives /src. A slash at the end of the
// path would use up one of the two steps.
fs::path repository() { return fs::path(SNOWTROT_TEST_FIXTURE_DIR).parent_path().parent_path(); }

void writeProgram(const fs::path& path, const std::string& text)
{
    // The temporary stream closes with this statement, so the program is fully written before it
    // is made executable and run.
    std::ofstream(path) << "#!/usr/bin/env bash\n" << text;
    fs::permissions(path, fs::perms::owner_all);
}

/// The process id a stand-in wrote, once it is there.
std::optional<pid_t> readPid(const fs::path& file)
{
    std::ifstream in(file);
    long pid = 0;
    // A file that is missing, or created but still empty, gives no number and so no id; callers
    // can ask again until it is there.
    if (in >> pid && pid > 0) return pid_t(pid);
    return std::nullopt;
}

// Signal 0 sends nothing and only checks that the process exists. An ended process that its parent
// has not yet waited for still counts as there, so callers poll this.
bool gone(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

// The condition is tried before the clock is looked at, so it runs at least once whatever the
// limit.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class RunScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path build = folder.path();
        // The service says where it listens, as the real one does, and waits to be stopped.
        writeProgram(build / "snowtrot-service",
            "echo $$ > \"$(dirname \"$0\")/service.pid\"\n"
            "[ -n \"${FAKE_SERVICE_FAILS:-}\" ] && exit 1\n"
            "echo 'listening on http://127.0.0.1:9'\n"
            "exec sleep 60\n");
        // Like the service above, it writes the shell's own id and then replaces the shell through
        // exec, so the id in the file is that of the sleeping process. With FAKE_APP_STATUS set it
        // ends at once with that status.
        writeProgram(build / "snowtrot",
            "echo $$ > \"$(dirname \"$0\")/app.pid\"\n"
            "[ -n \"${FAKE_APP_STATUS:-}\" ] && exit \"$FAKE_APP_STATUS\"\n"
            "exec sleep 60\n");
    }

    /// Starts the script on the stand-ins; returns its process id.
    pid_t start(const std::vector<std::string>& extra)
    {
        // Built from nothing and not inherited, so a DISPLAY of the tester's own session cannot
        // reach the script; a case without one really runs without one.
        std::vector<std::string> environment { "PATH=" + std::string(std::getenv("PATH")),
            "HOME=" + folder.string(), "SNOWTROT_NO_BUILD=1", "SNOWTROT_BUILD_DIR=" + folder.string() };
        environment.insert(environment.end(), extra.begin(), extra.end());
        // The pointers lead into the strings of environment, which must not grow or change from
        // here until the spawn.
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string bash = "/bin/bash", script = (repository() / "scripts/run").string(),
                    demo = folder.file("demo");
        std::vector<char*> argv { bash.data(), script.data(), demo.data(), nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = folder.file("run.log");
        // The order counts: output 1 is opened on the log first, then 2 is made a copy of it. Each
        // start empties the log of the one before.
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        // An expectation and not an assertion, as a function that returns a value cannot use the
        // latter. After a failure the caller has to check the id.
        EXPECT_EQ(posix_spawn(&pid, bash.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    /// The script's exit status, or -1 when it did not end in time (it is then killed).
    int finish(pid_t pid)
    {
        int status = 0;
        const bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        // Death by a signal is reported the way a shell does it: SIGTERM is 15, which gives 143,
        // the same number as a plain exit with 143.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string log() const
    {
        std::ifstream in(folder.file("run.log"));
        return { std::istreambuf_iterator<char>(in), {} };
    }

    // Serves as build folder, home and place of the logs at once, fresh for each test.
    support::TempDirectory folder { "snowtrot-run" };
};

TEST_F(RunScript, ASignalToTheScriptStopsTheServiceAndTheApp)
{
    // The expected status is 128 plus the signal's number, so 130 for SIGINT (2) and 129 for
    // SIGHUP (1).
    struct Case {
        const char* name;
        int signal;
        int status;
        bool display;
    };
    const Case cases[] = {
        { "SIGTERM, window", SIGTERM, 143, true },
        { "SIGINT, window", SIGINT, 130, true },
        { "SIGHUP, window", SIGHUP, 129, true },
        { "SIGTERM, demo", SIGTERM, 143, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Ids left by the case before would satisfy the wait below at once, and the checks would
        // then look at processes long gone.
        fs::remove(folder.file("service.pid"));
        fs::remove(folder.file("app.pid"));
        const pid_t script
            = start(test.display ? std::vector<std::string> { "DISPLAY=:99" } : std::vector<std::string> {});
        ASSERT_GT(script, 0);
        std::optional<pid_t> service, app;
        ASSERT_TRUE(eventually([&] {
            service = readPid(folder.file("service.pid"));
            app = readPid(folder.file("app.pid"));
            return service && app;
        })) << log();
        // Only the script hears the signal, as from `kill` or a supervisor.
        kill(script, test.signal);
        EXPECT_EQ(finish(script), test.status) << log();
        EXPECT_TRUE(eventually([&] { return gone(*service); }, 5s)) << "the service still runs";
        EXPECT_TRUE(eventually([&] { return gone(*app); }, 5s)) << "the app still runs";
    }
}

TEST_F(RunScript, TheAppEndingStopsTheServiceAndAFailedServiceStartsNoApp)
{
    // The app ends by itself with 3, and the script must pass that status on.
    const pid_t ended = start({ "DISPLAY=:99", "FAKE_APP_STATUS=3" });
    EXPECT_EQ(finish(ended), 3) << log();
    auto service = readPid(folder.file("service.pid"));
    ASSERT_TRUE(service);
    EXPECT_TRUE(eventually([&] { return gone(*service); }, 5s));

    // The first half left this file behind; its absence at the end is the proof that no app was
    // started.
    fs::remove(folder.file("app.pid"));
    const pid_t failed = start({ "DISPLAY=:99", "FAKE_SERVICE_FAILS=1" });
    EXPECT_EQ(finish(failed), 1);
    EXPECT_NE(log().find("the service did not start"), std::string::npos) << log();
    EXPECT_FALSE(fs::exists(folder.file("app.pid")));
}

}
