/*
 * Checks that stretchPicture fills an existing bitmap from a picture of another size, blending
 * between pixels, and writes nothing when either one is empty. The target's own size sets the
 * scale.
 */
#include <gtest/gtest.h>
#include <platform/CameraPicture.h>
#include <support/PixelProbe.h>

using namespace platform;

namespace {

TEST(CameraPictureTest, StretchingKeepsTheEdgesAndBlendsBetweenPixels)
{
    Bitmap picture = Bitmap::fromPixels(2, 1, { 0xFFFF0000, 0xFF0000FF });
    Bitmap target(8, 3, 0x00000000);
    stretchPicture(picture, target);
    // Measured between pixel centres, column 3 lies 3.5 * 2 / 8 - 0.5 = 0.375 of the way from red
    // to blue: about 159 red and 96 blue.
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(target.getPixel32(0, y), 0xFFFF0000u);
        EXPECT_EQ(target.getPixel32(7, y), 0xFF0000FFu);
        // Half way across, half of each.
        EXPECT_TRUE(support::colorNear(target.getPixel32(3, y), 0xFFA0005F, 40));
    }
}

TEST(CameraPictureTest, ShrinkingAndEmptyBitmaps)
{
    Bitmap big(640, 480, 0xFF204060);
    Bitmap small(400, 300);
    stretchPicture(big, small);
    EXPECT_EQ(small.getPixel32(0, 0), 0xFF204060u);
    EXPECT_EQ(small.getPixel32(399, 299), 0xFF204060u);

    Bitmap empty;
    Bitmap untouched(2, 2, 0xFF010101);
    stretchPicture(empty, untouched);
    EXPECT_EQ(untouched.getPixel32(1, 1), 0xFF010101u);
    stretchPicture(big, empty); // nothing to draw into: no crash, nothing written
    EXPECT_TRUE(empty.isEmpty());
}

}
