/*
 * Checks how the video player places the cast heads over the picture, by replacing its placement
 * table and then reading scene objects and screenshot pixels. Most cases launch with a cast,
 * install a table that is the same for every frame, open the player, pause it and step once, so
 * the result does not depend on which frame was reached. Hiding the video layer leaves the heads
 * on black, where single pixels can be compared. Later cases leave the player and enter it again
 * to check what a visit keeps, reloads and releases.
 */
#include "VideoPlayerFixture.h"

#include <scene/Image.h>
#include <support/PixelProbe.h>

using namespace snowtrot;
using e2e::HEAD_COLORS;
using e2e::VideoPlayerTest;

namespace {

/// The same placements in every frame the video can show.
nlohmann::json everyFrame(const nlohmann::json& placements, int frames = 800)
{
    // The outer list is indexed by video frame and each entry is a list of placements. A placement
    // holds slot, x, y, scale and clockwise degrees, as in { 0, 100, 200, 0.5, 90 }.
    return nlohmann::json(std::vector<nlohmann::json>(frames, placements));
}

/// Blue with marked head points: red at the pivot (189, 450), green 100 pixels to its right,
/// yellow 100 pixels above it.
platform::Bitmap markedHead()
{
    // Each mark is a 20-pixel square centred on its point, for example 179 to 199 around x 189, so
    // a probe still hits it after scaling and small rounding.
    platform::Bitmap head(400, 600, 0xFF2040E0);
    head.fillRect({ 179, 440, 20, 20 }, 0xFFFF0000);
    head.fillRect({ 279, 440, 20, 20 }, 0xFF00FF00);
    head.fillRect({ 179, 340, 20, 20 }, 0xFFFFFF00);
    return head;
}

}

TEST_F(VideoPlayerTest, APlacementPutsTheHeadPivotOnItsPicturePointStretchedAndTurned)
{
    launchCast({},
        [] { ASSERT_TRUE(CacheManager::putInCacheEncodedImage(MastersHandler::fileName(0), markedHead())); });
    // Scale 0.5 is stretched by 1.08 across and 1.03 down, giving 0.54 and 0.515, and x 100 lands
    // on 104. After the quarter turn, 100 head pixels to the right become 54 units down (200 to
    // 254), and 100 pixels up become 51.5 units to the right (104 to 155.5).
    useTable(everyFrame({ { 0, 100, 200, 0.5, 90 } }));
    auto& screen = openPlayer();
    // The bounds below are compared in plain head units, which holds only while one picture unit
    // equals one design unit, so any other scale ends the test here.
    ASSERT_DOUBLE_EQ(screen.renderScale(), 1);
    screen.togglePause();
    hideVideoLayer();
    harness->step();

    auto& part = *screen.parts()[0];
    ASSERT_TRUE(part.visible());
    EXPECT_DOUBLE_EQ(part.scaleX(), 0.54);
    EXPECT_DOUBLE_EQ(part.scaleY(), 0.515);
    // A quarter turn clockwise: 216 x 309 before turning, 309 x 216 after.
    const auto bounds = harness->designBounds(part);
    EXPECT_NEAR(bounds.width, 309, 0.01);
    EXPECT_NEAR(bounds.height, 216, 0.01);

    const auto shot = harness->screenshot();
    struct Probe {
        const char* what;
        double x, y; // picture point
        uint32_t color;
    };
    // The head reaches 450 pixels above its pivot, which after the turn is 231.75 units to the
    // right, up to x 335.75. The last probe sits 5 units past that edge and must find the black
    // behind it.
    const Probe probes[] = {
        { "pivot on (104, 200)", 104, 200, 0xFFFF0000 },
        { "100 head pixels right: 54 down", 104, 254, 0xFF00FF00 },
        { "100 head pixels up: 51.5 right", 155.5, 200, 0xFFFFFF00 },
        { "inside the head", 130, 230, 0xFF2040E0 },
        { "beyond the head's 309 units", 104 + 450 * 0.515 + 5, 200, 0xFF000000 },
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.what);
        EXPECT_TRUE(support::colorNear(at(shot, pictureToDesign(probe.x, probe.y)), probe.color, 8));
    }
}

// Compares the two bars with the edges of the video rectangle, then checks pixels. A screen of
// 1280 by 600 (about 2.13) is wider than the video and gets bars beside it, while 1024 by 768
// (about 1.33) is narrower and gets them above and below.
class BlackBarsTest : public VideoPlayerTest {
protected:
    /// A head across the whole picture and beyond it on every side shows in the picture only.
    void checkBars(int screenWidth, int screenHeight, bool beside)
    {
        support::HarnessConfig config;
        config.screenWidth = screenWidth;
        config.screenHeight = screenHeight;
        launchCast(config);
        // At scale 2 the head measures 864 by 1236. With its pivot at y 500 it runs from 427 units
        // above the picture's top down to y 809, so only the bars can keep it off the area around
        // the picture.
        useTable(everyFrame({ { 0, 284, 500, 2, 0 } }));
        auto& screen = openPlayer();
        screen.togglePause();
        hideVideoLayer();
        harness->step();

        const double width = AppConstants::screenWidth(), height = AppConstants::screenHeight();
        const auto video = screen.videoRect();
        auto* first = screen.getChildByName("blackLine0").get();
        auto* second = screen.getChildByName("blackLine1").get();
        ASSERT_TRUE(first && second);
        const auto one = harness->designBounds(*first), two = harness->designBounds(*second);
        if (beside) {
            EXPECT_NEAR(video.height, height, 1e-9);
            EXPECT_NEAR(one.x, 0, 1e-9);
            EXPECT_NEAR(one.width, video.x, 1e-9);
            EXPECT_NEAR(two.x, video.right(), 1e-9);
            EXPECT_NEAR(two.right(), width, 1e-9);
            EXPECT_NEAR(one.height, height, 1e-9);
        } else {
            EXPECT_NEAR(video.width, width, 1e-9);
            EXPECT_NEAR(one.y, 0, 1e-9);
            EXPECT_NEAR(one.height, video.y, 1e-9);
            // The lower bar ends one unit above the bottom edge.
            EXPECT_NEAR(two.bottom(), height - 1, 1e-9);
            EXPECT_NEAR(one.width, width, 1e-9);
        }

        const auto shot = harness->screenshot();
        // The probe is the middle of the first bar, left or upper. The head would colour this
        // point if the bar were not drawn over it.
        const platform::Point onBar = beside ? platform::Point { video.x / 2, height / 2 }
                                             : platform::Point { width / 2, video.y / 2 };
        EXPECT_TRUE(support::colorNear(at(shot, pictureToDesign(284, 160)), HEAD_COLORS[0], 8));
        EXPECT_TRUE(support::colorNear(at(shot, pictureToDesign(4, 4)), HEAD_COLORS[0], 8));
        EXPECT_TRUE(support::colorNear(at(shot, onBar), 0xFF000000, 2));
    }
};

TEST_F(BlackBarsTest, AWideScreenHasBarsLeftAndRight) { checkBars(1280, 600, true); }

TEST_F(BlackBarsTest, AFourByThreeScreenHasBarsAboveAndBelow) { checkBars(1024, 768, false); }

TEST_F(VideoPlayerTest, AFrameListingSlotsTwoAndZeroStacksTwoAboveZeroAndHidesTheRest)
{
    launchCast();
    // The slot listed first ends up on top, whatever its number. The heads are offset by 10 units
    // each way so that they overlap but each also has an area of its own.
    useTable(everyFrame({ { 2, 284, 200, 0.3, 0 }, { 0, 294, 210, 0.3, 0 } }));
    auto& screen = openPlayer();
    screen.togglePause();
    hideVideoLayer();
    harness->step();

    auto& layer = screen.actorSprite();
    const auto& parts = screen.parts();
    EXPECT_GT(layer.getChildIndex(parts[2].get()), layer.getChildIndex(parts[0].get()));
    for (int k : { 1, 3, 4 }) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(parts[k]->visible());
    }
    // At scale 0.3 the chin lies 150 * 0.3 * 1.03 = 46.35 units below the pivot: at y 246.35 for
    // slot 2 and 256.35 for slot 0. The second probe, at 251.35, falls between the two.
    const auto shot = harness->screenshot();
    // Where both heads lie, slot 2's colour is seen.
    EXPECT_TRUE(support::colorNear(at(shot, pictureToDesign(289, 190)), HEAD_COLORS[2], 8));
    // Below slot 2's chin only slot 0 reaches.
    EXPECT_TRUE(
        support::colorNear(at(shot, pictureToDesign(294, 200 + 150 * 0.3 * 1.03 + 5)), HEAD_COLORS[0], 8));
}

TEST_F(VideoPlayerTest, AFrameWithoutAnEntryLogsAndRetriesAndAMalformedPlacementIsSkipped)
{
    launchCast();
    useTable(nlohmann::json::array());
    auto& screen = openPlayer();
    // Opening the player already composes at least once, and how often is not fixed, so the
    // retries are counted from this baseline.
    const int errorsAtEntry = int(logged("ERROR renderFrame()").size());
    EXPECT_GE(errorsAtEntry, 1);
    harness->stepFrames(3);
    // Retried on every display frame: the frame number never counts as composed.
    EXPECT_EQ(int(logged("ERROR renderFrame()").size()), errorsAtEntry + 3);
    EXPECT_EQ(screen.lastIndex(), -1);
    for (const auto& part : screen.parts())
        EXPECT_FALSE(part->visible());

    dispatchFromScreen(Root::EVENT_OPEN_HOME_SCREEN);
    // The bad placements are one with too few values, one with text for a number, one with slot 7
    // where only 0 to 4 exist, and one that is no list. The valid one comes last to show that
    // skipping them does not end the frame.
    useTable(everyFrame(
        { { 0, 1, 2 }, { 1, "a", 2, 0.3, 0 }, { 7, 100, 100, 0.3, 0 }, "x", { 2, 284, 200, 0.3, 0 } }));
    logLines.clear();
    auto& again = openPlayer();
    // Pausing holds the player on a single frame. If it moved on, the bad placements would be
    // logged again for each new frame and the count of four would not hold.
    again.togglePause();
    harness->step();
    EXPECT_EQ(logged("ERROR renderFrame()").size(), 0u);
    // Four bad placements, each logged once for the one frame composed.
    EXPECT_EQ(logged("renderFrame(): frame").size(), 4u);
    EXPECT_TRUE(again.parts()[2]->visible());
    for (int k : { 0, 1, 3, 4 }) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(again.parts()[k]->visible());
    }
}

TEST_F(VideoPlayerTest, ALaterEntryShowsThisVisitsHeadsNotThePreviousOnes)
{
    launchCast();
    useTable(everyFrame({ { 0, 284, 160, 0.4, 0 } }));
    openPlayer().togglePause();
    hideVideoLayer();
    harness->step();
    const auto centre = pictureToDesign(284, 130);
    EXPECT_TRUE(support::colorNear(at(harness->screenshot(), centre), HEAD_COLORS[0], 8));

    dispatchFromScreen(Root::EVENT_OPEN_HOME_SCREEN);
    // Elf 1 now wears head 3, and head 0's picture is replaced in the store.
    ASSERT_TRUE(MastersHandler::setUserMaster(0, platform::Bitmap(400, 600, 0xFF808080), true).ok());
    // The three possible outcomes have different colours: a texture kept from the first visit
    // shows head 0's old colour, a lookup of head 0 shows the new grey, and only the current
    // casting gives head 3's colour.
    AppConstants::casting[0] = 3;
    auto& again = openPlayer();
    again.togglePause();
    harness->step();
    EXPECT_TRUE(support::colorNear(at(harness->screenshot(), centre), HEAD_COLORS[3], 8));
}

TEST_F(VideoPlayerTest, AnEmptyElfOrAHeadWithoutTextureShowsTheGreyPlaceholder)
{
    launchCast();
    // Only elf 1 is placed, so nothing but its own picture can colour the point probed below.
    useTable(everyFrame({ { 1, 284, 160, 0.4, 0 } }));
    // Past the guard of empty elves, as a head deleted while cast would leave it.
    AppConstants::casting[1] = -1;
    root()->showScreen(Root::SCREEN_VIDEO_PLAYER);
    auto& screen = player();
    screen.togglePause();
    hideVideoLayer();
    harness->step();
    EXPECT_TRUE(support::colorNear(at(harness->screenshot(), pictureToDesign(284, 130)), 0xFFCCCCCC, 4));
}

TEST_F(VideoPlayerTest, EntryKeepsTheScreenAwakeAndTracksTheViewExitLetsItSleepAndRewinds)
{
    launchCast();
    // The reference is used again after the player is left, so the screen object has to outlive
    // the visit.
    auto& screen = openPlayer();
    EXPECT_TRUE(harness->runtime().isKeptAwake());
    EXPECT_TRUE(screen.isRendering());
    EXPECT_TRUE(VideoSteamer::isPlaying);
    const auto views = harness->analyticsViews();
    EXPECT_EQ(views.back(), "Video");

    dispatchFromScreen(Root::EVENT_OPEN_HOME_SCREEN);
    EXPECT_FALSE(harness->runtime().isKeptAwake());
    EXPECT_FALSE(screen.isRendering());
    EXPECT_FALSE(VideoSteamer::isPlaying);
    // Leaving puts the shared empty texture back on each part, so the parts no longer hold the
    // heads of this visit.
    for (const auto& part : screen.parts())
        EXPECT_EQ(part->texture(), CommonObjects::getEmptyTexture());
}
