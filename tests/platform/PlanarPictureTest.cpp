// Pictures composed in the planes: images drawn on black, the video over them through its matte.
#include <gtest/gtest.h>
#include <platform/PlanarPicture.h>
#include <vector>

namespace {

/// A 16 x 8 stacked picture: luma 120, chroma 150 and 100, the matte opaque but for a hole in
/// columns 8 to 15 and one half-transparent 2 x 2 block at columns 2 and 3 of the top rows.
struct PlanarVideo {
    static constexpr int WIDTH = 16;
    static constexpr int HEIGHT = 8;
    std::vector<uint8_t> luma = std::vector<uint8_t>(size_t(WIDTH) * HEIGHT, 120);
    std::vector<uint8_t> blue = std::vector<uint8_t>(size_t(WIDTH) * HEIGHT / 4, 150);
    std::vector<uint8_t> red = std::vector<uint8_t>(size_t(WIDTH) * HEIGHT / 4, 100);
    std::vector<uint8_t> matte = std::vector<uint8_t>(size_t(WIDTH) * HEIGHT, 235);

    PlanarVideo()
    {
        for (int y = 0; y < HEIGHT; ++y)
            for (int x = 8; x < WIDTH; ++x)
                matte[size_t(y) * WIDTH + size_t(x)] = 16;
        for (int y = 0; y < 2; ++y)
            for (int x = 2; x < 4; ++x)
                matte[size_t(y) * WIDTH + size_t(x)] = 126; // about half
    }

    platform::VideoPlanes planes() const
    {
        return { WIDTH, HEIGHT, luma.data(), blue.data(), red.data(), matte.data(), WIDTH, WIDTH / 2,
            WIDTH / 2, WIDTH };
    }
};

uint8_t lumaAt(const platform::Yuv420Picture& picture, int x, int y)
{
    return picture.luma[size_t(y) * size_t(picture.width) + size_t(x)];
}

uint8_t blueAt(const platform::Yuv420Picture& picture, int x, int y)
{
    return picture.blue[size_t(y / 2) * size_t(picture.width / 2) + size_t(x / 2)];
}

}

TEST(PlanarPictureTest, ImagesShowThroughTheMatteOnBlack)
{
    const PlanarVideo video;
    // Pure red is luma 82 and chroma 90 and 240 at video levels.
    const platform::PlanarImage red(platform::Bitmap(4, 4, 0xFFFF0000));
    // Doubled and moved to columns 10 to 17 (past the right edge), rows 0 to 7.
    platform::Matrix place = platform::Matrix::scaling(2, 2);
    place.translate(10, 0);
    const platform::PlacedImage images[] = { { &red, place } };
    platform::Yuv420Picture out(PlanarVideo::WIDTH, PlanarVideo::HEIGHT);
    std::vector<uint32_t> layer;
    platform::composeUnderVideo(video.planes(), images, out, layer);

    struct Case {
        int x, y;
        int luma, blue;
        const char* what;
    };
    const Case cases[] = {
        { 0, 4, 120, 150, "the opaque video" },
        { 9, 4, 16, 128, "a hole with nothing under it: black" },
        { 12, 4, 82, 90, "a hole over the image" },
        { 2, 0, 68, 139, "half the video over black" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(lumaAt(out, c.x, c.y), c.luma, 1);
        EXPECT_NEAR(blueAt(out, c.x, c.y), c.blue, 1);
    }

    // The same call again draws the same picture: the working layer is back to black.
    platform::Yuv420Picture again(PlanarVideo::WIDTH, PlanarVideo::HEIGHT);
    platform::composeUnderVideo(video.planes(), {}, again, layer);
    EXPECT_EQ(lumaAt(again, 12, 4), 16);
}

TEST(PlanarPictureTest, ImagesAreSmoothedAndStackedAsTheRendererDrawsThem)
{
    const PlanarVideo video;
    // A white texel beside a black one, doubled: between their centres the colour is mixed.
    platform::Bitmap pair(2, 1, 0xFF000000);
    pair.setPixel32(1, 0, 0xFFFFFFFF);
    const platform::PlanarImage smooth(pair);
    // An image half transparent on top of it lets half of it through.
    const platform::PlanarImage veil(platform::Bitmap(8, 8, 0x80FF0000));
    platform::Matrix place = platform::Matrix::scaling(4, 8);
    place.translate(8, 0);
    platform::Matrix over = platform::Matrix::translation(8, 4);
    const platform::PlacedImage images[] = { { &smooth, place }, { &veil, over } };
    platform::Yuv420Picture out(PlanarVideo::WIDTH, PlanarVideo::HEIGHT);
    std::vector<uint32_t> layer;
    platform::composeUnderVideo(video.planes(), images, out, layer);

    // Columns 8 and 9 are the black texel's, 14 and 15 the white one's, 11 and 12 in between.
    EXPECT_EQ(lumaAt(out, 8, 0), 16);
    EXPECT_EQ(lumaAt(out, 15, 0), 235);
    EXPECT_GT(lumaAt(out, 11, 0), 16 + 40);
    EXPECT_LT(lumaAt(out, 11, 0), lumaAt(out, 12, 0));
    EXPECT_LT(lumaAt(out, 12, 0), 235 - 40);
    // Under the veil white turns pink: half red luma and half white.
    EXPECT_NEAR(lumaAt(out, 15, 4), (235 + 82) / 2.0, 2);
}

TEST(PlanarPictureTest, APictureComposedInBandsIsTheSameToTheByte)
{
    const PlanarVideo video;
    // Smoothed, turned and half transparent images across every row, so that each band has some.
    platform::Bitmap stripes(6, 6, 0xFF2040E0);
    for (int y = 0; y < 6; y += 2)
        stripes.fillRect({ 0, double(y), 6, 1 }, 0x80E0A020);
    const platform::PlanarImage image(stripes);
    platform::Matrix turned = platform::Matrix::scaling(1.7, 1.3);
    turned.rotate(0.4);
    turned.translate(9, -1);
    const platform::PlacedImage images[]
        = { { &image, turned }, { &image, platform::Matrix::translation(1, 3) } };

    platform::Yuv420Picture whole(PlanarVideo::WIDTH, PlanarVideo::HEIGHT);
    std::vector<uint32_t> layer;
    platform::composeUnderVideo(video.planes(), images, whole, layer);
    // More bands than chroma rows, too: each band holds one at least.
    for (int bands : { 2, 3, 4, 9 }) {
        SCOPED_TRACE(bands);
        platform::Yuv420Picture banded(PlanarVideo::WIDTH, PlanarVideo::HEIGHT);
        platform::composeUnderVideo(video.planes(), images, banded, layer, bands);
        EXPECT_EQ(banded.luma, whole.luma);
        EXPECT_EQ(banded.blue, whole.blue);
        EXPECT_EQ(banded.red, whole.red);
    }
    // The layer is back to black in every band: nothing composed shows without the images.
    platform::Yuv420Picture bare(PlanarVideo::WIDTH, PlanarVideo::HEIGHT);
    platform::composeUnderVideo(video.planes(), {}, bare, layer, 3);
    EXPECT_EQ(lumaAt(bare, 12, 4), 16);
}

TEST(PlanarPictureTest, APictureTurnsBackIntoRgb)
{
    platform::Yuv420Picture picture(4, 2);
    std::fill(picture.luma.begin(), picture.luma.end(), uint8_t(82));
    std::fill(picture.blue.begin(), picture.blue.end(), uint8_t(90));
    std::fill(picture.red.begin(), picture.red.end(), uint8_t(240));
    const platform::Bitmap rgb = picture.toBitmap();
    ASSERT_EQ(rgb.width(), 4);
    const uint32_t pixel = rgb.getPixel32(3, 1);
    EXPECT_EQ(pixel >> 24, 0xFFu);
    EXPECT_NEAR(int(pixel >> 16 & 0xFF), 255, 2);
    EXPECT_NEAR(int(pixel >> 8 & 0xFF), 0, 2);
    EXPECT_NEAR(int(pixel & 0xFF), 0, 2);
}
