// The video stream service on FFmpeg: alpha from a stacked matte or from the codec, the clock, and
// files that are missing, cut short or damaged. The packaged dance video serves as the real file.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <platform/Bitmap.h>
#include <platform/Log.h>
#include <platform/Video.h>
#include <platform/desktop/FfmpegVideo.h>
#include <support/TempDirectory.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::Bitmap;
using platform::FfmpegVideo;

std::string fixture(const std::string& name)
{
    return std::string(SNOWTROT_TEST_FIXTURE_DIR) + "/video/" + name;
}
std::string danceVideo() { return std::string(SNOWTROT_TEST_ASSET_DIR) + "/videos/render-hd-x1.flv"; }

std::vector<char> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void writeBytes(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The frame number in a 1x dance picture's strip.
int barCode(const Bitmap& frame)
{
    int number = 0;
    for (int cell = 0; cell < 12; ++cell)
        number = number * 2 + ((frame.getPixel32(10 + 20 * cell, 325) & 0xFF) >= 128 ? 1 : 0);
    return number;
}

class FfmpegVideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setLogSink(
            [this](platform::LogLevel, std::string_view line) { logLines.emplace_back(line); });
    }
    void TearDown() override { platform::setLogSink({}); }

    FfmpegVideo video { FfmpegVideo::Options { .lockstep = true, .lockstepTimeout = 10 } };
    support::TempDirectory temp;
    std::vector<std::string> logLines;
};

}

TEST_F(FfmpegVideoTest, AStackedMatteOfVideoLevelsIsStretchedToFullAlphaAndClamped)
{
    auto stream = video.open(fixture("stacked-levels.flv"));
    ASSERT_EQ(stream->error(), "");
    EXPECT_EQ(stream->metadata("alphaStacked"), "true");
    ASSERT_EQ(stream->width(), 64);
    ASSERT_EQ(stream->height(), 16) << "the matte half is not part of the picture";
    Bitmap canvas(64, 16);
    ASSERT_TRUE(stream->copyPicture(canvas));
    // Matte levels 0, 16, 20, 126, 128, 235, 240, 255 in eight columns: 16 is a hole, 235 opaque.
    const uint32_t alphas[8] = { 0, 0, 5, 128, 130, 255, 255, 255 };
    for (int column = 0; column < 8; ++column) {
        SCOPED_TRACE(column);
        for (int y : { 0, 7, 15 }) {
            const uint32_t pixel = canvas.getPixel32(column * 8 + 3, y);
            EXPECT_EQ(pixel >> 24, alphas[column]);
            EXPECT_EQ(pixel & 0xFFFFFF, 0xFF0000u) << "video-level red comes back full red";
        }
    }
}

TEST_F(FfmpegVideoTest, AStreamThatKeepsItsPlanesGivesTheDecodedOnesAndConvertsOnlyTheRowsAsked)
{
    FfmpegVideo planar { FfmpegVideo::Options {
        .lockstep = true, .lockstepTimeout = 10, .keepPlanes = true, .argbFromRow = 12 } };
    auto stream = planar.open(fixture("stacked-levels.flv"));
    Bitmap canvas(64, 16);
    ASSERT_TRUE(stream->copyPicture(canvas));
    platform::VideoPlanes planes;
    ASSERT_TRUE(stream->shownPlanes(planes));
    EXPECT_EQ(planes.width, 64);
    EXPECT_EQ(planes.height, 16);
    // Video-level red, and the matte's own levels column by column, as decoded.
    const int levels[8] = { 0, 16, 20, 126, 128, 235, 240, 255 };
    for (int column = 0; column < 8; ++column) {
        SCOPED_TRACE(column);
        const int x = column * 8 + 3;
        EXPECT_NEAR(planes.luma[size_t(5) * size_t(planes.lumaStride) + size_t(x)], 82, 2);
        EXPECT_NEAR(planes.red[size_t(2) * size_t(planes.redStride) + size_t(x / 2)], 240, 2);
        EXPECT_NEAR(planes.matte[size_t(5) * size_t(planes.matteStride) + size_t(x)], levels[column], 2);
    }
    // Only the rows from 12 down are in the canvas.
    EXPECT_EQ(canvas.getPixel32(43, 14), 0xFFFF0000u);
    EXPECT_NE(canvas.getPixel32(43, 3), 0xFFFF0000u);

    // A stream that does not keep them has none.
    auto plain = video.open(fixture("stacked-levels.flv"));
    ASSERT_TRUE(plain->copyPicture(canvas));
    EXPECT_FALSE(plain->shownPlanes(planes));
}

TEST_F(FfmpegVideoTest, ACodecThatCarriesAlphaKeepsItsOwn)
{
    auto stream = video.open(fixture("codec-alpha.mov"));
    ASSERT_EQ(stream->error(), "");
    Bitmap canvas(32, 16);
    ASSERT_TRUE(stream->copyPicture(canvas));
    EXPECT_EQ(canvas.getPixel32(3, 3), 0x80FF0000u);
    EXPECT_EQ(canvas.getPixel32(20, 3) >> 24, 0u);
    // The second picture swaps the halves.
    stream->play();
    video.advance(1.0 / 12);
    ASSERT_TRUE(stream->copyPicture(canvas));
    EXPECT_EQ(canvas.getPixel32(3, 3) >> 24, 0u);
    EXPECT_EQ(canvas.getPixel32(20, 3), 0x80FF0000u);
}

TEST_F(FfmpegVideoTest, TheClockMovesOnlyByTheFrameTimeWhilePlayingAndACanvasOfAnotherSizeGetsItScaled)
{
    auto stream = video.open(danceVideo());
    Bitmap canvas(568, 330);
    Bitmap doubled(1136, 660);
    platform::VideoPictureInfo info;
    ASSERT_TRUE(stream->copyPicture(canvas, &info));
    EXPECT_EQ(barCode(canvas), 0);
    // Paused: no time passes for the stream.
    video.advance(2);
    EXPECT_DOUBLE_EQ(stream->position(), 0);
    stream->play();
    video.advance(2.5);
    EXPECT_DOUBLE_EQ(stream->position(), 2.5);
    const int64_t serial = info.serial;
    ASSERT_TRUE(stream->copyPicture(canvas, &info));
    EXPECT_EQ(barCode(canvas), 30);
    EXPECT_GT(info.serial, serial);
    // Asked not to copy the picture the caller holds already, the stream leaves the canvas alone.
    Bitmap marked(568, 330, 0x12345678);
    platform::VideoPictureInfo again;
    ASSERT_TRUE(stream->copyPicture(marked, &again, info.serial));
    EXPECT_EQ(again.serial, info.serial);
    EXPECT_EQ(marked.getPixel32(10, 325), 0x12345678u);
    // The same picture, scaled to fit a canvas twice the size: the cells are read at twice the places.
    ASSERT_TRUE(stream->copyPicture(doubled));
    int number = 0;
    for (int cell = 0; cell < 12; ++cell)
        number = number * 2 + ((doubled.getPixel32(20 + 40 * cell, 650) & 0xFF) >= 128 ? 1 : 0);
    EXPECT_EQ(number, 30);
    stream->pause();
    video.advance(1);
    EXPECT_DOUBLE_EQ(stream->position(), 2.5);
}

// A take hands the canvas the picture itself: it must be the very picture a copy gives, picture
// after picture and after seeks, though the canvases' old pixels go round the decoder's pool. The
// picture taken is then the canvas's alone.
TEST_F(FfmpegVideoTest, ATakenPictureIsTheCopiedOneAndIsHandedOverOnce)
{
    auto taking = video.open(danceVideo());
    auto copying = video.open(danceVideo());
    Bitmap taken(568, 330);
    Bitmap copied(568, 330);
    taking->play();
    copying->play();
    for (int step = 0; step < 14; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        if (step == 8) {
            taking->seek(30);
            copying->seek(30);
        } else if (step == 11) {
            taking->seek(3);
            copying->seek(3);
        } else {
            video.advance(1.0 / 12);
        }
        platform::VideoPictureInfo info;
        ASSERT_TRUE(taking->takePicture(taken, &info));
        ASSERT_TRUE(copying->copyPicture(copied));
        EXPECT_EQ(barCode(taken), barCode(copied));
        EXPECT_TRUE(taken.pixels() == copied.pixels());
        // Asked again for the picture it holds, the canvas keeps it; another canvas gets nothing.
        EXPECT_TRUE(taking->takePicture(taken, nullptr, info.serial));
        Bitmap other(568, 330, 0x12345678);
        EXPECT_FALSE(taking->copyPicture(other));
        EXPECT_FALSE(taking->takePicture(other));
        EXPECT_EQ(other.getPixel32(10, 325), 0x12345678u);
        EXPECT_TRUE(taken.pixels() == copied.pixels());
    }
}

TEST_F(FfmpegVideoTest, OnADeviceACopyNeverWaitsAndTheDecoderCatchesUp)
{
    FfmpegVideo device;
    auto stream = device.open(danceVideo());
    Bitmap canvas(568, 330);
    auto waitForNumber = [&](int wanted) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            if (stream->copyPicture(canvas) && barCode(canvas) == wanted) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    EXPECT_TRUE(waitForNumber(0));
    stream->seek(40);
    EXPECT_TRUE(waitForNumber(480));
    stream->play();
    device.advance(1);
    EXPECT_TRUE(waitForNumber(492));
}

TEST_F(FfmpegVideoTest, FilesThatHoldNoPictureShowNothingAndNeverHang)
{
    const std::vector<char> dance = readBytes(danceVideo());
    ASSERT_GT(dance.size(), 100000u);
    std::vector<char> noise(4000);
    uint32_t state = 7;
    for (char& byte : noise) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    std::vector<char> flvThenNoise(dance.begin(), dance.begin() + 13);
    flvThenNoise.insert(flvThenNoise.end(), noise.begin(), noise.end());
    writeBytes(temp.file("empty.flv"), {});
    writeBytes(temp.file("noise.flv"), noise);
    writeBytes(temp.file("header-then-noise.flv"), flvThenNoise);
    writeBytes(temp.file("header-only.flv"), std::vector<char>(dance.begin(), dance.begin() + 13));
    writeBytes(temp.file("cut-before-a-picture.flv"), std::vector<char>(dance.begin(), dance.begin() + 3000));

    for (const char* name : { "missing.flv", "empty.flv", "noise.flv", "header-then-noise.flv",
             "header-only.flv", "cut-before-a-picture.flv" }) {
        SCOPED_TRACE(name);
        auto stream = video.open(temp.file(name));
        Bitmap canvas(568, 330, 0x12345678);
        EXPECT_FALSE(stream->copyPicture(canvas));
        EXPECT_EQ(canvas.getPixel32(100, 100), 0x12345678u) << "the canvas is left alone";
        stream->play();
        video.advance(1);
        stream->seek(30);
        EXPECT_FALSE(stream->copyPicture(canvas));
        EXPECT_EQ(stream->audioTrack(), nullptr);
    }
    EXPECT_FALSE(logLines.empty()) << "an unreadable file says why in the log";
}

TEST_F(FfmpegVideoTest, ACutOrDamagedFileShowsEveryWholePictureAndHoldsTheLast)
{
    const std::vector<char> dance = readBytes(danceVideo());
    writeBytes(
        temp.file("half.flv"), std::vector<char>(dance.begin(), dance.begin() + long(dance.size() / 2)));
    std::vector<char> damaged = dance;
    // Garbage over a stretch around the middle of the file (about 30 s in).
    uint32_t state = 11;
    for (size_t i = dance.size() / 2; i < dance.size() / 2 + 40000; ++i) {
        state = state * 1664525u + 1013904223u;
        damaged[i] = char(state >> 24);
    }
    writeBytes(temp.file("damaged.flv"), damaged);
    Bitmap canvas(568, 330);

    {
        auto half = video.open(temp.file("half.flv"));
        half->seek(5);
        ASSERT_TRUE(half->copyPicture(canvas));
        EXPECT_EQ(barCode(canvas), 60);
        half->seek(60);
        ASSERT_TRUE(half->copyPicture(canvas));
        const int last = barCode(canvas);
        EXPECT_GT(last, 200);
        EXPECT_LT(last, 600);
        half->play();
        video.advance(0.5);
        ASSERT_TRUE(half->copyPicture(canvas));
        EXPECT_EQ(barCode(canvas), last);
    }
    {
        auto stream = video.open(temp.file("damaged.flv"));
        stream->seek(25);
        stream->play();
        // Through the damage a twelfth of a second at a time: pictures keep coming or hold.
        int shown = 0;
        for (int step = 0; step < 12 * 15; ++step) {
            video.advance(1.0 / 12);
            if (stream->copyPicture(canvas)) ++shown;
        }
        EXPECT_EQ(shown, 12 * 15);
        // Past the damage the file plays true again.
        stream->seek(50);
        ASSERT_TRUE(stream->copyPicture(canvas));
        EXPECT_EQ(barCode(canvas), 600);
    }
}
