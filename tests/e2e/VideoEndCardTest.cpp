/*
 * These tests drive the video player's end card, and the thumbnail it shows, through a running
 * app. The thumbnail tests work out the colour a pixel should have by blending the decoded overlay
 * sheet over a known head colour, then compare it with what ThumbnailGenerator::cast drew. The
 * card tests open the card, move the harness clock past its fade, tap its buttons and read back
 * the active screen, last analytics event, sounds played and video state. Every test begins with
 * launchCast, which seeds five plain heads of distinct colours that the expected values rest on.
 */
#include "VideoPlayerFixture.h"

#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <platform/Codecs.h>
#include <platform/Files.h>
#include <scene/Image.h>
#include <snowtrot/modals/ModalManager.h>
#include <snowtrot/utils/ThumbnailGenerator.h>
#include <snowtrot/utils/VideoEndCard.h>
#include <support/PixelProbe.h>

using namespace snowtrot;
using e2e::HEAD_COLORS;
using e2e::VideoPlayerTest;

namespace {

/// Straight-alpha `top` over an opaque `bottom`.
uint32_t over(uint32_t top, uint32_t bottom)
{
    // The result is always opaque, so it can serve as the bottom of the next blend. Adding 127
    // before dividing by 255 rounds to the nearest value: 10 at alpha 64 over 0 gives (640 + 0 +
    // 127) / 255 = 3, where plain division would give 2.
    const int alpha = int(top >> 24);
    uint32_t result = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const int t = int((top >> shift) & 0xFF), b = int((bottom >> shift) & 0xFF);
        result |= uint32_t((t * alpha + b * (255 - alpha) + 127) / 255) << shift;
    }
    return result;
}

class VideoEndCardTest : public VideoPlayerTest {
protected:
    // Needs a launched harness, since the sheet is read from its install directory. The checks are
    // EXPECT because gtest's ASSERT cannot be used in a function that returns a value. A sheet
    // that does not decode fails the test and comes back as an empty bitmap.
    platform::Bitmap overlaySheet()
    {
        auto bytes
            = platform::files::readAll(harness->installDirectory() + "/" + ThumbnailGenerator::OVERLAY_SHEET);
        EXPECT_TRUE(bytes.ok());
        auto sheet = platform::decodePng(*bytes);
        EXPECT_TRUE(sheet.ok());
        return sheet.ok() ? std::move(sheet.value()) : platform::Bitmap();
    }

    /// What the thumbnail shows at a point where a head of this colour lies under the overlay.
    uint32_t expectedOver(const platform::Bitmap& sheet, int heads, platform::Point at, uint32_t head)
    {
        uint32_t color = head;
        // Regions are blended in list order, each over the result so far, so the order matters.
        // The point is in thumbnail pixels, and adding the region's origin finds the matching
        // sheet pixel.
        for (const auto& region : ThumbnailGenerator::overlayRegions(heads)) {
            const uint32_t layer = sheet.getPixel32(int(region.x + at.x), int(region.y + at.y));
            // Alpha below 64 leaves at least three quarters of what lies beneath in each layer's
            // blend, so the head's colour still decides the result. A point under a denser part of
            // the overlay would say little about the head.
            EXPECT_LT(int(layer >> 24), 64) << "the overlay hides the point (" << at.x << ", " << at.y << ")";
            color = over(layer, color);
        }
        return color;
    }

    // Opening the card also opens the make-more carousel, so the tests that go on to tap the card
    // call this first.
    void closeCarousel()
    {
        root()->getModalManager()->closeModal(0);
        harness->step();
    }

    // Does nothing unless SNOWTROT_PLAYER_SHOTS names a folder, which is created when needed.
    void keepShot(const std::string& name)
    {
        if (const char* folder = std::getenv("SNOWTROT_PLAYER_SHOTS")) {
            std::filesystem::create_directories(folder);
            harness->saveScreenshot(std::string(folder) + "/" + name + ".png");
        }
    }
};

}

TEST_F(VideoEndCardTest, FiveHeadsArePlacedByTheirPointsUnderTheOverlay)
{
    launchCast();
    const auto sheet = overlaySheet();
    auto thumbnail = ThumbnailGenerator::cast({ 0, 1, 2, 3, 4 });
    // The probe points below are pixels of a 460 x 345 canvas, so another size ends the test here.
    ASSERT_EQ(thumbnail->width(), 460);
    ASSERT_EQ(thumbnail->height(), 345);
    struct Probe {
        int head;
        platform::Point at;
    };
    const Probe probes[] = { { 0, { 229, 255 } }, { 1, { 145, 152 } }, { 2, { 313, 151 } },
        { 3, { 69, 258 } }, { 4, { 393, 257 } } };
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.head);
        EXPECT_TRUE(support::colorNear(thumbnail->getPixel32(int(probe.at.x), int(probe.at.y)),
            expectedOver(sheet, 5, probe.at, HEAD_COLORS[size_t(probe.head)]), 6));
    }
    // Where the overlay is opaque, it is all that shows.
    const uint32_t corner = sheet.getPixel32(2, 2);
    // Checked first because the equality below holds only at full alpha, where blending returns
    // the top colour unchanged.
    ASSERT_EQ(corner >> 24, 0xFFu);
    EXPECT_EQ(thumbnail->getPixel32(2, 2), corner);
    if (const char* folder = std::getenv("SNOWTROT_PLAYER_SHOTS")) {
        std::filesystem::create_directories(folder);
        auto png = platform::encodePng(*thumbnail);
        ASSERT_TRUE(png.ok());
        ASSERT_TRUE(platform::files::writeAtomically(std::string(folder) + "/thumbnail-5.png", *png).ok());
    }
}

TEST_F(VideoEndCardTest, AThumbnailComposedAheadIsTakenOnlyWhileItsHeadsAreStillTheCastOnes)
{
    launchCast();
    const auto sheet = overlaySheet();
    const std::vector<int> casting { 0, 1, 2, 3, 4 };
    const platform::Point first { 229, 255 }, second { 145, 152 };
    // Always blends with the five-head overlay regions, so it suits only thumbnails of five heads.
    auto shows = [&](const platform::Bitmap& thumbnail, platform::Point at, uint32_t head) {
        return support::colorNear(
            thumbnail.getPixel32(int(at.x), int(at.y)), expectedOver(sheet, 5, at, head), 6);
    };

    // Composed on the worker and taken as it is: every head at its point.
    ThumbnailGenerator::prepare(casting);
    auto thumbnail = ThumbnailGenerator::cast(casting);
    EXPECT_TRUE(shows(*thumbnail, first, HEAD_COLORS[0]));
    EXPECT_TRUE(shows(*thumbnail, second, HEAD_COLORS[1]));

    // The first head saved again after the work began: the thumbnail shows the new one.
    ThumbnailGenerator::prepare(casting);
    // Slot 0 takes slot 4's colour, so a thumbnail still made from the old head would fail at the
    // first point. The second point shows that the other heads keep their places and colours.
    ASSERT_TRUE(MastersHandler::setUserMaster(0, platform::Bitmap(400, 600, HEAD_COLORS[4]), true).ok());
    thumbnail = ThumbnailGenerator::cast(casting);
    EXPECT_TRUE(shows(*thumbnail, first, HEAD_COLORS[4]));
    EXPECT_TRUE(shows(*thumbnail, second, HEAD_COLORS[1]));
}

TEST_F(VideoEndCardTest, OneHeadIsTurnedAboutItsCornerAtTheOneHeadCoordinates)
{
    launchCast();
    // Left of the anchor column one colour, right of it another.
    platform::Bitmap twoTone(400, 600, HEAD_COLORS[1]);
    // 203 + 197 = 400, so the second colour runs from column 203 to the right edge over the full
    // height.
    twoTone.fillRect({ 203, 0, 197, 600 }, HEAD_COLORS[4]);
    ASSERT_TRUE(MastersHandler::setUserMaster(6, std::move(twoTone), true).ok());
    const auto sheet = overlaySheet();

    // The same canvas as every make's, drawn over: a five-head picture first.
    auto five = ThumbnailGenerator::cast({ 0, 1, 2, 3, 4 });
    auto one = ThumbnailGenerator::cast({ 6 });
    // This compares the pointers, not the pixels: a later cast draws over the bitmap an earlier
    // one returned, so results must be checked before the next call.
    EXPECT_EQ(one, five);

    const double scale = 0.334 * 1.04, turn = -0.868 * std::numbers::pi / 180;
    // The corner is found with the plain 0.334, while the head is drawn 1.04 times larger and
    // turned about that corner. Head point (203, 468) therefore lands near (235.2, 223.2) and not
    // on (230, 218).
    const platform::Point corner { 230 - 203 * 0.334, 218 - 468 * 0.334 };
    EXPECT_NEAR(corner.x, 162.198, 1e-9);
    EXPECT_NEAR(corner.y, 61.688, 1e-9);
    // Scales, then turns, then moves to the corner. Head point (170, 430) scales to about (59.05,
    // 149.36) and lands near (223.5, 210.1), so pixel (223, 210) is read.
    auto headToCanvas = [&](double u, double v) {
        const double x = u * scale, y = v * scale;
        return platform::Point { corner.x + x * std::cos(turn) - y * std::sin(turn),
            corner.y + x * std::sin(turn) + y * std::cos(turn) };
    };
    struct Probe {
        double u, v;
        uint32_t color;
    };
    // Columns 170 and 236 lie 33 to either side of the colour change at 203, and two rows are
    // tried, so a wrong shift or turn can bring up the other colour.
    const Probe probes[] = { { 170, 430, HEAD_COLORS[1] }, { 236, 430, HEAD_COLORS[4] },
        { 170, 500, HEAD_COLORS[1] }, { 236, 500, HEAD_COLORS[4] } };
    for (const auto& probe : probes) {
        SCOPED_TRACE(std::to_string(probe.u) + ", " + std::to_string(probe.v));
        const auto at = headToCanvas(probe.u, probe.v);
        const platform::Point pixel { std::floor(at.x), std::floor(at.y) };
        EXPECT_TRUE(support::colorNear(
            one->getPixel32(int(pixel.x), int(pixel.y)), expectedOver(sheet, 1, pixel, probe.color), 8));
    }
}

TEST_F(VideoEndCardTest, TheCardFadesInWithTheThumbnailAndBringsTheCarousel)
{
    launchCast();
    auto& screen = openPlayer();
    screen.openEndCard();
    auto& card = screen.endCard();
    EXPECT_TRUE(card.isOpen());
    EXPECT_DOUBLE_EQ(card.alpha(), 0);
    ASSERT_TRUE(VOHelper::make->thumbnailData());
    EXPECT_EQ(harness->analyticsViews().back(), "EndScreenOverlay");
    EXPECT_EQ(root()->getModalManager()->currentModalIndex, ModalManager::MODAL_MAKE_MORE_CAROUSEL);
    // The card counts as open at once but is still fully clear after 0.45 s, and is fully shown by
    // 1.05 s. The other tests advance 1.1 s to be past the fade.
    harness->advance(0.45);
    EXPECT_DOUBLE_EQ(card.alpha(), 0);
    harness->advance(0.6);
    EXPECT_DOUBLE_EQ(card.alpha(), 1);

    const auto& video = screen.videoRect();
    const double cx = std::floor(AppConstants::screenWidth() / 2),
                 cy = std::floor(AppConstants::screenHeight() / 2);
    const auto thumb = harness->designBounds(card.thumbnail());
    EXPECT_NEAR(thumb.width, 194, 1e-9);
    // The height keeps the thumbnail's proportions: 194 * 345 / 460 = 145.5.
    EXPECT_NEAR(thumb.height, 145.5, 1e-9);
    EXPECT_NEAR(thumb.x + thumb.width / 2, cx, 1e-9);
    EXPECT_NEAR(thumb.y + thumb.height / 2, cy - 30, 1e-9);
    const auto frame = harness->designBounds(*card.getChildByName("endCardFrame"));
    EXPECT_NEAR(frame.width, video.width - 40, 1e-9);
    EXPECT_NEAR(frame.height, video.height - 40, 1e-9);
    const auto home = harness->designBounds(card.homeButton());
    EXPECT_NEAR(home.x, video.x + 13, 1e-9);
    EXPECT_NEAR(home.y, video.y + 13, 1e-9);
    closeCarousel();
    harness->advance(0.6);
    keepShot("endcard");

    // The card lies over the whole screen: the picture's bar does not hear taps on it.
    const bool barWasOpen = screen.navOpen();
    harness->tap(platform::Point { 20, AppConstants::screenHeight() - 20 });
    // Picture point (284, 300) is the middle column, 20 above the bottom of the 320-high picture.
    // The bar is compared with its state before the taps, so the check holds whether it began open
    // or closed.
    harness->tap(pictureToDesign(284, 300));
    EXPECT_EQ(screen.navOpen(), barWasOpen);
    EXPECT_TRUE(card.isOpen());
}

TEST_F(VideoEndCardTest, ReplayPlaysFromZeroAndMakeAnotherGoesHomeLikeHome)
{
    launchCast();
    auto& screen = openPlayer();
    auto& card = screen.endCard();
    screen.openEndCard();
    closeCarousel();
    harness->advance(1.1);
    harness->tap(centreOf(card.replayButton()));
    EXPECT_FALSE(card.isOpen());
    EXPECT_TRUE(VideoSteamer::isPlaying);
    EXPECT_LT(VideoSteamer::position(), 0.1);
    EXPECT_EQ(lastEvent()->category, "EndScreen");
    EXPECT_EQ(lastEvent()->action, "Replay");
    EXPECT_EQ(soundCount("Dance"), 1);

    for (const char* button : { "endCardMakeAnother", "endCardHome" }) {
        SCOPED_TRACE(button);
        // After a replay the player is still active, but the first button leaves it, so the second
        // pass must open it again. The card reference from the start is reused, which relies on
        // the app keeping the same player screen.
        if (activeName() != "VideoPlayerScreen") openPlayer();
        screen.openEndCard();
        closeCarousel();
        harness->advance(1.1);
        // Sounds add up over the whole run, so each pass counts from here.
        const int backArrows = soundCount("Back_Arrow");
        harness->tap(centreOf(*card.getChildByName(button)));
        EXPECT_EQ(activeName(), "CastingScreen");
        EXPECT_FALSE(card.isOpen());
        EXPECT_EQ(lastEvent()->action, "Home");
        EXPECT_EQ(soundCount("Back_Arrow"), backArrows + 1);
    }
}

TEST_F(VideoEndCardTest, ShareLeavesForTheUploadAndThePostShareEntryOpensTheCardAndTheCarousel)
{
    launchCast();
    auto& screen = openPlayer();
    screen.openEndCard();
    closeCarousel();
    harness->advance(1.1);
    // A make saved by an earlier share: the upload screen goes straight to the share-ready modal.
    VOHelper::make->setExternalMakeKey("make-7");
    harness->tap(centreOf(screen.endCard().shareButton()));
    EXPECT_EQ(activeName(), "UploadingScreen");
    EXPECT_EQ(lastEvent()->action, "Share");
    EXPECT_EQ(soundCount("Add_Elf"), 1);
    harness->advance(0.5);
    ASSERT_EQ(root()->getModalManager()->currentModalIndex, ModalManager::MODAL_SHARE_READY);

    // Back from sharing, the dance is not played again.
    dispatchFromScreen(Root::EVENT_OPEN_VIDEO_PLAYER_POST_SHARE);
    EXPECT_EQ(activeName(), "VideoPlayerScreen");
    EXPECT_TRUE(screen.endCard().isOpen());
    EXPECT_FALSE(VideoSteamer::isPlaying);
    // Two seconds would be enough for a running dance to move off frame 0.
    harness->advance(2);
    EXPECT_EQ(VideoSteamer::currentFrame, 0);
    // The carousel stands open over the card once the switch of screens is over.
    auto& modals = *root()->getModalManager();
    EXPECT_EQ(modals.currentModalIndex, ModalManager::MODAL_MAKE_MORE_CAROUSEL);
    auto carousel = modals.modalFor(ModalManager::MODAL_MAKE_MORE_CAROUSEL);
    ASSERT_TRUE(carousel);
    // Being the current modal is not enough: the carousel must also be attached to the manager,
    // and the manager itself fully opaque and at x 0, for it to be seen in place.
    EXPECT_EQ(carousel->parent(), &modals);
    EXPECT_DOUBLE_EQ(modals.alpha(), 1);
    EXPECT_DOUBLE_EQ(modals.x(), 0);
}

TEST_F(VideoEndCardTest, ACardLeftByTheBackKeyGivesWayToTheNextDance)
{
    launchCast();
    auto& screen = openPlayer();
    screen.openEndCard();
    // The carousel is left open here, and a single back press must still lead to the casting
    // screen.
    harness->advance(1.1);
    harness->pressBack();
    EXPECT_EQ(activeName(), "CastingScreen");
    openPlayer();
    // The same screen object is shown again, so an open card would carry over unless entering or
    // leaving the player closes it.
    EXPECT_FALSE(screen.endCard().isOpen());
    EXPECT_TRUE(VideoSteamer::isPlaying);
}
