// The one decode of pictures from outside: a PNG is reduced as its rows come, a JPEG by its
// decoder's own scaling, so that the peak memory stays near the reduced picture's even for files
// made to claim a huge picture in few bytes. Peaks are measured in a child process.
#include <filesystem>
#include <gtest/gtest.h>
#include <platform/Codecs.h>
#include <platform/Files.h>
#include <platform/desktop/DesktopPhotoChooser.h>
#include <support/OutsidePictures.h>
#include <support/TempDirectory.h>

using namespace platform;

TEST(BoundedDecode, APngIsReducedByAWholeFactorEachPixelTheAlphaWeightedMeanOfItsSquare)
{
    // 5 x 3: the factor 3 leaves a 2 x 1 picture; the right square is 2 pixels wide.
    Bitmap source(5, 3, 0xFF000000);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x)
            source.setPixel32(x, y, (x + y) % 2 ? 0xFFFF0000 : 0x00000000); // red among clear
        source.setPixel32(3, y, 0xFF0000FF);
        source.setPixel32(4, y, 0xFF0000FF);
    }
    auto png = encodePng(source);
    ASSERT_TRUE(png);
    struct Case {
        int fitSide;
        int width, height;
    };
    for (const Case& c : { Case { 0, 5, 3 }, Case { 5, 5, 3 }, Case { 2, 2, 1 } }) {
        SCOPED_TRACE(c.fitSide);
        auto reduced = decodePng(*png, PngChecks::Full, c.fitSide);
        ASSERT_TRUE(reduced) << reduced.error();
        ASSERT_EQ(reduced->width(), c.width);
        ASSERT_EQ(reduced->height(), c.height);
    }
    auto reduced = decodeImage(*png, 2);
    ASSERT_TRUE(reduced);
    // Four red pixels of nine: red, not darkened by the clear ones, at 4/9 opacity.
    EXPECT_EQ(reduced->getPixel32(0, 0), 0x71FF0000u);
    EXPECT_EQ(reduced->getPixel32(1, 0), 0xFF0000FFu);
}

TEST(BoundedDecode, PicturesMadeToClaimAHugeSizeCostLittleMemoryOnEveryPath)
{
    support::TempDirectory folder;
    struct Input {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Input inputs[] = { { "bloated.jpg", support::bloatedJpeg() }, { "flat.png", support::flatPng() } };
    for (const auto& input : inputs) {
        ASSERT_FALSE(input.bytes.empty());
        ASSERT_TRUE(files::writeAtomically(folder.file(input.name), input.bytes).ok());
    }
    EXPECT_EQ(inputs[0].bytes.size(), 25'600u);
    EXPECT_LT(inputs[1].bytes.size(), 300'000u);

    // A whole 7071 x 7071 picture is 200 MB; the reduced one at most 2048 a side, 16 MB.
    constexpr double MOST_MEGABYTES = 40;
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        const auto& bytes = input.bytes;
        auto photo = support::peakRiseInChild([&bytes] { (void)decodeImage(bytes, 2048); });
        ASSERT_TRUE(photo);
        EXPECT_LT(*photo, MOST_MEGABYTES) << "the photo's decode (camera roll, dropped, downloaded)";
        const std::string path = folder.file(input.name);
        auto thumbnail = support::peakRiseInChild([&path] { (void)DesktopPhotoChooser::thumbnailOf(path); });
        ASSERT_TRUE(thumbnail);
        EXPECT_LT(*thumbnail, MOST_MEGABYTES) << "the chooser's thumbnail";
    }
    // The flat PNG is a real picture: it comes back reduced, its colour kept.
    auto flat = decodeImage(inputs[1].bytes, 2048);
    ASSERT_TRUE(flat) << flat.error();
    EXPECT_EQ(flat->width(), 1768);
    EXPECT_EQ(flat->height(), 1768);
    EXPECT_EQ(flat->getPixel32(1767, 1767), 0xFF3366AAu);
}
