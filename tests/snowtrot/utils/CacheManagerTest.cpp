#include "../StorageFixture.h"

#include <filesystem>
#include <platform/Files.h>
#include <snowtrot/utils/CacheManager.h>

using namespace snowtrot;

namespace {

class CacheManagerTest : public testing_storage::StorageTest { };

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
    EXPECT_FALSE(CacheManager::hasCache("abc"));
    EXPECT_FALSE(CacheManager::getFromCache("abc"));
    EXPECT_FALSE(CacheManager::deleteCache("abc"));

    ASSERT_TRUE(CacheManager::putInCacheUTF("abc", "abc"));
    EXPECT_EQ(fileBytes("abc"), (std::vector<uint8_t> { 'a', 'b', 'c' }));
    ASSERT_TRUE(CacheManager::putInCacheUTF("text", "Grüße"));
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
    image.setPixel32(399, 599, 0xAABBCCDD);
    ASSERT_TRUE(CacheManager::putInCacheEncodedImage("master-0", image));
    auto bytes = fileBytes("master-0");
    ASSERT_EQ(bytes.size(), 960000u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
        (std::vector<uint8_t> { 0x11, 0x22, 0x33, 0x44 }));
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()),
        (std::vector<uint8_t> { 0xAA, 0xBB, 0xCC, 0xDD }));
    const size_t at = (size_t(17) * 400 + 5) * 4; // row 17, column 5
    const uint32_t expected = image.getPixel32(5, 17);
    EXPECT_EQ(bytes[at], uint8_t(expected >> 24));
    EXPECT_EQ(bytes[at + 1], uint8_t(expected >> 16));
    EXPECT_EQ(bytes[at + 2], uint8_t(expected >> 8));
    EXPECT_EQ(bytes[at + 3], uint8_t(expected));

    auto decoded = CacheManager::decodeImage(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixels(), image.crop({ 0, 0, 400, 600 }).pixels());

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
    EXPECT_FALSE(std::filesystem::exists(platform::files::temporaryPathFor(path("master-1"))));

    // No folder can be made where a file stands.
    std::filesystem::remove_all(folder());
    std::ofstream { folder() };
    EXPECT_FALSE(CacheManager::putInCache("x", std::vector<uint8_t> { 1 }));
}
