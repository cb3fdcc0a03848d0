/*
 * Checks that the decoded video, the heads placed over it and the music stay in step, from
 * ordinary frames to the end of the clip and with unusable video files. Most tests call showFrame
 * to hold one known frame, then compare screenshots with the decoded picture or head positions
 * with the placement table in the render asset. Two frame numbers matter:
 * VideoSteamer::currentFrame is the stream's frame, while the player's lastIndex is the frame it
 * last acted on. The later fixture builds its own install folder around a replaced video and must
 * do so before the app is launched.
 */
#include "VideoPlayerFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <scene/Button.h>
#include <scene/Image.h>
#include <snowtrot/modals/ModalManager.h>
#include <snowtrot/utils/VideoEndCard.h>
#include <support/PixelProbe.h>
#include <support/TempDirectory.h>

using namespace snowtrot;
using e2e::HEAD_COLORS;
using e2e::VideoPlayerTest;

namespace {

class VideoDanceTest : public VideoPlayerTest {
protected:
    /// Pauses and seeks to the middle of a frame's twelfth of a second, then lets the stream show it.
    void showFrame(int frame)
    {
        // togglePause flips the state, so it is called only while playing; on a paused player it
        // would start the dance.
        if (VideoSteamer::isPlaying) player().togglePause();
        // Half a frame is added to stay clear of the boundaries. Frame 100 covers about 8.333 to
        // 8.417 s and the seek goes to 100.5 / 12 = 8.375 s, so a small rounding error cannot land
        // on a neighbour.
        VideoSteamer::seek((frame + 0.5) / ScreenVideoPlayer::FRAME_RATE);
        // Waits on lastIndex, so on return the player has already handled the frame and placed its
        // heads. A failed assertion leaves only this helper; the calling test carries on.
        ASSERT_TRUE(harness->stepUntil([&] { return player().lastIndex() == frame; }, 2))
            << "the stream never showed frame " << frame << "; it shows " << VideoSteamer::currentFrame;
    }

    // Each entry of the returned list is an array holding a part index, then x and y in picture
    // coordinates.
    const nlohmann::json& placementsOf(int frame)
    {
        return (*Root::assets().getObject("render"))["frames"][frame];
    }

    /// Writes a screenshot when SNOWTROT_PLAYER_SHOTS names a folder, for a person to look at.
    void keepShot(const std::string& name)
    {
        if (const char* folder = std::getenv("SNOWTROT_PLAYER_SHOTS")) {
            std::filesystem::create_directories(folder);
            harness->saveScreenshot(std::string(folder) + "/" + name + ".png");
        }
    }

    // Runs the same probes at a given screen size. The screenshot is in device pixels and the
    // table in picture units, so the points have to go through pictureToDesign and at before a
    // colour can be read.
    void checkHeadsInHoles(int screenWidth, int screenHeight)
    {
        support::HarnessConfig config;
        config.screenWidth = screenWidth;
        config.screenHeight = screenHeight;
        launchCast(config);
        openPlayer();
        for (int frame : { 0, 240, 600 }) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            showFrame(frame);
            const auto shot = harness->screenshot();
            keepShot("frame-" + std::to_string(frame) + "-" + std::to_string(screenWidth));
            const auto& placements = placementsOf(frame);
            // Without this minimum, an empty placement list would skip the loop and the test would
            // pass without checking a head.
            ASSERT_GE(placements.size(), 4u);
            for (const auto& placement : placements) {
                // The index counts from zero and also picks the expected colour; the trace adds
                // one, so part 0 is reported as elf 1. Of the two coordinates only x is shifted by
                // the player's offset.
                const int part = placement[0].get<int>();
                SCOPED_TRACE("elf " + std::to_string(part + 1));
                // The head's pivot, where the table puts it, lies inside the elf's face hole.
                const auto point = pictureToDesign(
                    placement[1].get<double>() + ScreenVideoPlayer::offset.x, placement[2].get<double>());
                // A head that is missing, misplaced or covered by the elf's body would show
                // another colour here. The margin of 12 allows for scaling and blending.
                EXPECT_TRUE(support::colorNear(at(shot, point), HEAD_COLORS[size_t(part)], 12));
            }
        }
        player().showNav();
        harness->advance(0.4);
        keepShot("controls-" + std::to_string(screenWidth));
    }
};

}

TEST_F(VideoDanceTest, HeadsShowInTheirFaceHolesOnASmallScreen) { checkHeadsInHoles(480, 320); }

TEST_F(VideoDanceTest, HeadsShowInTheirFaceHolesOnATwoTimesScreen) { checkHeadsInHoles(1136, 640); }

// The picture on screen is the decoded one, pixel for pixel over the black background, whatever
// road it took to the GPU: from one picture to the next, and after seeks either way.
TEST_F(VideoDanceTest, TheScreenShowsEachDecodedPictureWholeAfterPicturesAndSeeks)
{
    launchCast();
    auto& screen = openPlayer();
    // The bar, the heads and the logo lie over the picture, so all are hidden; otherwise their
    // pixels would count as differences.
    screen.hideNav(false);
    screen.actorSprite().setVisible(false);
    screen.getChildByName("Quibbo-small")->setVisible(false);
    const auto& video = screen.videoRect();
    // Neighbouring frames come first, then a long jump forward to 600 and one back to 50.
    for (int frame : { 100, 101, 102, 600, 50 }) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        showFrame(frame);
        const auto shot = harness->screenshot();
        // showFrame leaves playback paused, so this decoded picture is still the one in the
        // screenshot.
        const auto& picture = *VideoSteamer::fullFrame;
        const auto topLeft = harness->toDevice({ video.x, video.y });
        const auto bottomRight = harness->toDevice({ video.right(), video.bottom() });
        // The edges are rounded first and the size is taken from their difference, so the compared
        // area begins and ends on whole device pixels.
        const int left = int(std::lround(topLeft.x)), top = int(std::lround(topLeft.y));
        const int width = int(std::lround(bottomRight.x)) - left,
                  height = int(std::lround(bottomRight.y)) - top;
        // At 2x every picture pixel is one device pixel.
        ASSERT_EQ(width, picture.width());
        // Cross-multiplied to keep the ratio in integers: the screen shows 320 of every 330
        // picture rows, so 640 rows on screen go with a picture 660 rows tall. The loop below
        // compares only the rows that are shown.
        ASSERT_EQ(height * 330, picture.height() * 320);
        int unlike = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t pixel = picture.getPixel32(x, y), alpha = pixel >> 24;
                // Blends one straight-alpha channel over black and puts it back in its place.
                // Adding 127 rounds to the nearest value: a channel of 200 at alpha 128 gives
                // (25600 + 127) / 255 = 100.
                auto over
                    = [&](int shift) { return (((pixel >> shift) & 0xFF) * alpha + 127) / 255 << shift; };
                const uint32_t expected = 0xFF000000 | over(16) | over(8) | over(0);
                // Mismatches are counted, so a wrong picture gives one failure with a total and
                // not one for each pixel.
                unlike += !support::colorNear(shot.getPixel32(left + x, top + y), expected, 2);
            }
        }
        EXPECT_EQ(unlike, 0);
    }
}

TEST_F(VideoDanceTest, FrameSevenThirtyTwoPlaysOnAndSevenThirtyThreeEndsTheClip)
{
    launchCast();
    auto& screen = openPlayer();
    showFrame(731);
    // showFrame left the player paused on 731, so this toggle starts it and the clip runs into its
    // last frames by itself.
    screen.togglePause();
    ASSERT_TRUE(harness->stepUntil([&] { return VideoSteamer::currentFrame == 732; }, 1));
    EXPECT_TRUE(VideoSteamer::isPlaying);
    EXPECT_FALSE(screen.endCard().isOpen());
    // The progress stands at the end.
    EXPECT_DOUBLE_EQ(screen.scrollBall().x(), screen.scrollMax());

    // The wait is on lastIndex because the end handling rewinds the stream: position is already 0
    // while lastIndex still reads 733.
    ASSERT_TRUE(harness->stepUntil([&] { return screen.lastIndex() == 733; }, 1));
    EXPECT_FALSE(VideoSteamer::isPlaying);
    EXPECT_TRUE(screen.playPauseButton().upState() == Root::assets().getTexture("player-play-btn"));
    EXPECT_DOUBLE_EQ(VideoSteamer::position(), 0);
    EXPECT_TRUE(screen.endCard().isOpen());
    // Gives the stream time to deliver the rewound picture before currentFrame is read.
    harness->advance(0.2);
    EXPECT_EQ(VideoSteamer::currentFrame, 0);
    // Rewound to frame 0 under the card, the dance does not end a second time.
    EXPECT_EQ(root()->getModalManager()->currentModalIndex, ModalManager::MODAL_MAKE_MORE_CAROUSEL);
}

TEST_F(VideoDanceTest, TheSameFrameTwiceChangesNothing)
{
    launchCast();
    auto& screen = openPlayer();
    showFrame(100);
    auto& part = *screen.parts()[2];
    // The part must be visible in this frame, or finding it hidden later would prove nothing.
    ASSERT_TRUE(part.visible());
    // Moved by hand: only a new frame would place it again.
    part.setVisible(false);
    part.setX(-500);
    harness->stepFrames(5);
    EXPECT_EQ(VideoSteamer::currentFrame, 100);
    EXPECT_FALSE(part.visible());
    EXPECT_DOUBLE_EQ(part.x(), -500);
    // A new frame has to undo both changes made by hand, which shows that placing sets visibility
    // as well as position.
    showFrame(101);
    EXPECT_TRUE(part.visible());
    EXPECT_NE(part.x(), -500);
}

TEST_F(VideoDanceTest, ALaterEntryStartsAtZeroAndDoesNotEndAtOnceOnTheLastPicture)
{
    launchCast();
    auto& screen = openPlayer();
    // Frame 740 lies beyond 733, where the clip ends, so the end handling runs and the stream is
    // left with a picture from past the end.
    showFrame(740);
    // Past the clip: the card opened; closed by hand, the player is left by the back key.
    screen.closeEndCard();
    harness->pressBack();
    EXPECT_EQ(activeName(), "CastingScreen");
    openPlayer();
    harness->advance(0.5);
    EXPECT_TRUE(VideoSteamer::isPlaying);
    EXPECT_FALSE(screen.endCard().isOpen());
    // Half a second of play is about six frames. A value under 12 means the dance began again at
    // zero, not from the old picture near 740.
    EXPECT_LT(VideoSteamer::currentFrame, 12);
}

TEST_F(VideoDanceTest, TheMusicFollowsPlayPauseAndLeavingThePlayer)
{
    launchCast();
    auto& screen = openPlayer();
    // The music may start later than the player opens, so the test waits up to five seconds. The
    // pause and resume that follow must take effect at once, with no step in between.
    ASSERT_TRUE(harness->stepUntil([] { return VideoSteamer::isMusicPlaying(); }, 5));
    screen.togglePause();
    EXPECT_FALSE(VideoSteamer::isMusicPlaying());
    screen.togglePause();
    EXPECT_TRUE(VideoSteamer::isMusicPlaying());
    harness->pressBack();
    EXPECT_FALSE(VideoSteamer::isMusicPlaying());
}

namespace {

/// The packaged assets with the dance video replaced: every other file is linked from the build.
class BrokenVideoTest : public VideoDanceTest {
protected:
    // Builds an install folder in the temporary directory and launches from it. writeVideo
    // receives the path where the video belongs and may leave it empty; it runs before launchCast,
    // so the file is settled when the app starts.
    void launchWithVideo(const std::function<void(const std::filesystem::path&)>& writeVideo)
    {
        namespace fs = std::filesystem;
        const fs::path built = SNOWTROT_TEST_ASSET_DIR;
        // The videos folder is left out of the links and made as a real directory. Through a link,
        // writeVideo would overwrite the video in the build's own assets.
        for (const auto& entry : fs::directory_iterator(built)) {
            if (entry.path().filename() != "videos")
                fs::create_directory_symlink(entry.path(), install.path() / entry.path().filename());
        }
        fs::create_directories(install.path() / "videos");
        writeVideo(install.path() / "videos" / "render-hd-x2.flv");
        support::HarnessConfig config;
        config.installDirectory = install.path().string();
        launchCast(config);
    }

    // Shared by the three broken-video tests: the player must open, place its heads, answer
    // touches and close again without any picture arriving.
    void checkStillWorks()
    {
        auto& screen = openPlayer();
        harness->advance(2);
        // No picture: every capture reads frame 0, whose heads are placed all the same.
        EXPECT_EQ(VideoSteamer::currentFrame, 0);
        EXPECT_EQ(screen.lastIndex(), 0);
        EXPECT_FALSE(screen.endCard().isOpen());
        // The heads come from the table and not from the video, so they must stand at their frame
        // 0 places even here.
        for (const auto& placement : placementsOf(0)) {
            const auto& part = *screen.parts()[size_t(placement[0].get<int>())];
            EXPECT_TRUE(part.visible());
            EXPECT_NEAR(part.y(), placement[2].get<double>(), 1e-9);
        }
        // The controls answer.
        harness->advance(4);
        // Two seconds and then four have passed, so the bar's five-second limit is over although
        // the stream never moved.
        EXPECT_FALSE(screen.navOpen());
        harness->tap(pictureToDesign(284, 120));
        EXPECT_TRUE(screen.navOpen());
        harness->advance(0.4);
        harness->tap(centreOf(screen.playPauseButton()));
        EXPECT_FALSE(VideoSteamer::isPlaying);
        harness->pressBack();
        EXPECT_EQ(activeName(), "CastingScreen");
    }

    // A member, so the folder outlives launchWithVideo and is there for the whole test.
    support::TempDirectory install { "snowtrot-install" };
};

}

TEST_F(BrokenVideoTest, AMissingVideoLeavesAWorkingPlayerOnFrameZero)
{
    // The callback writes nothing, so the videos folder exists but is empty.
    launchWithVideo([](const std::filesystem::path&) {});
    checkStillWorks();
}

TEST_F(BrokenVideoTest, ATruncatedVideoLeavesAWorkingPlayerOnFrameZero)
{
    launchWithVideo([](const std::filesystem::path& path) {
        std::ifstream in(std::string(SNOWTROT_TEST_ASSET_DIR) + "/videos/render-hd-x2.flv", std::ios::binary);
        std::vector<char> head(4096);
        in.read(head.data(), std::streamsize(head.size()));
        // gcount writes only the bytes really read, should the source be shorter than 4096. The
        // temporary stream closes at the end of this statement, so the file is complete before the
        // launch.
        std::ofstream(path, std::ios::binary).write(head.data(), in.gcount());
    });
    checkStillWorks();
}

TEST_F(BrokenVideoTest, ACorruptVideoLeavesAWorkingPlayerOnFrameZero)
{
    launchWithVideo([](const std::filesystem::path& path) {
        std::ofstream out(path, std::ios::binary);
        // The bytes follow a fixed formula, so each run gets the same file. The largest product,
        // 99999 × 7919, is about 792 million and fits in an int.
        for (int i = 0; i < 100000; ++i)
            out.put(char((i * 7919) & 0xFF));
    });
    checkStillWorks();
}
