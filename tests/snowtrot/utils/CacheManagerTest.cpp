/*
 * Checks how CacheManager stores files: contents round trip unchanged, heads are raw ARGB rows,
 * and a replacement goes through a temporary file and a rename so that an interrupted write leaves
 * the old file whole. The later tests cover opening the store, which sweeps leftover temporaries
 * and takes a lock on the storage. OtherInstance holds that lock from a child process, so the
 * refusal of writes can be seen from this one. Putting files works without a prior open, and
 * several tests rely on that.
 */
#include "../StorageFixture.h"

#include <filesystem>
#include <platform/Files.h>
#include <platform/Log.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/SettingsManager.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace snowtrot;

namespace {

class CacheManagerTest : public testing_storage::StorageTest { };

// Gives pixels that vary with both coordinates, so a shifted row or column shows up. Sums above
// 255 run into the next channel, which does not matter to tests that compare whole pixels.
platform::Bitmap patterned(int width, int height)
{
    platform::Bitmap image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel32(x, y,
                uint32_t(x * 7 + y * 13) << 8 | uint32_t(x + y) | 0x80000000u | uint32_t(y % 256) << 16);
    return image;
}

}

TEST_F(CacheManagerTest, BytesAndTextRoundTripAndMissingFilesAreErrors)
{
    // Absent files are reported through the return value, for deleting as well as for reading.
    EXPECT_FALSE(CacheManager::hasCache("abc"));
    EXPECT_FALSE(CacheManager::getFromCache("abc"));
    EXPECT_FALSE(CacheManager::deleteCache("abc"));

    ASSERT_TRUE(CacheManager::putInCacheUTF("abc", "abc"));
    EXPECT_EQ(fileBytes("abc"), (std::vector<uint8_t> { 'a', 'b', 'c' }));
    ASSERT_TRUE(CacheManager::putInCacheUTF("text", "Grüße"));
    // Five characters but seven bytes, as ü and ß take two bytes each in UTF-8.
    EXPECT_EQ(fileBytes("text").size(), 7u);
    EXPECT_EQ(*CacheManager::getFromCacheUTF("text"), "Grüße");

    const std::vector<uint8_t> bytes { 0, 1, 2, 255 };
    ASSERT_TRUE(CacheManager::putInCache("abc", bytes));
    EXPECT_EQ(*CacheManager::getFromCache("abc"), bytes);
    ASSERT_TRUE(CacheManager::deleteCache("abc"));
    EXPECT_FALSE(CacheManager::hasCache("abc"));
}

TEST_F(CacheManagerTest, HeadFilesAreRawArgbRowsWithoutHeader)
{
    // A larger image: only its top-left 400 x 600 pixels are written.
    auto image = patterned(410, 605);
    image.setPixel32(0, 0, 0x11223344);
    // The last pixel of the written area, though not of the 410 x 605 image; a writer using the
    // image's own row length would end the file with another one.
    image.setPixel32(399, 599, 0xAABBCCDD);
    ASSERT_TRUE(CacheManager::putInCacheEncodedImage("master-0", image));
    auto bytes = fileBytes("master-0");
    ASSERT_EQ(bytes.size(), 960000u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
        (std::vector<uint8_t> { 0x11, 0x22, 0x33, 0x44 }));
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()),
        (std::vector<uint8_t> { 0xAA, 0xBB, 0xCC, 0xDD }));
    const size_t at = (size_t(17) * 400 + 5) * 4; // row 17, column 5
    // Here x * 7 + y * 13 is 256 and x + y is 22, so the pixel is 0x80110016 and the bytes from
    // offset 27220 are 80, 11, 00, 16 in hex.
    const uint32_t expected = image.getPixel32(5, 17);
    EXPECT_EQ(bytes[at], uint8_t(expected >> 24));
    EXPECT_EQ(bytes[at + 1], uint8_t(expected >> 16));
    EXPECT_EQ(bytes[at + 2], uint8_t(expected >> 8));
    EXPECT_EQ(bytes[at + 3], uint8_t(expected));

    auto decoded = CacheManager::decodeImage(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixels(), image.crop({ 0, 0, 400, 600 }).pixels());

    // Extra bytes at the end are ignored, but a file one byte short of 960000 is refused outright
    // and yields no partial image.
    bytes.insert(bytes.end(), { 0xEE, 0xEE });
    auto longer = CacheManager::decodeImage(bytes);
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->pixels(), image.crop({ 0, 0, 400, 600 }).pixels());
    bytes.resize(959999);
    EXPECT_FALSE(CacheManager::decodeImage(bytes));
}

TEST_F(CacheManagerTest, AKillBetweenWriteAndRenameLeavesTheOldFileIntact)
{
    const std::vector<uint8_t> old { 1, 2, 3 }, fresh { 9, 9, 9, 9 };
    ASSERT_TRUE(CacheManager::putInCache("master-3", old));
    // The first half of a replacement, then the process dies before the rename.
    ASSERT_TRUE(platform::files::writeTemporary(path("master-3"), fresh));
    // The unfinished data sits under the temporary name only, so readers of the real name still
    // get the old three bytes.
    EXPECT_EQ(fileBytes("master-3"), old);
    EXPECT_EQ(*CacheManager::getFromCache("master-3"), old);
    // The leftover is overwritten by the next write, which goes through.
    ASSERT_TRUE(CacheManager::putInCache("master-3", fresh));
    EXPECT_EQ(fileBytes("master-3"), fresh);
    EXPECT_FALSE(std::filesystem::exists(platform::files::temporaryPathFor(path("master-3"))));
}

TEST_F(CacheManagerTest, AWriteThatCannotCompleteIsAnErrorAndKeepsWhatWasThere)
{
    blockFile("master-1");
    EXPECT_FALSE(CacheManager::putInCache("master-1", std::vector<uint8_t> { 1 }));
    EXPECT_FALSE(CacheManager::hasCache("master-1"));
    // A failed write also clears away its own temporary file.
    EXPECT_FALSE(std::filesystem::exists(platform::files::temporaryPathFor(path("master-1"))));

    // No folder can be made where a file stands.
    std::filesystem::remove_all(folder());
    // The unnamed stream creates an empty file under the folder's name and closes it at once. The
    // folder has to be removed first, as a file cannot be created where a directory stands.
    std::ofstream { folder() };
    EXPECT_FALSE(CacheManager::putInCache("x", std::vector<uint8_t> { 1 }));
}

namespace {

/// Another instance of the app on the same storage: a child process that holds the storage's lock
/// until it is let go.
class OtherInstance {
public:
    // Returns only after the child has reported on the lock, so holding() is settled from the
    // start. Should the child die early, the pipe closes, read returns 0 and holding() stays
    // false; the same goes for a pipe that cannot be made.
    explicit OtherInstance(const std::string& storage)
    {
        int ready[2], done[2];
        if (::pipe(ready) != 0 || ::pipe(done) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(done[1]); // or the read below would wait for itself
            auto lock = platform::files::FolderLock::acquire(storage);
            char byte = lock.held() ? 1 : 0;
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(done[0], &byte, 1); // until the parent lets go
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(done[0]);
        // The parent never writes to this end. Closing it gives the child's read an end of file,
        // which is the signal to exit.
        release = done[1];
        char byte = 0;
        holdsLock = ::read(ready[0], &byte, 1) == 1 && byte == 1;
        ::close(ready[0]);
    }
    ~OtherInstance() { quit(); }
    bool holding() const { return holdsLock; }
    // Waits for the child to end, so the lock is no longer held when this returns. Setting pid to
    // -1 turns a second call, such as the destructor's after an explicit quit, into a no-op.
    void quit()
    {
        if (pid <= 0) return;
        ::close(release);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }

private:
    pid_t pid = -1;
    int release = -1;
    bool holdsLock = false;
};

}

TEST_F(CacheManagerTest, OpeningTheStoreRemovesWhatACrashLeftHalfWritten)
{
    ASSERT_TRUE(CacheManager::putInCache("master-3", std::vector<uint8_t> { 1, 2, 3 }));
    ASSERT_TRUE(platform::files::writeTemporary(path("master-3"), std::vector<uint8_t>(1000, 7)));
    ASSERT_TRUE(platform::files::writeTemporary(path("app-settings"), std::vector<uint8_t> { 9 }));
    ASSERT_TRUE(CacheManager::open());
    // Leftovers are swept for heads and settings alike, while the finished master-3 keeps its
    // bytes.
    EXPECT_FALSE(std::filesystem::exists(platform::files::temporaryPathFor(path("master-3"))));
    EXPECT_FALSE(std::filesystem::exists(platform::files::temporaryPathFor(path("app-settings"))));
    EXPECT_EQ(fileBytes("master-3"), (std::vector<uint8_t> { 1, 2, 3 }));
    EXPECT_FALSE(CacheManager::isInUseElsewhere());
    ASSERT_TRUE(CacheManager::putInCache("master-4", std::vector<uint8_t> { 4 }));
    CacheManager::close();
}

TEST_F(CacheManagerTest, ASecondInstanceOnTheSameStorageSaysSoAndWritesNothing)
{
    ASSERT_TRUE(CacheManager::putInCache("master-1", std::vector<uint8_t> { 1 }));
    ASSERT_TRUE(platform::files::writeTemporary(
        path("master-2"), std::vector<uint8_t> { 2 })); // the other's write under way
    // Created after the setup writes, which would be refused once open has found the lock taken.
    OtherInstance other(root);
    ASSERT_TRUE(other.holding());

    std::vector<std::string> errors;
    // The sink refers to the local vector, so it is replaced before the checks below, any of which
    // may leave the test early.
    platform::setLogSink([&](platform::LogLevel level, std::string_view line) {
        if (level == platform::LogLevel::Error) errors.emplace_back(line);
    });
    auto opened = CacheManager::open();
    auto written = CacheManager::putInCache("master-1", std::vector<uint8_t> { 9, 9 });
    auto text = CacheManager::putInCacheUTF("notes", "abc");
    auto deleted = CacheManager::deleteCache("master-1");
    // Each later save is refused in silence: the refusal was said once.
    for (int save = 0; save < 3; ++save)
        EXPECT_FALSE(SettingsManager::saveSetting(SettingsManager::SETTING_LATEST_CASTING, "0%1%2%3%4"));
    platform::setLogSink({});

    EXPECT_FALSE(opened);
    EXPECT_TRUE(CacheManager::isInUseElsewhere());
    // Seven calls were refused, the open, three cache operations and three saves, yet only one
    // error was logged.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.front().find("in use by another instance"), std::string::npos) << errors.front();
    for (const auto* status : { &written, &text, &deleted }) {
        EXPECT_FALSE(*status);
        EXPECT_NE(status->error().find("in use"), std::string::npos) << status->error();
    }
    // Nothing changed on disk, not even the other instance's file on its way; reading still works.
    EXPECT_EQ(fileBytes("master-1"), (std::vector<uint8_t> { 1 }));
    EXPECT_FALSE(CacheManager::hasCache("notes"));
    EXPECT_TRUE(std::filesystem::exists(platform::files::temporaryPathFor(path("master-2"))));
    EXPECT_EQ(*CacheManager::getFromCache("master-1"), (std::vector<uint8_t> { 1 }));

    // Once the other instance has quit, the storage opens for this one.
    other.quit();
    // A refused open is not final: trying again takes the lock, clears the in-use state and allows
    // writes.
    ASSERT_TRUE(CacheManager::open());
    EXPECT_FALSE(CacheManager::isInUseElsewhere());
    EXPECT_TRUE(CacheManager::putInCache("master-1", std::vector<uint8_t> { 9, 9 }));
    // The same temporary file that had to survive while its owner was running is now a leftover,
    // and opening removes it.
    EXPECT_FALSE(std::filesystem::exists(platform::files::temporaryPathFor(path("master-2"))));
    CacheManager::close();
}
