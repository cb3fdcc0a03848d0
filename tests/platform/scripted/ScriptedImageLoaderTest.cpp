/*
 * Exercises the scripted image loader, whose results reach the handlers when the UI queue is
 * drained. Raw bytes go through a real decoder unless decoding is switched off, while URL loads
 * stay pending until the test completes or fails them by id. ScriptedOutcome keeps the last
 * picture or error and counts the notices, so a test can tell silence from a single answer.
 */
#include <gtest/gtest.h>
#include <optional>
#include <platform/Codecs.h>
#include <platform/UiQueue.h>
#include <platform/scripted/ScriptedImageLoader.h>

using namespace platform;

namespace {

// The handlers capture this, so an outcome must outlive the drain that may call them. Picture and
// error share one counter, which makes a second answer of either kind visible.
struct ScriptedOutcome {
    std::optional<Bitmap> image;
    std::string error;
    int notices = 0;

    ImageLoadHandlers handlers()
    {
        return {
            [this](Bitmap picture) {
                image = std::move(picture);
                ++notices;
            },
            [this](const std::string& reason) {
                error = reason;
                ++notices;
            },
        };
    }
};

TEST(ScriptedImageLoaderTest, BytesAreDecodedForRealAndArriveOnTheNextDrain)
{
    Bitmap picture(3, 2, 0xFF336699);
    auto png = encodePng(picture);
    ASSERT_TRUE(png);
    ScriptedImageLoader loader;
    ScriptedOutcome good, bad;
    loader.loadBytes(png.value(), good.handlers());
    // Three bytes are no picture in any format, so the real decoder has to refuse them and the
    // reason ends up in the error text.
    loader.loadBytes({ 1, 2, 3 }, bad.handlers());
    EXPECT_EQ(good.notices + bad.notices, 0);

    drainUiQueue();
    ASSERT_TRUE(good.image);
    EXPECT_EQ(good.image->pixels(), picture.pixels());
    EXPECT_FALSE(bad.error.empty());
    ASSERT_EQ(loader.loads().size(), 2u);
    EXPECT_EQ(loader.loads()[0].bytes, png.value());
}

TEST(ScriptedImageLoaderTest, DownloadsWaitForTheTestsAnswer)
{
    ScriptedImageLoader loader;
    ScriptedOutcome photo, missing, cancelled;
    ImageLoadId a = loader.loadUrl("http://photos.test/a.jpg", photo.handlers());
    ImageLoadId b = loader.loadUrl("http://photos.test/b.jpg", missing.handlers());
    ImageLoadId c = loader.loadUrl("http://photos.test/c.jpg", cancelled.handlers());
    EXPECT_EQ(loader.loads()[1].url, "http://photos.test/b.jpg");
    EXPECT_EQ(loader.pending(), (std::vector<ImageLoadId> { a, b, c }));
    // A drain with no answer given must deliver nothing; without it the test could not tell a
    // waiting download from one that answers itself.
    drainUiQueue();
    EXPECT_EQ(photo.notices + missing.notices, 0);

    EXPECT_TRUE(loader.complete(a, Bitmap(3000, 2000, 0xFFFFFFFF)));
    EXPECT_TRUE(loader.fail(b, "404"));
    EXPECT_TRUE(loader.complete(c, Bitmap(1, 1)));
    loader.cancel(c); // after the answer, before the drain: still silenced
    EXPECT_FALSE(loader.complete(a, Bitmap(1, 1))) << "a load is answered once";
    drainUiQueue();

    ASSERT_TRUE(photo.image);
    EXPECT_EQ(photo.image->width(), 3000);
    EXPECT_EQ(missing.error, "404");
    EXPECT_EQ(cancelled.notices, 0);
    EXPECT_TRUE(loader.pending().empty());
}

TEST(ScriptedImageLoaderTest, ByteLoadsCanBeHeldForTheTest)
{
    ScriptedImageLoader loader;
    // With decoding off, a byte load behaves like a download: it waits for complete or fail, so a
    // test chooses the outcome whatever the bytes are.
    loader.setDecodeBytes(false);
    ScriptedOutcome outcome;
    ImageLoadId id = loader.loadBytes({ 9, 9 }, outcome.handlers());
    drainUiQueue();
    EXPECT_EQ(outcome.notices, 0);
    loader.fail(id, "corrupt");
    drainUiQueue();
    EXPECT_EQ(outcome.error, "corrupt");
}

}
