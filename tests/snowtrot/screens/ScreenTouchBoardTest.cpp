/*
 * Drives the photo positioning screen with simulated touches and checks what it shows, cuts and
 * stores. Board puts a ScreenTouchBoard on the stage and lets its opening animation finish; a test
 * then usually hands a photo to updateScreen, gestures over the hole, and leaves through a button
 * or asks for the cut head directly. The central check compares two separately produced results,
 * the screenshot without its cover and the 400 x 600 head, at matching points. Casting,
 * orientation and stored heads are reached through static members, so tests set the values they
 * rely on before acting.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <scene/Image.h>
#include <scene/Renderer.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppTracker.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/screens/ScreenTouchBoard.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/HeadHole.h>
#include <snowtrot/utils/ImageOrientation.h>
#include <snowtrot/utils/SettingsManager.h>
#include <snowtrot/utils/TouchSheet.h>
#include <support/Harness.h>
#include <support/ViewFixture.h>

using namespace snowtrot;

namespace {

/// A photo of 8 x 8 flat blocks, each its own colour, so a probe away from block edges has one
/// exact colour whatever smoothing does.
std::shared_ptr<platform::Bitmap> blockPhoto(int width, int height)
{
    auto photo = std::make_shared<platform::Bitmap>(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer division picks the block: in a photo 600 wide, x = 75 gives bx = 1 and red
            // 48, and x = 599 gives bx = 7 and red 240. Red and green thus leave 16 when divided
            // by 32, by which the turned-photo test recognises photo colours.
            uint32_t bx = uint32_t(x * 8 / width), by = uint32_t(y * 8 / height);
            photo->setPixel32(
                x, y, 0xFF000000 | (bx * 32 + 16) << 16 | (by * 32 + 16) << 8 | ((bx + by) * 16));
        }
    }
    return photo;
}

// Reads one pixel of a stored head as ARGB, from rows of 400 pixels with four bytes each, alpha
// first. Pixel (200, 300) starts at byte (300 * 400 + 200) * 4 = 480800. The caller asserts the
// file's size first, as the index is not checked here.
uint32_t headPixel(const std::vector<uint8_t>& file, int x, int y)
{
    size_t at = (size_t(y) * 400 + size_t(x)) * 4;
    return uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8
        | file[at + 3];
}

// True when the square of side 2 * radius + 1 around the point has exactly one colour; a radius of
// 3 covers 49 pixels. Callers use it to drop points where rescaling may have mixed two blocks.
bool uniformAround(const platform::Bitmap& picture, int x, int y, int radius)
{
    uint32_t centre = picture.getPixel32(x, y);
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (picture.getPixel32(x + dx, y + dy) != centre) return false;
    return true;
}

struct Board : testing_views::ViewFixture {
    std::shared_ptr<ScreenTouchBoard> board;

    Board(int width, int height, platform::OffscreenRenderer renderer = platform::OffscreenRenderer::Gpu)
        : ViewFixture(config(width, height, renderer))
    {
        board = std::make_shared<ScreenTouchBoard>();
        root->addChild(board);
        board->addListeners();
        board->animateIn();
        harness.advance(2.0); // the pop-ins of the first visit
    }

    // Static because the constructor calls it to build the base class's argument, before Board's
    // own members exist.
    static support::HarnessConfig config(int width, int height, platform::OffscreenRenderer renderer)
    {
        auto config = screen(width, height);
        config.renderer = renderer;
        return config;
    }

    /// The screen as the crop sees it: the photo under the hole, without the cover and the hat.
    platform::Bitmap shownUnderTheCover()
    {
        // Both are hidden only for the screenshot and shown again before returning, so the tap or
        // crop that follows meets the complete screen.
        board->headCover().setVisible(false);
        board->frameHat().setVisible(false);
        auto shown = harness.screenshot();
        board->headCover().setVisible(true);
        board->frameHat().setVisible(true);
        return shown;
    }

    /// Compares the cut head, point by point, with the screen where the hole shows it; returns how
    /// many points could be compared (those away from the photo's block edges).
    int compareHeadWithHole(const platform::Bitmap& shown, const std::function<uint32_t(int, int)>& head)
    {
        const double k = AppConstants::scaleToScreen;
        const double s = board->headCover().scaleX();
        const double cx = board->clipRectangle().x, cy = board->clipRectangle().y;
        // The hole's box starts 150 units right of the cover's corner and 20 below it, before
        // scaling; s turns these into stage units and k into screen pixels.
        const double left = (cx + 150 * s) * k, top = (cy + 20 * s) * k;
        // Head pixels per screen pixel. The outline is 400 + 10/11 units wide before it is fitted
        // to 400, so with s * k = 0.5 the hole spans about 200.45 screen pixels, f is about 1.995,
        // and head column 200 is looked up about 100.2 pixels from the left edge.
        const double f = 400 / ((400 + 10.0 / 11) * s * k);
        int compared = 0;
        // The grid has 19 rows of 13 points, 247 in all. Callers require more than 60 of them to
        // be compared, so a run that skipped nearly everything cannot pass.
        for (int hy = 120; hy <= 480; hy += 20) {
            for (int hx = 80; hx <= 320; hx += 20) {
                int px = int(std::lround(left + hx / f)), py = int(std::lround(top + hy / f));
                if (!uniformAround(shown, px, py, 3)) continue; // near a block edge: smoothing may blend it
                EXPECT_EQ(head(hx, hy), shown.getPixel32(px, py)) << hx << "," << hy;
                ++compared;
            }
        }
        return compared;
    }

    platform::Point clipCentre() const
    {
        auto& clip = board->clipRectangle();
        return { clip.x + clip.width / 2, clip.y + clip.height / 2 };
    }

    // A missing file gives an empty vector and no exception, since file_size reports through the
    // error code; the caller's size check then fails plainly.
    std::vector<uint8_t> headFile(int slot) const
    {
        auto path = CacheManager::pathFor(MastersHandler::fileName(slot));
        std::error_code error;
        auto size = std::filesystem::file_size(path, error);
        std::vector<uint8_t> bytes(error ? 0 : size);
        std::ifstream in(path, std::ios::binary);
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        return bytes;
    }
};

}

// One process per screen size: the head store is class-wide.
class ScreenTouchBoardOnScreen : public testing::TestWithParam<std::pair<int, int>> { };

TEST_P(ScreenTouchBoardOnScreen, HeadHoldsThePhotoPixelsShownInTheHole)
{
    {
        Board fixture(GetParam().first, GetParam().second);
        auto& board = *fixture.board;
        // Filling slots 0 to 3 leaves slot 4 as the next free one, the number expected below in
        // the file name, in casting[2] and in the saved setting.
        for (int slot = 0; slot < 4; ++slot)
            ASSERT_TRUE(
                MastersHandler::setUserMaster(slot, platform::Bitmap(400, 600, 0xFF102030), true).ok());
        AppConstants::casting = { -1, -1, -1, -1, -1 };
        AppConstants::selectedThumb = 2;

        board.updateScreen(blockPhoto(600, 800));
        auto centre = fixture.clipCentre();
        fixture.harness.drag(centre, { centre.x + 15, centre.y - 10 });
        fixture.harness.pinch({ centre.x + 15, centre.y - 10 }, 60, 80);
        fixture.harness.advance(0.6);

        // What the screen shows under the cover, as the crop sees it.
        auto shown = fixture.shownUnderTheCover();

        ASSERT_TRUE(fixture.harness.tap("btnNext"));
        ASSERT_EQ(fixture.appEvents, std::vector<std::string> { Root::EVENT_OPEN_HOME_SCREEN });
        auto file = fixture.headFile(4);
        ASSERT_EQ(file.size(), 960000u);

        const int compared
            = fixture.compareHeadWithHole(shown, [&](int x, int y) { return headPixel(file, x, y); });
        EXPECT_GT(compared, 60);
        // The head outline does not reach the top corners of its box, so they stay transparent
        // while the middle is opaque.
        EXPECT_EQ(headPixel(file, 0, 0) >> 24, 0u);
        EXPECT_EQ(headPixel(file, 399, 0) >> 24, 0u);
        EXPECT_EQ(headPixel(file, 200, 300) >> 24, 0xFFu);

        EXPECT_EQ(AppConstants::casting[2], 4);
        // The five casting entries are joined by %, and only the one for the selected thumb has
        // changed.
        EXPECT_EQ(SettingsManager::getSetting(SettingsManager::SETTING_LATEST_CASTING), "-1%-1%4%-1%-1");
        EXPECT_EQ(fixture.appEvents, std::vector<std::string> { Root::EVENT_OPEN_HOME_SCREEN });
        EXPECT_EQ(fixture.harness.soundsPlayed().back(), "Add_Elf");
        ASSERT_FALSE(fixture.harness.analyticsHits().empty());
        EXPECT_EQ(fixture.harness.analyticsHits().back().category, "PositionFace");
        EXPECT_EQ(fixture.harness.analyticsHits().back().action, "Done");
        EXPECT_FALSE(board.touchSheet().contents());
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenTouchBoardOnScreen,
    testing::Values(std::pair { 480, 320 }, std::pair { 1136, 640 }, std::pair { 1280, 720 }),
    [](const auto& test) {
        return std::to_string(test.param.first) + "x" + std::to_string(test.param.second);
    });

// A full-size photo on the sheet is a large textured quad: turned by its EXIF orientation and
// zoomed, or twisted by two fingers, it must show in the hole and in the cut head, on the GL
// renderer and on the software renderer that remains its fallback (one process each).
class ScreenTouchBoardTurnedPhoto : public testing::TestWithParam<platform::OffscreenRenderer> { };

TEST_P(ScreenTouchBoardTurnedPhoto, ShowsInTheHoleAndInTheCutHead)
{
    struct Case {
        const char* name;
        int width, height;
        int orientation; // as ImageOrientation carries an EXIF 6 photo
        double endDistance, endAngle; // two fingers from 60 units apart, level
    };
    const Case cases[] = {
        { "EXIF 6, zoomed, 1136 x 640", 1136, 640, 90, 75, 0 },
        { "EXIF 6, zoomed, 2048 x 1536", 2048, 1536, 90, 75, 0 },
        { "twisted and zoomed, 1136 x 640", 1136, 640, 0, 90, 0.6 },
        { "twisted and zoomed, 2048 x 1536", 2048, 1536, 0, 90, -0.9 },
    };
    const auto photo = blockPhoto(2048, 1536);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Board fixture(test.width, test.height, GetParam());
        // Must be set before updateScreen, which uses the value and resets it to 0.
        ImageOrientation::latestLoaded = test.orientation;
        fixture.board->updateScreen(photo);
        const auto centre = fixture.clipCentre();
        // Spreading the fingers from 60 to 75 units is a ratio of 1.25, from 60 to 90 one of 1.5;
        // the end angle adds the twist, in radians.
        fixture.harness.twoFingerGesture(centre, 60, test.endDistance, 0, test.endAngle);
        fixture.harness.advance(0.6);
        // Checks the setup itself: a quarter turn is about 1.57 and the twists are 0.6 and -0.9,
        // hence the absolute value. A sheet left level would make the comparison below prove much
        // less.
        EXPECT_GT(std::fabs(fixture.board->touchSheet().rotation()), 0.5);

        const auto shown = fixture.shownUnderTheCover();
        const auto head = fixture.board->getMaskedData();
        ASSERT_EQ(head.width(), 400);
        // Every compared point is a photo block's colour, so the hole is not blank.
        const int compared
            = fixture.compareHeadWithHole(shown, [&](int x, int y) { return head.getPixel32(x, y); });
        EXPECT_GT(compared, 60);
        int photoColoured = 0;
        for (int y = 150; y <= 450; y += 50) {
            for (int x = 100; x <= 300; x += 50) {
                const uint32_t pixel = head.getPixel32(x, y);
                const uint32_t red = pixel >> 16 & 0xFF, green = pixel >> 8 & 0xFF;
                // Adds 1 for an opaque pixel whose red and green both leave 16 modulo 32, the mark
                // of blockPhoto. Red 48 with green 80 counts; a blend with red 64 does not.
                photoColoured += pixel >> 24 == 0xFF && red % 32 == 16 && green % 32 == 16;
            }
        }
        // Of the 7 x 5 = 35 probes up to nine may miss, which leaves room for those landing on
        // blended block edges.
        EXPECT_GT(photoColoured, 25) << "the head holds the photo";
    }
}

INSTANTIATE_TEST_SUITE_P(Renderers, ScreenTouchBoardTurnedPhoto,
    testing::Values(platform::OffscreenRenderer::Gpu, platform::OffscreenRenderer::Software),
    [](const auto& test) { return test.param == platform::OffscreenRenderer::Gpu ? "Gl" : "Software"; });

// With slots 0 to 9 taken the new head finds no place, so the selected thumb's entry falls from 3
// to -1 and is saved that way, while the other four keep their 3.
TEST(ScreenTouchBoard, FullStoreLeavesTheChosenElfEmpty)
{
    Board fixture(480, 320);
    for (int slot = 0; slot < 10; ++slot)
        ASSERT_TRUE(MastersHandler::setUserMaster(slot, platform::Bitmap(400, 600, 0xFF102030), true).ok());
    AppConstants::casting = { 3, 3, 3, 3, 3 };
    AppConstants::selectedThumb = 1;
    fixture.board->updateScreen(blockPhoto(300, 300));
    fixture.board->cropMasterHead();
    EXPECT_EQ(AppConstants::casting[1], -1);
    EXPECT_EQ(SettingsManager::getSetting(SettingsManager::SETTING_LATEST_CASTING), "3%-1%3%3%3");
}

// Going back after moving the photo must leave no trace: even the cache folder is not created, as
// it would be by a stored head.
TEST(ScreenTouchBoard, BackWritesNothing)
{
    Board fixture(480, 320);
    fixture.board->updateScreen(blockPhoto(300, 300));
    auto centre = fixture.clipCentre();
    fixture.harness.drag(centre, { centre.x + 30, centre.y });
    ASSERT_TRUE(fixture.harness.tap("btnBack"));
    EXPECT_FALSE(std::filesystem::exists(CacheManager::folder()));
    EXPECT_EQ(MastersHandler::numUserHeads(), 0);
    EXPECT_EQ(fixture.appEvents, std::vector<std::string> { Root::EVENT_OPEN_HOME_SCREEN });
    EXPECT_EQ(fixture.harness.soundsPlayed().back(), "Back_Arrow");
}

TEST(ScreenTouchBoard, CoverFadesWhileDragging)
{
    Board fixture(480, 320);
    fixture.board->updateScreen(blockPhoto(300, 300));
    auto centre = fixture.clipCentre();
    fixture.harness.press(centre);
    // The finger is still down here, so this sees the end of the fade, not a moment within it; the
    // same wait after the release covers the return to full opacity.
    fixture.harness.advance(0.6);
    EXPECT_NEAR(fixture.board->headCover().alpha(), 0.4, 1e-9);
    EXPECT_NEAR(fixture.board->frameHat().alpha(), 0.4, 1e-9);
    fixture.harness.release(centre);
    fixture.harness.advance(0.6);
    EXPECT_NEAR(fixture.board->headCover().alpha(), 1, 1e-9);
}

// The orientation applies to one photo only. The first updateScreen turns the sheet by 90 degrees
// and clears the value, so the second photo, which sets none, comes out level.
TEST(ScreenTouchBoard, CameraRollOrientationTurnsTheSheetOnce)
{
    Board fixture(480, 320);
    ImageOrientation::latestLoaded = 90;
    fixture.board->updateScreen(blockPhoto(300, 200));
    EXPECT_NEAR(fixture.board->touchSheet().rotation(), std::numbers::pi / 2, 1e-12);
    EXPECT_EQ(ImageOrientation::latestLoaded, 0);
    fixture.board->updateScreen(blockPhoto(300, 200)); // a camera photo afterwards
    EXPECT_NEAR(fixture.board->touchSheet().rotation(), 0, 1e-12);
}

TEST(ScreenTouchBoard, APhotoOfTheLastOnesSizeTakesOverItsTextureAndShowsItsOwnPixels)
{
    Board fixture(480, 320);
    auto& sheet = fixture.board->touchSheet();
    // Advances the clock so the new photo is drawn, then reads the screen pixel at the hole's
    // centre; the factor k converts stage units to screen pixels.
    auto centreColour = [&] {
        fixture.harness.advance(0.1);
        const double k = AppConstants::scaleToScreen;
        const auto centre = fixture.clipCentre();
        return fixture.shownUnderTheCover().getPixel32(int(centre.x * k), int(centre.y * k));
    };
    fixture.board->updateScreen(std::make_shared<platform::Bitmap>(300, 200, 0xFF2040C0));
    const auto first = sheet.contentsTexture();
    EXPECT_EQ(centreColour(), 0xFF2040C0u);

    fixture.board->updateScreen(std::make_shared<platform::Bitmap>(300, 200, 0xFFC04020));
    EXPECT_EQ(sheet.contentsTexture(), first);
    // The colour is checked along with the texture, since a reused texture could still hold the
    // previous photo's pixels.
    EXPECT_EQ(centreColour(), 0xFFC04020u);

    // Swapping the sides keeps the pixel count at 60000, so this shows that reuse depends on width
    // and height, not on area.
    fixture.board->updateScreen(std::make_shared<platform::Bitmap>(200, 300, 0xFF20C040));
    EXPECT_NE(sheet.contentsTexture(), first);
    EXPECT_EQ(centreColour(), 0xFF20C040u);
}

TEST(ScreenTouchBoard, InfoOpensTheInfoModal)
{
    Board fixture(568 * 2, 640);
    ASSERT_TRUE(fixture.harness.tap("btnInfo"));
    EXPECT_EQ(fixture.appEvents, std::vector<std::string> { "openModal" });
}

TEST(ScreenTouchBoard, StatusBarOffsetCutsTheHeadWhereItShows)
{
    // The same photo at the same place, cut once with the whole screen as viewport and once with
    // the iOS 7 status bar's 40 pixels taken off the top, where the stage is moved down and squeezed.
    auto cut = [](bool statusBar) {
        Board fixture(1136, 640);
        if (statusBar) fixture.harness.renderer().setViewport({ 0, 40, 1136, 600 });
        fixture.board->updateScreen(blockPhoto(600, 800));
        return fixture.board->getMaskedData();
    };
    const auto plain = cut(false);
    const auto shifted = cut(true);
    int compared = 0;
    for (int y = 60; y <= 540; y += 20) {
        for (int x = 60; x <= 340; x += 20) {
            // Only the plain cut is tested for flatness. The shifted one is drawn at another scale
            // and may differ slightly, which the tolerance of 8 absorbs.
            if (!uniformAround(plain, x, y, 4)) continue;
            uint32_t a = plain.getPixel32(x, y), b = shifted.getPixel32(x, y);
            // Channels are compared one by one, because in the whole word a single step of red
            // would already count as 65536.
            for (int shift : { 0, 8, 16, 24 })
                EXPECT_NEAR(int(a >> shift & 0xFF), int(b >> shift & 0xFF), 8) << x << "," << y;
            ++compared;
        }
    }
    EXPECT_GT(compared, 100);
}
