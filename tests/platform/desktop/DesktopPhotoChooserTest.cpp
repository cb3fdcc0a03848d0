/*
 * Drives the photo chooser through its public calls: open a list of paths, drain the UI queue
 * until the thumbnails are in, ask for the layout at a window size, then click at points taken
 * from that layout and check the answer or the drawn pixels. Layout, picture and click each take
 * the window size, so a point only lands where it was measured if they are given the same one.
 * Thumbnails arrive through the queue, so a test that has not drained it yet sees placeholder
 * tiles.
 */
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <platform/Codecs.h>
#include <platform/Files.h>
#include <platform/UiQueue.h>
#include <platform/desktop/DesktopPhotoChooser.h>
#include <support/BoxFonts.h>
#include <support/TempDirectory.h>
#include <thread>

using namespace platform;
using Kind = DesktopPhotoChooser::Click::Kind;

namespace {

/// A folder of flat-coloured photos, one colour each, and one file that is no picture at all.
struct PhotoFolder {
    support::TempDirectory folder { "snowtrot-chooser" };
    std::vector<std::string> paths;

    // Failures are recorded with EXPECT because the fatal ASSERT macros return a value, which a
    // constructor cannot do.
    explicit PhotoFolder(int count)
    {
        for (int i = 0; i < count; ++i) {
            // The red channel steps by 0x20: photo 0 is 0xFF200000, photo 1 is 0xFF400000. Photo 7
            // overflows red to zero and shows black, and photo 8 would repeat photo 0's colour, so
            // tests that tell photos apart by colour should keep to eight.
            auto png = encodePng(Bitmap(64, 48, 0xFF000000 | uint32_t(0x20 * (i + 1)) << 16));
            EXPECT_TRUE(png);
            paths.push_back(folder.file("photo-" + std::to_string(i) + ".png"));
            EXPECT_TRUE(files::writeAtomically(paths.back(), *png).ok());
        }
    }
};

Point centre(const Rectangle& box) { return { box.x + box.width / 2, box.y + box.height / 2 }; }

/// The thumbnails come from workers through the UI queue.
bool waitForThumbnails(const DesktopPhotoChooser& chooser)
{
    // At most 1000 naps of 5 ms, so a stuck worker fails the test after some five seconds instead
    // of hanging it. The drain runs on the test's own thread, and the nap gives the workers time
    // to post more.
    for (int tries = 0; tries < 1000 && !chooser.thumbnailsDone(); ++tries) {
        drainUiQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return chooser.thumbnailsDone();
}

}

TEST(DesktopPhotoChooser, ClicksOnAThumbnailChooseItsPhoto)
{
    PhotoFolder photos(3);
    support::BoxFonts fonts;
    DesktopPhotoChooser chooser(&fonts);
    chooser.open(photos.paths);
    ASSERT_TRUE(waitForThumbnails(chooser));
    auto layout = chooser.layout(1136, 640);
    ASSERT_EQ(layout.tiles.size(), 3u);
    // Three photos fit on one page, so the next-page button has no area.
    EXPECT_TRUE(layout.nextPage.isEmpty());

    // Each tile shows its own photo's colour at its centre.
    auto picture = chooser.picture(1136, 640);
    // Each entry pairs the photo's index in the opened list with its box, so the expected colour
    // follows from the index.
    for (auto& [index, tile] : layout.tiles) {
        auto at = centre(tile);
        EXPECT_EQ(picture.getPixel32(int(at.x), int(at.y)), 0xFF000000 | uint32_t(0x20 * (index + 1)) << 16);
    }

    auto second = centre(layout.tiles[1].second);
    auto hit = chooser.click(second.x, second.y, 1136, 640);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->kind, Kind::Photo);
    EXPECT_EQ(hit->index, 1u);
    EXPECT_FALSE(chooser.click(2, 2, 1136, 640)); // the backdrop chooses nothing
    auto cancel = centre(layout.cancel);
    EXPECT_EQ(chooser.click(cancel.x, cancel.y, 1136, 640)->kind, Kind::Cancel);
}

TEST(DesktopPhotoChooser, PagesThroughMoreThanAPageOfPhotos)
{
    PhotoFolder photos(DesktopPhotoChooser::PER_PAGE + 2);
    DesktopPhotoChooser chooser(nullptr);
    chooser.open(photos.paths);
    // No thumbnails are awaited here: paging, layout and clicks work from the list of paths alone.
    ASSERT_EQ(chooser.pageCount(), 2);
    auto first = chooser.layout(480, 320);
    EXPECT_EQ(first.tiles.size(), size_t(DesktopPhotoChooser::PER_PAGE));
    ASSERT_FALSE(first.nextPage.isEmpty());

    auto next = centre(first.nextPage);
    // The click both reports NextPage and turns the page itself, which is why the next layout call
    // already describes page two.
    EXPECT_EQ(chooser.click(next.x, next.y, 480, 320)->kind, Kind::NextPage);
    auto second = chooser.layout(480, 320);
    ASSERT_EQ(second.tiles.size(), 2u);
    auto last = centre(second.tiles[1].second);
    // The index counts through the whole list, not within the page: tile 1 on the second page is
    // photo PER_PAGE + 1.
    EXPECT_EQ(chooser.click(last.x, last.y, 480, 320)->index, size_t(DesktopPhotoChooser::PER_PAGE + 1));

    chooser.click(next.x, next.y, 480, 320); // wraps to the first page
    EXPECT_EQ(chooser.page(), 0);
}

TEST(DesktopPhotoChooser, ItsRevisionMovesExactlyWhenItsPictureChanges)
{
    // The window keeps the drawn chooser until the revision moves: a thumbnail's arrival must move
    // it, and a frame with nothing new must not.
    PhotoFolder photos(DesktopPhotoChooser::PER_PAGE + 1);
    DesktopPhotoChooser chooser(nullptr);
    chooser.open(photos.paths);
    const auto opened = chooser.revision();
    const auto tile = centre(chooser.layout(480, 320).tiles[0].second);
    // Nothing has drained the queue since open, so this is the placeholder colour however fast the
    // workers were.
    EXPECT_EQ(chooser.picture(480, 320).getPixel32(int(tile.x), int(tile.y)), 0xFFDCE4ECu)
        << "still on its way";

    ASSERT_TRUE(waitForThumbnails(chooser));
    const auto decoded = chooser.revision();
    EXPECT_NE(decoded, opened);
    EXPECT_EQ(chooser.picture(480, 320).getPixel32(int(tile.x), int(tile.y)), 0xFF200000u);
    // An empty drain and a click that hits nothing must both leave the revision alone, and so must
    // the drawing just above.
    drainUiQueue();
    EXPECT_FALSE(chooser.click(2, 2, 480, 320));
    EXPECT_EQ(chooser.revision(), decoded) << "nothing changed";

    const auto next = centre(chooser.layout(480, 320).nextPage);
    ASSERT_EQ(chooser.click(next.x, next.y, 480, 320)->kind, Kind::NextPage);
    const auto turned = chooser.revision();
    EXPECT_NE(turned, decoded);
    chooser.close();
    EXPECT_NE(chooser.revision(), turned);
}

TEST(DesktopPhotoChooser, UnreadablePhotosStillShowAndCanBeChosen)
{
    support::TempDirectory folder { "snowtrot-chooser" };
    const std::string broken = folder.file("broken.jpg");
    const std::vector<uint8_t> garbage { 0xFF, 0xD8, 1, 2, 3 };
    ASSERT_TRUE(files::writeAtomically(broken, garbage).ok());
    DesktopPhotoChooser chooser(nullptr);
    // Two ways to fail: a file whose bytes do not decode, and a path with no file behind it. Both
    // must count as done, or the wait below would run out.
    chooser.open({ broken, folder.file("missing.png") });
    ASSERT_TRUE(waitForThumbnails(chooser));
    auto layout = chooser.layout(480, 320);
    ASSERT_EQ(layout.tiles.size(), 2u);
    auto picture = chooser.picture(480, 320);
    auto at = centre(layout.tiles[0].second);
    // The grey for a failed photo differs from the 0xFFDCE4EC of one still loading.
    EXPECT_EQ(picture.getPixel32(int(at.x), int(at.y)), 0xFFB0B8C0u);
    EXPECT_EQ(chooser.click(at.x, at.y, 480, 320)->index, 0u);
    chooser.close();
    // The same point chose photo 0 a moment ago, so only the closing can make it miss.
    EXPECT_FALSE(chooser.click(at.x, at.y, 480, 320));
}

TEST(DesktopPhotoChooser, ThumbnailsAreDecodedOnWorkersSmallAndUpright)
{
    const std::string samples = std::string(SNOWTROT_TEST_ASSET_DIR) + "/samples/";
    const std::vector<std::string> paths { samples + "face-4000x3000.jpg", samples + "face-upright.jpg",
        samples + "face-orientation-6-mm.jpg", samples + "face-orientation-8-ii.jpg" };
    // A skip returns from the whole test at the first absent sample, before the chooser is opened.
    for (const auto& path : paths) {
        if (!files::exists(path)) GTEST_SKIP() << "no sample " << path;
    }
    DesktopPhotoChooser chooser(nullptr);
    chooser.open(paths);
    // Nothing is decoded on the opening thread: the tiles show at once and fill in later.
    EXPECT_FALSE(chooser.thumbnailsDone());
    EXPECT_TRUE(chooser.thumbnail(0).isEmpty());
    ASSERT_TRUE(waitForThumbnails(chooser));
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        const auto& thumbnail = chooser.thumbnail(i);
        ASSERT_FALSE(thumbnail.isEmpty());
        EXPECT_LE(thumbnail.width(), DesktopPhotoChooser::THUMBNAIL_WIDTH);
        EXPECT_LE(thumbnail.height(), DesktopPhotoChooser::THUMBNAIL_HEIGHT);
    }
    // Each sample is a face over a shirt on a plain backdrop: standing up, the top edge's middle is
    // backdrop (like the corner) and the bottom edge's middle is shirt. Lying on its side, the
    // bottom's middle would be backdrop too.
    auto distance = [](uint32_t a, uint32_t b) {
        // Sums the differences of the three colour channels and ignores alpha, giving 0 to 765.
        // For 0xFF102030 against 0xFF132034 it is 3 + 0 + 4 = 7.
        int sum = 0;
        for (int shift : { 0, 8, 16 })
            sum += std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF));
        return sum;
    };
    // Photo 0 is held only to the size limits above; the portrait checks apply to the other three.
    for (size_t i : { size_t(1), size_t(2), size_t(3) }) {
        SCOPED_TRACE(paths[i]);
        const auto& thumbnail = chooser.thumbnail(i);
        EXPECT_LT(thumbnail.width(), thumbnail.height()) << "a portrait stands taller than wide";
        const uint32_t backdrop = thumbnail.getPixel32(1, 1);
        const int middle = thumbnail.width() / 2;
        // JPEG loss and scaling shift colours a little, so up to 59 still passes as backdrop,
        // while the shirt must differ by more than 120.
        EXPECT_LT(distance(thumbnail.getPixel32(middle, 1), backdrop), 60);
        EXPECT_GT(distance(thumbnail.getPixel32(middle, thumbnail.height() - 2), backdrop), 120);
    }
}
