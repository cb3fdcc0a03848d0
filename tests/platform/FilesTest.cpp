/*
 * Checks folder operations against real files in a fresh temporary folder per test: changes whose
 * folder flush fails, the clearing of leftover temporaries, and the lock on a folder. The flush
 * failure is forced by using up the process's descriptors, so whatever needs one must be prepared
 * before and checked after that scope. The lock is tried from the same process and from a forked
 * child, whose exit status carries the answer back.
 */
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <platform/Files.h>
#include <string>
#include <support/TempDirectory.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

/// Every file descriptor of the process taken, so that no folder can be opened to be flushed, until
/// `release`. Nothing else in the test process opens files meanwhile.
class DescriptorsExhausted {
public:
    DescriptorsExhausted()
    {
        ::getrlimit(RLIMIT_NOFILE, &saved);
        rlimit low = saved;
        // Only the soft limit drops, so the old value can be set again later. The min keeps a
        // limit already under 256 from being raised. With just descriptors 0 to 2 open, a limit of
        // 256 lets the loop below take 253 before open fails.
        low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
        ::setrlimit(RLIMIT_NOFILE, &low);
        for (int descriptor; (descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            held.push_back(descriptor);
    }
    ~DescriptorsExhausted() { release(); }
    void release()
    {
        for (int descriptor : held)
            ::close(descriptor);
        // Emptied so that a second call, such as the destructor's after an explicit release, can't
        // close numbers that other code has since been given.
        held.clear();
        ::setrlimit(RLIMIT_NOFILE, &saved);
    }

private:
    rlimit saved {};
    std::vector<int> held;
};

void touch(const std::filesystem::path& path, const std::string& text = "x")
{
    // The unnamed stream is destroyed at the end of this statement, so the text is written and the
    // file closed before the caller goes on.
    std::ofstream(path, std::ios::binary) << text;
}

/// Runs `child` in a forked process; its exit status.
int inChildProcess(const std::function<int()>& child)
{
    const pid_t pid = ::fork();
    // _exit leaves the child at once, without running destructors of objects copied from the
    // parent, such as the one for the temporary folder.
    if (pid == 0) ::_exit(child());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal gives -1, so a crash can't pass for the status 0 that means
    // success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}

TEST(FilesTest, AFolderFlushThatFailsIsReportedByEveryChangeOfTheFolder)
{
    support::TempDirectory folder("snowtrot-files");
    const std::string root = folder.string();
    touch(folder.path() / "old");
    const std::vector<uint8_t> bytes { 1, 2, 3 };
    // Written while descriptors are still free, since the rename tested below needs a finished
    // temporary.
    ASSERT_TRUE(files::writeTemporary(root + "/replaced", bytes));

    struct Case {
        const char* name;
        std::function<Status()> change;
    } cases[] = {
        { "a rename over the target", [&] { return files::commitTemporary(root + "/replaced"); } },
        { "a delete", [&] { return files::remove(root + "/old"); } },
        { "a new folder", [&] { return files::createDirectories(root + "/settings"); } },
    };
    std::vector<Status> outcomes;
    {
        DescriptorsExhausted exhausted;
        for (auto& c : cases)
            outcomes.push_back(c.change());
    }
    for (size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_FALSE(outcomes[i]);
        EXPECT_NE(outcomes[i].error().find("folder"), std::string::npos) << outcomes[i].error();
    }
    // The changes themselves were made; only their flush could not be vouched for.
    EXPECT_TRUE(files::exists(root + "/replaced"));
    EXPECT_FALSE(files::exists(root + "/old"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "settings"));

    // With descriptors to spare, the same changes succeed.
    touch(folder.path() / "old");
    // The first temporary was used up by the earlier rename, so the commit needs a new one.
    ASSERT_TRUE(files::writeTemporary(root + "/replaced", bytes));
    EXPECT_TRUE(files::commitTemporary(root + "/replaced"));
    EXPECT_TRUE(files::remove(root + "/old"));
    EXPECT_TRUE(files::createDirectories(root + "/a/b/"));
    EXPECT_FALSE(files::syncFolder(root + "/missing"));
}

TEST(FilesTest, LeftoverTemporariesAreRemovedAndNothingElse)
{
    support::TempDirectory folder("snowtrot-files");
    const std::string root = folder.string();
    for (const char* name :
        { "master-3", "app-settings", "master-3.part", "app-settings.part", "notes.partial" })
        touch(folder.path() / name);
    std::filesystem::create_directories(folder.path() / "master-4.part"); // not a file
    auto removed = files::removeLeftoverTemporaries(root);
    ASSERT_TRUE(removed) << removed.error();
    // Two are master-3.part and app-settings.part; notes.partial merely contains the ending, and
    // the folder master-4.part isn't counted.
    EXPECT_EQ(*removed, 2);
    for (const char* kept : { "master-3", "app-settings", "notes.partial" })
        EXPECT_TRUE(files::exists(root + "/" + kept)) << kept;
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "master-3.part"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "app-settings.part"));
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "master-4.part"));

    // A folder that doesn't exist yet is a success with nothing removed, not an error.
    auto none = files::removeLeftoverTemporaries(root + "/not-yet-made");
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, 0);
}

TEST(FilesTest, AFolderLockHasOneHolderAtATimeInThisProcessOrAnother)
{
    support::TempDirectory folder("snowtrot-files");
    const std::string root = folder.string();
    auto first = files::FolderLock::acquire(root);
    ASSERT_TRUE(first.held()) << first.error();
    // Another spelling of the same path must still find the lock.
    EXPECT_TRUE(files::FolderLock::heldHere(root + "/."));

    auto second = files::FolderLock::acquire(root);
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(second.inUse());
    EXPECT_NE(second.error().find("in use"), std::string::npos);
    // Another process is refused too.
    EXPECT_EQ(inChildProcess([&] { return files::FolderLock::acquire(root).inUse() ? 0 : 1; }), 0);

    second = {};
    EXPECT_TRUE(files::FolderLock::heldHere(root)) << "a refused lock lets go of nothing";
    first.release();
    EXPECT_FALSE(files::FolderLock::heldHere(root));
    auto third = files::FolderLock::acquire(root);
    EXPECT_TRUE(third.held());
    auto moved = std::move(third);
    EXPECT_TRUE(moved.held());
    // Reading the moved-from lock is intended: it must report no hold, and overwriting it next
    // must not free the folder that the new owner holds.
    EXPECT_FALSE(third.held());
    third = {};
    EXPECT_TRUE(files::FolderLock::heldHere(root)) << "the hold moved with the lock";
    EXPECT_TRUE(files::FolderLock::acquire(root).inUse());

    auto missing = files::FolderLock::acquire(root + "/missing");
    EXPECT_FALSE(missing.held());
    // A folder that can't be locked at all is told apart from one that somebody else holds.
    EXPECT_FALSE(missing.inUse());
    EXPECT_FALSE(missing.error().empty());
}
