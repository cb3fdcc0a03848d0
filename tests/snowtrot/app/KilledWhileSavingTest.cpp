// The app killed (SIGKILL) while it saves heads and settings, many times over: every head file is
// whole (one round's picture, all of it) or absent, and the settings file decodes.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <platform/Amf3.h>
#include <platform/Files.h>
#include <random>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/SettingsManager.h>
#include <spawn.h>
#include <support/TempDirectory.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program; passing it on gives the child the same
// environment.
extern char** environ;

using namespace snowtrot;

namespace {

/// Starts the save loop on the folder and kills it `afterMillis` after it said it was saving;
/// false when it never got that far.
bool runAndKill(const std::string& folder, int afterMillis)
{
    int ends[2];
    if (::pipe(ends) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    // The child only writes, so it needs no copy of the read end.
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    std::string program = SNOWTROT_SAVE_LOOP_BINARY, argument = folder;
    char* argv[] = { program.data(), argument.data(), nullptr };
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    // `posix_spawn` returns the error number itself. The parent's write end is already closed
    // here; were it open, the read below would wait for ever on a child that died silently.
    if (spawned != 0) {
        ::close(ends[0]);
        return false;
    }
    // Zeroed and read one byte short of its size, so the text is always terminated.
    char said[16] = {};
    const bool saving = ::read(ends[0], said, sizeof said - 1) > 0 && std::string(said) == "saving\n";
    ::close(ends[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(afterMillis));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that ended by itself before the signal makes the round fail, since nothing was
    // interrupted.
    return saving && WIFSIGNALED(status);
}

}

TEST(KilledWhileSaving, HeadsWholeOrAbsentAndSettingsDecode)
{
    support::TempDirectory storage;
    CacheManager::setStorageDirectory(storage.string());
    std::mt19937 engine(std::random_device {}());
    // Twelve rounds unless the variable says otherwise; text that is no number reads as 0 and is
    // raised to 1.
    const int kills = std::max(1, std::atoi(std::getenv("SNOWTROT_APP_KILLS") ?: "12"));
    int heads = 0;
    // The folder is not emptied between rounds, so later kills also hit the replacing of existing
    // files.
    for (int kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        ASSERT_TRUE(runAndKill(storage.string(), std::uniform_int_distribution(0, 150)(engine)));
        for (int slot = 0; slot < MastersHandler::NUM_SLOTS; ++slot) {
            const std::string path = CacheManager::pathFor(MastersHandler::fileName(slot));
            if (!std::filesystem::exists(path)) continue;
            auto bytes = platform::files::readAll(path);
            ASSERT_TRUE(bytes) << path;
            ASSERT_EQ(bytes->size(), CacheManager::ENCODED_IMAGE_BYTES) << "a cut head file " << path;
            auto image = CacheManager::decodeImage(*bytes);
            ASSERT_TRUE(image) << path;
            // The check takes a saved picture to be of one opaque colour, so corner, centre and
            // last pixel must agree; a mix of two rounds would differ.
            const uint32_t first = image->getPixel32(0, 0);
            EXPECT_EQ(first >> 24, 0xffu) << path;
            EXPECT_EQ(image->getPixel32(399, 599), first) << "a head file of two saves " << path;
            EXPECT_EQ(image->getPixel32(200, 300), first) << "a head file of two saves " << path;
            ++heads;
        }
        auto settings = CacheManager::getFromCache(SettingsManager::SETTING_FILE_NAME);
        // Required even after a kill at 0 ms, so the loop has to have stored settings before it
        // reports that it is saving.
        ASSERT_TRUE(settings) << "the settings file is missing";
        auto decoded = platform::amf3::decodeStringObject(*settings);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_FALSE(SettingsManager::getSetting(SettingsManager::SETTING_LATEST_CASTING).empty());
    }
    // Absent files are skipped above, so without this the test could pass having checked no head
    // at all.
    EXPECT_GT(heads, 0);
}
