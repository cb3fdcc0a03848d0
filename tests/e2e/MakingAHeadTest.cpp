/*
 * Makes a head the way a user does, from picking a photo in the camera roll through positioning
 * the face to an elf that wears it. The first test follows the normal path on an empty device. The
 * second blocks the file of a new head and checks that the head still works in this run while the
 * stored casting never names it. It then starts the test program again as a separate process,
 * where the disabled test at the end launches the app on a copy of the stored files.
 */
#include "AppFixture.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <numbers>
#include <platform/Files.h>
#include <scene/Button.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/screens/ScreenCasting.h>
#include <snowtrot/screens/ScreenTouchBoard.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/SettingsManager.h>
#include <snowtrot/utils/TouchSheet.h>
#include <snowtrot/utils/elfCastables/ElfCastable.h>

namespace {

class MakingAHead : public e2e::AppTest {
protected:
    std::vector<uint8_t> sample(const std::string& name) const
    {
        // A file that cannot be opened gives an empty vector, not an error.
        std::ifstream in(harness->installDirectory() + "/samples/" + name, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    /// Pictures for a person to look at, when SNOWTROT_SCREENSHOT_DIR names a folder.
    void keepScreenshot(const std::string& name)
    {
        // Without the variable getenv returns null and no picture is written.
        if (const char* folder = std::getenv("SNOWTROT_SCREENSHOT_DIR"))
            harness->saveScreenshot(std::string(folder) + "/" + name + ".png");
    }
};

}

TEST_F(MakingAHead, FromTheCameraRollToTheFirstElf)
{
    launch();
    ASSERT_EQ(activeName(), "HomeScreen");
    harness->advance(2.5); // the source buttons pop in
    keepScreenshot("home");

    auto photo = sample("face-orientation-6-mm.jpg");
    ASSERT_FALSE(photo.empty());
    // The scripted picker needs its answer before the tap that opens it.
    harness->scripted().photoLibrary.queueSelection(photo);
    ASSERT_TRUE(harness->tap(*snowtrot::CommonObjects::getBtnCameraRoll()));
    ASSERT_TRUE(harness->stepUntil([&] { return activeName() == "TouchBoardScreen"; }, 5));
    harness->advance(1.0); // the camera-roll modal slides away

    // Valid only while the touch board is alive, so it is not used after the tap on next.
    auto* board = dynamic_cast<snowtrot::ScreenTouchBoard*>(root()->activeScreen().get());
    ASSERT_TRUE(board);
    // Stored sideways with orientation 6: the sheet starts a quarter turn clockwise.
    EXPECT_NEAR(board->touchSheet().rotation(), std::numbers::pi / 2, 1e-9);
    auto& clip = board->clipRectangle();
    platform::Point centre { clip.x + clip.width / 2, clip.y + clip.height / 2 };
    // Spreading the fingers from 50 to 70 is a factor of 1.4; the twist of 0.35 radians is about
    // 20 degrees. Both are centred on the clip rectangle, where the face is placed.
    harness->pinch(centre, 50, 70);
    harness->twist(centre, 60, 0, 0.35);
    harness->advance(0.6);
    keepScreenshot("positioning-face");

    ASSERT_TRUE(harness->tap("btnNext"));
    ASSERT_TRUE(harness->stepUntil([&] { return activeName() == "CastingScreen"; }, 5));
    // Next saves the head in slot 0, puts it on the first elf and stores the casting, where the
    // other four elves stay at -1.
    EXPECT_EQ(snowtrot::MastersHandler::numUserHeads(), 1);
    EXPECT_EQ(snowtrot::AppConstants::casting[0], 0);
    EXPECT_EQ(snowtrot::SettingsManager::getSetting("latestCasting"), "0%-1%-1%-1%-1");
    auto head = snowtrot::MastersHandler::getUserMaster(0);
    ASSERT_TRUE(head);
    // The shift leaves the alpha byte: the head is opaque at (200, 300) and fully transparent in
    // the corner, so the photo has been cut to a shape.
    EXPECT_EQ(head->getPixel32(200, 300) >> 24, 0xFFu);
    EXPECT_EQ(head->getPixel32(0, 0) >> 24, 0u);
    harness->advance(3.0);
    keepScreenshot("casting-first-head");
}

namespace {

// Environment variable through which the test passes its storage folder to the process it starts.
constexpr const char* RESTART_FROM = "SNOWTROT_TEST_RESTART_FROM";

/// The storage folder's files (not folders), copied into another storage directory.
void copyStorage(const std::filesystem::path& from, const std::string& toStorage)
{
    const auto to = std::filesystem::path(toStorage) / snowtrot::CacheManager::FOLDER_NAME;
    // The folder has to exist before the copying, and copy_file throws if a target file is already
    // there.
    std::filesystem::create_directories(to);
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
        if (entry.is_regular_file()) std::filesystem::copy_file(entry.path(), to / entry.path().filename());
    }
}

}

TEST_F(MakingAHead, AHeadThatCannotBeWrittenDancesThisRunAndNoElfNamesItAfterARestart)
{
    using snowtrot::AppConstants;
    using snowtrot::MastersHandler;
    launch({}, [] {
        ASSERT_TRUE(snowtrot::CacheManager::putInCacheEncodedImage(
            MastersHandler::fileName(0), platform::Bitmap(400, 600, 0xFF336699)));
        ASSERT_TRUE(snowtrot::SettingsManager::saveSetting("latestCasting", "0%-1%-1%-1%-1"));
        // The next head's file cannot be written (as on a full disk); the small settings file can.
        std::filesystem::create_directories(
            platform::files::temporaryPathFor(snowtrot::CacheManager::pathFor(MastersHandler::fileName(1))));
    });
    // One head is saved, so the app starts here and not on the home screen.
    ASSERT_EQ(activeName(), "CastingScreen");
    harness->advance(2.5);

    // The second elf, then the camera roll, a photo, next.
    auto casting = std::dynamic_pointer_cast<snowtrot::ScreenCasting>(root()->activeScreen());
    ASSERT_TRUE(casting);
    // Choosing the second elf first decides where the new head goes: index 1 of the casting below.
    ASSERT_TRUE(harness->tap(*casting->elves()[1]));
    harness->advance(2.0);
    harness->scripted().photoLibrary.queueSelection(sample("face-upright.jpg"));
    ASSERT_TRUE(harness->tap(*snowtrot::CommonObjects::getBtnCameraRoll()));
    ASSERT_TRUE(harness->stepUntil([&] { return activeName() == "TouchBoardScreen"; }, 5));
    harness->advance(1.0);
    ASSERT_TRUE(harness->tap("btnNext"));
    harness->advance(0.5);

    // Usable for this run: counted (the casting screen, not the home screen), cast and shown.
    EXPECT_EQ(activeName(), "CastingScreen");
    EXPECT_EQ(MastersHandler::numUserHeads(), 2);
    EXPECT_EQ(AppConstants::casting, (std::array<int, 5> { 0, 1, -1, -1, -1 }));
    EXPECT_TRUE(casting->elves()[1]->isCasted());
    EXPECT_EQ(casting->elves()[1]->userHead->texture(), MastersHandler::getUserMasterTexture(1));
    // No file was made, because a folder occupies the temporary path the write needs. The head
    // exists in memory only.
    EXPECT_FALSE(snowtrot::CacheManager::hasCache(MastersHandler::fileName(1)));
    harness->advance(2.0);
    keepScreenshot("casting-head-kept-for-this-run");
    // What is stored names only heads with a file.
    EXPECT_EQ(snowtrot::SettingsManager::getSetting("latestCasting"), "0%-1%-1%-1%-1");

    // Dancing: auto-cast draws from both heads and the player opens.
    dispatchFromScreen(snowtrot::Root::EVENT_AUTOCAST_MISSING_HEADS);
    harness->advance(1.6);
    EXPECT_EQ(activeName(), "VideoPlayerScreen");
    // Both heads can be drawn, so the test accepts either slot but no empty elf.
    for (int slot : AppConstants::casting)
        EXPECT_TRUE(slot == 0 || slot == 1) << slot;
    dispatchFromScreen(snowtrot::Root::EVENT_OPEN_HOME_SCREEN);
    const std::string stored = snowtrot::SettingsManager::getSetting("latestCasting");
    // Reads the stored string back into AppConstants::casting, replacing this run's casting, so
    // the loop below sees what a restart would see: head 0 or an empty elf, never head 1.
    ASSERT_TRUE(AppConstants::restoreCasting(stored)) << stored;
    for (int slot : AppConstants::casting)
        EXPECT_TRUE(slot == 0 || slot == -1) << stored;

    // A restart on what this run left: another process, as the device would start it.
    const auto folder
        = std::filesystem::path(harness->storageDirectory()) / snowtrot::CacheManager::FOLDER_NAME;
    // Takes away the folder that blocked the write; remove also deletes an empty directory.
    std::filesystem::remove(platform::files::temporaryPathFor((folder / "master-1").string()));
    snowtrot::CacheManager::close();
    ::setenv(RESTART_FROM, folder.c_str(), 1);
    const std::string output = harness->storageDirectory() + "/restart.log";
    // The link is resolved here because inside the shell that std::system starts, /proc/self would
    // mean another process. The filter picks the one disabled test, which also needs the flag to
    // run.
    const std::string command = std::filesystem::read_symlink("/proc/self/exe").string()
        + " --gtest_also_run_disabled_tests --gtest_filter=MakingAHead.DISABLED_RestartOnWhatTheLastRunLeft "
          "> "
        + output + " 2>&1";
    // Waits for the child, which inherits the variable; without it the child would skip its test
    // and still return 0. On failure its log becomes the message.
    const int status = std::system(command.c_str());
    ::unsetenv(RESTART_FROM);
    std::ifstream log(output);
    EXPECT_EQ(status, 0) << std::string(
        std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
}

// The second half of the test above, run by it in a process of its own.
TEST_F(MakingAHead, DISABLED_RestartOnWhatTheLastRunLeft)
{
    const char* from = std::getenv(RESTART_FROM);
    if (!from) GTEST_SKIP() << "run by AHeadThatCannotBeWrittenDancesThisRunAndNoElfNamesItAfterARestart";
    // Copied at once, since the text behind a getenv pointer may change when the environment does.
    const std::string source = from;
    // The files are copied in launch's callback, when the harness and its storage directory exist.
    launch({}, [this, source] { copyStorage(source, harness->storageDirectory()); });
    harness->advance(2.5);
    EXPECT_EQ(activeName(), "CastingScreen");
    EXPECT_EQ(snowtrot::MastersHandler::numUserHeads(), 1);
    for (int elf = 0; elf < 5; ++elf) {
        const int slot = snowtrot::AppConstants::casting[elf];
        SCOPED_TRACE("elf " + std::to_string(elf + 1));
        // Each elf is either empty or names a head whose file survived; for a named head the
        // texture must load as well.
        EXPECT_TRUE(slot == -1 || snowtrot::CacheManager::hasCache(snowtrot::MastersHandler::fileName(slot)));
        if (slot != -1) {
            EXPECT_TRUE(snowtrot::MastersHandler::getUserMasterTexture(slot));
        }
    }
    // Rules out a casting that passes the loop only by being empty: the first elf had head 0 from
    // the start and keeps it.
    EXPECT_EQ(snowtrot::AppConstants::casting[0], 0);
}
