// The frame source on the real packaged videos, driven by the harness's virtual clock.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <platform/Log.h>
#include <platform/Video.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/utils/BarCode.h>
#include <snowtrot/utils/VideoSteamer.h>
#include <stdexcept>
#include <support/Harness.h>

using namespace snowtrot;

namespace {

// The number the file gives the picture it shows at t seconds.
int numberAt(double seconds) { return int(std::floor(12 * seconds + 1e-9)); }

// Runs each test once per asset scale, which picks both the video file and the expected picture
// size. VideoSteamer keeps its state in static members and ignores a second initialize, so the
// tests rely on finding it uninitialized when they begin.
class VideoSteamerTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        // The ratio and the file name come from the same parameter, so the scale always matches
        // the video that is opened.
        AppConstants::scaleAssetsRatio = GetParam();
        VideoSteamer::initialize("videos/render-hd-x" + std::to_string(GetParam()) + ".flv");
    }
    support::Harness harness;
};

}

TEST(VideoSteamerBeforeStart, CaptureBeforeInitializeRaises)
{
    support::Harness harness;
    // Catching by hand lets the message be checked as well as the type. FAIL is reached only if
    // steamFrame returns without throwing.
    try {
        VideoSteamer::steamFrame();
        FAIL() << "no error";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "video steamer not yet initialized");
    }
}

TEST_P(VideoSteamerTest, EveryStepShowsThePictureTheFileShowsAtThatTime)
{
    const int scale = GetParam();
    ASSERT_TRUE(VideoSteamer::fullFrame);
    EXPECT_EQ(VideoSteamer::fullFrame->width(), 568 * scale);
    EXPECT_EQ(VideoSteamer::fullFrame->height(), 330 * scale);
    EXPECT_EQ(VideoSteamer::frameScale(), scale);
    // -1 stands until the first capture: initialize alone reads no picture, and the first
    // steamFrame turns it into 0.
    EXPECT_EQ(VideoSteamer::getFrame(), -1);
    EXPECT_FALSE(VideoSteamer::isPlaying);

    VideoSteamer::steamFrame();
    EXPECT_EQ(VideoSteamer::getFrame(), 0);
    // Paused, time passes and the picture stays.
    harness.advance(0.5);
    VideoSteamer::steamFrame();
    EXPECT_EQ(VideoSteamer::getFrame(), 0);

    VideoSteamer::resume();
    EXPECT_TRUE(VideoSteamer::isPlaying);
    // Taken after the paused half second, which must not count: 0.25 s after resume the expected
    // number is floor(12 * 0.25) = 3, not 9.
    const double start = harness.time();
    for (int frame = 0; frame < 240; ++frame) {
        harness.step();
        VideoSteamer::steamFrame();
        ASSERT_EQ(VideoSteamer::getFrame(), numberAt(harness.time() - start))
            << "after " << frame + 1 << " steps";
    }
    // The same picture twice reads the same number.
    VideoSteamer::steamFrame();
    EXPECT_EQ(VideoSteamer::getFrame(), numberAt(harness.time() - start));
}

TEST_P(VideoSteamerTest, ASeekWhilePausedShowsItsTargetAndLeavesTheStreamPaused)
{
    struct Case {
        double seconds;
        int frame;
    };
    // Each number is floor(12 * seconds): 50.04 s gives 600.48 and so 600. The order jumps
    // forwards and backwards, and 61.1 s gives 733, so a seek is not held to the 61-second clip.
    const Case cases[]
        = { { 20, 240 }, { 50.04, 600 }, { 0.5, 6 }, { 30.5, 366 }, { 61, 732 }, { 61.1, 733 }, { 0, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        VideoSteamer::seek(c.seconds);
        VideoSteamer::steamFrame();
        EXPECT_EQ(VideoSteamer::getFrame(), c.frame);
        EXPECT_FALSE(VideoSteamer::isPlaying);
        // A stream that had started to run would be three pictures further on after this quarter
        // second.
        harness.advance(0.25);
        VideoSteamer::steamFrame();
        EXPECT_EQ(VideoSteamer::getFrame(), c.frame);
    }
    // seekRatio goes by the 61-second clip.
    VideoSteamer::seekRatio(0.5);
    VideoSteamer::steamFrame();
    // 0.5 * 61 = 30.5 s, and 12 * 30.5 = 366.
    EXPECT_EQ(VideoSteamer::getFrame(), 366);
    EXPECT_DOUBLE_EQ(VideoSteamer::position(), 30.5);
    VideoSteamer::seekRatio(1);
    EXPECT_DOUBLE_EQ(VideoSteamer::position(), 61);
}

INSTANTIATE_TEST_SUITE_P(Scales, VideoSteamerTest, ::testing::Values(1, 2),
    [](const auto& test) { return "x" + std::to_string(test.param); });

TEST(VideoSteamerMusic, TheMusicFollowsPlayPauseAndSeekFromWhereTheStreamStands)
{
    support::Harness harness;
    auto& audio = harness.audio();
    AppConstants::scaleAssetsRatio = 1;
    VideoSteamer::initialize("videos/render-hd-x1.flv");
    ASSERT_TRUE(audio.music());
    EXPECT_NEAR(audio.music()->duration(), 63, 0.001);
    EXPECT_EQ(audio.musicCalls(), (std::vector<std::string> { "set 63.000 s" }));
    EXPECT_FALSE(VideoSteamer::isMusicPlaying());
    // Drops the "set" record, so the list compared below starts with the first resume.
    audio.clearRecords();

    VideoSteamer::resume();
    EXPECT_TRUE(VideoSteamer::isMusicPlaying());
    // The music would go on from 2 s, but the seek made during the pause moves it, so the next
    // record is "play 10.000".
    harness.advance(2);
    VideoSteamer::pause();
    EXPECT_FALSE(VideoSteamer::isMusicPlaying());
    VideoSteamer::seek(10); // paused: the music waits
    VideoSteamer::resume();
    VideoSteamer::seek(20);
    VideoSteamer::seekRatio(0.5);
    harness.advance(0.5);
    VideoSteamer::pause();
    // The stream is paused at 31 s here. Selecting the video is expected to go back to 0 and start
    // the music without a resume.
    VideoSteamer::selectVideo(false);
    // Seeks during play show up as a new "play" with no "pause" before it, while the seek made
    // during the pause leaves no record of its own.
    EXPECT_EQ(audio.musicCalls(),
        (std::vector<std::string> {
            "play 0.000", "pause", "play 10.000", "play 20.000", "play 30.500", "pause", "play 0.000" }));
    EXPECT_TRUE(VideoSteamer::isMusicPlaying());
    // Past the end of the track nothing sounds.
    VideoSteamer::seek(64);
    // The track measured above lasts 63 s, so 64 s lies one second beyond it.
    EXPECT_FALSE(VideoSteamer::isMusicPlaying());
}

TEST(VideoSteamerFiles, ASecondInitializeKeepsTheFirstFile)
{
    support::Harness harness;
    std::vector<std::string> lines;
    platform::setLogSink([&](platform::LogLevel, std::string_view line) { lines.emplace_back(line); });
    VideoSteamer::initialize("videos/render-hd-x1.flv");
    VideoSteamer::initialize("videos/render-hd-x2.flv");
    platform::setLogSink({});
    EXPECT_EQ(VideoSteamer::videoName, "videos/render-hd-x1.flv");
    // Exactly one line: the first initialize must not log it, and the second must.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Already initialized VideoSteamer"), 1);
    VideoSteamer::seek(20);
    VideoSteamer::steamFrame();
    // Pictures still come from the first file after the refused call: 12 * 20 = 240.
    EXPECT_EQ(VideoSteamer::getFrame(), 240);
}

TEST(VideoSteamerFiles, AMissingVideoReadsFrameZeroWhateverIsAsked)
{
    support::Harness harness;
    platform::setLogSink([](platform::LogLevel, std::string_view) {});
    VideoSteamer::initialize("videos/no-such-video.flv");
    platform::setLogSink({});
    // Before the first capture a missing file looks like a good one. Afterwards the number stays
    // 0, although a real video would show 360 at 30 s.
    EXPECT_EQ(VideoSteamer::getFrame(), -1);
    VideoSteamer::steamFrame();
    EXPECT_EQ(VideoSteamer::getFrame(), 0);
    VideoSteamer::resume();
    harness.advance(3);
    VideoSteamer::seek(30);
    VideoSteamer::steamFrame();
    EXPECT_EQ(VideoSteamer::getFrame(), 0);
    EXPECT_EQ(VideoSteamer::fullFrame->getPixel32(10, 325), 0u) << "the canvas stays transparent";
    // isPlaying reports the state that was asked for, even when there are no pictures to play. No
    // track was ever set, so the audio side gets no calls at all.
    EXPECT_TRUE(VideoSteamer::isPlaying);
    EXPECT_FALSE(VideoSteamer::isMusicPlaying());
    EXPECT_TRUE(harness.audio().musicCalls().empty());
}
