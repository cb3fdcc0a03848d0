/*
 * Runs the threaded picture decoder on real files in a temporary folder. Files are queued with
 * `decodeFile`, which hands back a future for each, and the tests read the results from those
 * futures. One test checks that results are not mixed up between files and that bad bytes and
 * unreadable files are told apart; the other destroys the decoder soon after queueing and checks
 * that no future is left pending.
 */
#include <future>
#include <gtest/gtest.h>
#include <platform/Codecs.h>
#include <platform/Files.h>
#include <platform/PictureDecoder.h>
#include <string>
#include <support/TempDirectory.h>
#include <vector>

using namespace platform;

namespace {

/// A picture that differs in every file and every row, so that a mixed-up outcome shows.
Bitmap pictureNumber(int number)
{
    // Number 3, for example, is 67 pixels wide and its pixel at x 5, y 2 is 0xFF030205. Numbers
    // stay below 48, so width and colour parts each fit in a byte.
    Bitmap bitmap(64 + number, 40);
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            bitmap.setPixel32(x, y, 0xFF000000u | uint32_t(number) << 16 | uint32_t(y) << 8 | uint32_t(x));
    return bitmap;
}

void writeFile(const std::string& path, std::span<const uint8_t> bytes)
{
    // ASSERT_TRUE returns from the function it stands in, so this helper has to return void.
    ASSERT_TRUE(files::writeAtomically(path, bytes).ok());
}

TEST(PictureDecoderTest, ManyFilesAtOnceEachComeBackAsItsOwnPicture)
{
    support::TempDirectory folder;
    constexpr int COUNT = 48;
    std::vector<std::string> paths;
    for (int i = 0; i < COUNT; ++i) {
        auto png = encodePng(pictureNumber(i));
        ASSERT_TRUE(png) << png.error();
        paths.push_back(folder.file("picture-" + std::to_string(i) + ".png"));
        writeFile(paths.back(), *png);
    }
    auto jpeg = encodeJpeg(Bitmap(20, 10, 0xFF808080), 90);
    ASSERT_TRUE(jpeg);
    writeFile(folder.file("photo.jpg"), *jpeg);
    // A whole PNG signature followed by a single byte, too short for any chunk: the file reads
    // well but cannot be decoded.
    writeFile(
        folder.file("broken.png"), std::vector<uint8_t> { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0 });

    // Four threads share 51 requests, so files may finish in any order; matching each future to
    // its path by index is what shows a mix-up.
    PictureDecoder decoder(4);
    EXPECT_EQ(decoder.threadCount(), 4);
    std::vector<std::future<DecodedFile>> outcomes;
    for (const auto& path : paths)
        outcomes.push_back(decoder.decodeFile(path, ImageFormat::Png));
    auto photo = decoder.decodeFile(folder.file("photo.jpg"), ImageFormat::Jpeg);
    auto broken = decoder.decodeFile(folder.file("broken.png"), ImageFormat::Png);
    auto missing = decoder.decodeFile(folder.file("no-such-file.png"), ImageFormat::Png);

    for (int i = 0; i < COUNT; ++i) {
        SCOPED_TRACE(paths[size_t(i)]);
        DecodedFile outcome = outcomes[size_t(i)].get();
        ASSERT_TRUE(outcome.readable);
        ASSERT_TRUE(outcome.picture) << outcome.picture.error();
        EXPECT_TRUE(outcome.picture->pixels() == pictureNumber(i).pixels());
    }
    DecodedFile photoOutcome = photo.get();
    ASSERT_TRUE(photoOutcome.picture) << photoOutcome.picture.error();
    EXPECT_EQ(photoOutcome.picture->width(), 20);

    DecodedFile brokenOutcome = broken.get();
    EXPECT_TRUE(brokenOutcome.readable);
    ASSERT_FALSE(brokenOutcome.picture);
    // `rfind` with position 0 matches only at the start, so the message must begin with "PNG: ".
    EXPECT_EQ(brokenOutcome.picture.error().rfind("PNG: ", 0), 0u) << brokenOutcome.picture.error();
    EXPECT_FALSE(missing.get().readable) << "a file that cannot be read says so, apart from bad bytes";
}

TEST(PictureDecoderTest, GoingAwayWithFilesWaitingDropsThemAndFinishesTheRest)
{
    support::TempDirectory folder;
    auto png = encodePng(pictureNumber(1));
    ASSERT_TRUE(png);
    writeFile(folder.file("picture.png"), *png);
    std::vector<std::future<DecodedFile>> outcomes;
    {
        // The decoder is destroyed at the end of this scope, right after 200 files were queued for
        // two threads.
        PictureDecoder decoder(2);
        for (int i = 0; i < 200; ++i)
            outcomes.push_back(decoder.decodeFile(folder.file("picture.png"), ImageFormat::Png));
    }
    // Every file was either decoded whole or dropped; none is left half done or waiting for ever.
    int decoded = 0, dropped = 0;
    for (auto& outcome : outcomes) {
        // A zero wait asks without blocking: every future must be settled by the time the
        // destructor has returned.
        ASSERT_EQ(outcome.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        // A dropped file's future throws `std::future_error` from `get`, which is how it is told
        // from a decoded one.
        try {
            DecodedFile file = outcome.get();
            ASSERT_TRUE(file.picture);
            EXPECT_TRUE(file.picture->pixels() == pictureNumber(1).pixels());
            ++decoded;
        } catch (const std::future_error&) {
            ++dropped;
        }
    }
    // How many fall on each side depends on timing, so only the sum is fixed.
    EXPECT_EQ(decoded + dropped, 200);
}

}
