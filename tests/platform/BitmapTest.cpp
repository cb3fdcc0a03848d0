/*
 * Checks how Bitmap stores, copies, draws and masks by comparing single pixels with values worked
 * out by hand, by formula or by a second way of drawing. Pixels are 32-bit words with alpha in the
 * top byte, then red, green and blue, and their colour is straight, not premultiplied. Where
 * blending may round either way, expectNear allows one step per channel; elsewhere words must
 * match bit for bit. Random pictures come from fixed seeds, so each run sees the same pixels.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <platform/Bitmap.h>
#include <random>
#include <set>

using namespace platform;

namespace {

// Returns int so that expectNear can subtract two channels and get a negative difference; unsigned
// values would wrap.
int channel(uint32_t argb, int shift) { return int(argb >> shift & 0xFF); }

// Colours may differ by one step where straight colour is rebuilt from premultiplied values.
void expectNear(uint32_t actual, uint32_t expected, int tolerance = 1)
{
    for (int shift : { 24, 16, 8, 0 })
        EXPECT_LE(std::abs(channel(actual, shift) - channel(expected, shift)), tolerance)
            << std::hex << "actual 0x" << actual << " expected 0x" << expected;
}

// Gives each pixel its own colour, red telling the column and green the row, so a misplaced pixel
// shows. Pixel (2, 1) is 0xFF5A3255, from 2 * 40 + 10 = 90 and 1 * 40 + 10 = 50. Keep both
// coordinates at 6 or below: at 7 the sum is 290, which spills into the next channel.
Bitmap numbered(int width, int height)
{
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.setPixel32(
                x, y, 0xFF000000u | uint32_t(x * 40 + 10) << 16 | uint32_t(y * 40 + 10) << 8 | 0x55);
    return bitmap;
}

}

TEST(BitmapTest, PixelWordsReadBackAndOutOfRangeIsIgnored)
{
    Bitmap bitmap(3, 2, 0x80FF0000);
    EXPECT_EQ(bitmap.getPixel32(2, 1), 0x80FF0000u);
    bitmap.setPixel32(1, 0, 0x12345678);
    EXPECT_EQ(bitmap.getPixel32(1, 0), 0x12345678u);
    EXPECT_EQ(bitmap.pixels()[1], 0x12345678u);

    const auto before = bitmap.pixels();
    // In a flat array of rows 3 wide, x = 3 would be pixel (0, 1), so without a check on x itself
    // this write would land in the next row. Comparing the whole array catches that.
    bitmap.setPixel32(3, 0, 0xFFFFFFFF);
    bitmap.setPixel32(-1, 0, 0xFFFFFFFF);
    bitmap.setPixel32(0, 2, 0xFFFFFFFF);
    EXPECT_EQ(bitmap.pixels(), before);
    EXPECT_EQ(bitmap.getPixel32(3, 0), 0u);
    EXPECT_EQ(bitmap.getPixel32(0, -1), 0u);

    EXPECT_TRUE(Bitmap(0, 5).isEmpty());
    EXPECT_TRUE(Bitmap(-3, 5).pixels().empty());
}

TEST(BitmapTest, FillRectReplacesAlphaAndClipsToTheBitmap)
{
    Bitmap bitmap(5, 5, 0xFF0000FF);
    bitmap.fillRect({ -2, -2, 4, 4 }, 0x00000000);
    bitmap.fillRect({ 3, 3, 100, 100 }, 0x80FF0000);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // A fill stores the word as given. Blending instead would leave the blue under
            // 0x00000000 and turn half red over blue into 0xFF80007F.
            uint32_t expected = (x < 2 && y < 2) ? 0x00000000 : (x >= 3 && y >= 3) ? 0x80FF0000 : 0xFF0000FF;
            EXPECT_EQ(bitmap.getPixel32(x, y), expected);
        }
    }
}

TEST(BitmapTest, CopyPixelsReplacesWithoutBlendingAndClipsBothSides)
{
    Bitmap source = numbered(4, 4);
    source.setPixel32(2, 2, 0x40ABCDEF);
    Bitmap target(5, 5, 0xFFFFFFFF);
    // Source rows 1-3 and columns 1-3, placed so that the copy hangs off the right and the top.
    target.copyPixels(source, { 1, 1, 3, 3 }, { 3, -1 });
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // Undoes the placement: target (3, -1) reads source (1, 1), so target (4, 0) reads
            // source (2, 2), the pixel with alpha 0x40.
            int sx = x - 3 + 1, sy = y + 1 + 1;
            bool inside = x >= 3 && sx <= 3 && sy >= 1 && sy <= 3;
            EXPECT_EQ(target.getPixel32(x, y), inside ? source.getPixel32(sx, sy) : 0xFFFFFFFFu);
        }
    }
    EXPECT_EQ(target.getPixel32(4, 0), 0x40ABCDEFu);

    // Within one bitmap, an overlapping copy reads the pixels as they were before it.
    Bitmap strip = numbered(4, 1);
    const auto original = strip.pixels();
    // Copying left to right in place would overwrite each pixel before it is read, and pixel 3
    // would end up as original[0] instead of original[2].
    strip.copyPixels(strip, { 0, 0, 3, 1 }, { 1, 0 });
    EXPECT_EQ(strip.getPixel32(1, 0), original[0]);
    EXPECT_EQ(strip.getPixel32(3, 0), original[2]);
}

TEST(BitmapTest, CropCopiesTheAreaInsideTheBitmap)
{
    Bitmap source = numbered(4, 3);
    // The 10 x 10 area is cut to columns 1-3 and rows 1-2. An area with no overlap at all gives an
    // empty bitmap, not a blank one of the size asked for.
    Bitmap part = source.crop({ 1, 1, 10, 10 });
    ASSERT_EQ(part.width(), 3);
    ASSERT_EQ(part.height(), 2);
    EXPECT_EQ(part.getPixel32(0, 0), source.getPixel32(1, 1));
    EXPECT_EQ(part.getPixel32(2, 1), source.getPixel32(3, 2));
    EXPECT_TRUE(source.crop({ 10, 10, 5, 5 }).isEmpty());
}

TEST(BitmapTest, DrawWithQuarterTurnLandsEveryPixelWhereExpected)
{
    Bitmap source = numbered(3, 2);
    // The turn takes (x, y) to (-y, x), left of the origin, and the shift by the source's height
    // brings it back. The centre (0.5, 0.5) ends at (1.5, 0.5), the centre of target pixel (1, 0).
    // As centres meet centres, smoothing has nothing to mix and both passes must be exact,
    // although the cosine of pi / 2 is not quite 0 in floating point.
    Matrix matrix = Matrix::rotation(std::numbers::pi / 2);
    matrix.translate(2, 0);
    for (bool smoothing : { false, true }) {
        SCOPED_TRACE(smoothing ? "smoothing" : "no smoothing");
        Bitmap target(2, 3);
        target.draw(source, matrix, smoothing);
        // Clockwise on screen: source (x, y) lands on (height - 1 - y, x).
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(target.getPixel32(1 - y, x), source.getPixel32(x, y)) << x << "," << y;
    }
}

TEST(BitmapTest, SmoothingOffKeepsExactSourceColours)
{
    Bitmap source(2, 2);
    source.setPixel32(0, 0, 0xFFFF0000);
    source.setPixel32(1, 0, 0xFF00FF00);
    source.setPixel32(0, 1, 0xFF0000FF);
    source.setPixel32(1, 1, 0xFFFFFF00);
    const std::set<uint32_t> allowed { 0, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00 };

    // The source becomes a turned square of 15 x 15, about 225 pixels in area, lying wholly inside
    // the target.
    Matrix matrix = Matrix::scaling(7.5, 7.5);
    matrix.rotate(0.5).translate(20, 4);
    Bitmap sharp(40, 40);
    sharp.draw(source, matrix, false);
    int drawn = 0;
    for (uint32_t pixel : sharp.pixels()) {
        EXPECT_TRUE(allowed.count(pixel)) << std::hex << pixel;
        drawn += pixel != 0;
    }
    // An empty target would pass the colour check above, so a good part of the square must really
    // be there.
    EXPECT_GT(drawn, 150);

    Bitmap smooth(40, 40);
    smooth.draw(source, matrix, true);
    int blended = 0;
    for (uint32_t pixel : smooth.pixels())
        blended += !allowed.count(pixel);
    // Without this, a draw that ignored the smoothing flag would pass.
    EXPECT_GT(blended, 20);
}

TEST(BitmapTest, NormalBlendPutsSourceOverDestination)
{
    struct Case {
        uint32_t destination, source, expected;
    } cases[] = {
        { 0xFF0000FF, 0x80FF0000, 0xFF80007F }, // half red over opaque blue
        { 0x00000000, 0x80FF0000, 0x80FF0000 }, // over nothing the source stays as it is
        { 0x80000000, 0x80FFFFFF, 0xC0AAAAAA }, // two half-covered pixels
        { 0xFF123456, 0x00FFFFFF, 0xFF123456 }, // transparent source leaves it alone
        { 0x40123456, 0xFFABCDEF, 0xFFABCDEF },
    };
    // The third case by hand: alpha is 128 + 128 * 127 / 255 = 192, or 0xC0. The premultiplied
    // colour is 128 from the white and 0 from the black, and 128 * 255 / 192 = 170, or 0xAA.
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.destination << " + " << c.source);
        Bitmap target(1, 1, c.destination);
        target.draw(Bitmap(1, 1, c.source));
        expectNear(target.getPixel32(0, 0), c.expected);
    }
}

TEST(BitmapTest, EraseBlendScalesAlphaAndKeepsColour)
{
    struct Case {
        uint32_t destination, source, expected;
    } cases[] = {
        { 0xFF336699, 0xFF000000, 0x00336699 },
        { 0xFF336699, 0x80FFFFFF, 0x7F336699 },
        { 0x80336699, 0x80000000, 0x40336699 },
        { 0xFF336699, 0x00000000, 0xFF336699 },
    };
    // Alpha is scaled by what the source leaves uncovered: 0x80 under 0x80 gives 128 * 127 / 255,
    // about 64 or 0x40. The source's own colour plays no part.
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.destination << " - " << c.source);
        Bitmap target(1, 1, c.destination);
        target.draw(Bitmap(1, 1, c.source), {}, false, BlendMode::Erase);
        expectNear(target.getPixel32(0, 0), c.expected);
        // Exact even where alpha falls to 0; a colour rebuilt from premultiplied values would be
        // lost there.
        EXPECT_EQ(target.getPixel32(0, 0) & 0xFFFFFF, c.destination & 0xFFFFFF);
    }
}

TEST(BitmapTest, RoundTripIsExactAtFullAlphaAndUntouchedPixelsStayExact)
{
    std::mt19937 random(7);
    Bitmap source(37, 23);
    // Alpha is forced to 255, where premultiplying changes nothing, so no rounding can excuse a
    // difference.
    for (auto& pixel : source.pixels())
        pixel = 0xFF000000u | (random() & 0xFFFFFF);
    Bitmap copy(37, 23, 0xFF000000);
    copy.draw(source);
    EXPECT_EQ(copy.pixels(), source.pixels());

    // Partly transparent pixels the drawing does not reach keep every bit, colour included.
    Bitmap target(20, 20);
    // Clearing the top bit keeps alpha between 0 and 127, where a trip through premultiplied
    // values would lose colour bits.
    for (auto& pixel : target.pixels())
        pixel = random() & 0x7FFFFFFF;
    const auto before = target.pixels();
    target.draw(Bitmap(4, 4, 0xFFFFFFFF), Matrix::translation(5, 5));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            if (x < 5 || x >= 9 || y < 5 || y >= 9) {
                ASSERT_EQ(target.getPixel32(x, y), before[size_t(y) * 20 + x]) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(target.getPixel32(6, 6), 0xFFFFFFFFu);
}

TEST(BitmapTest, ClipLimitsTheDrawnArea)
{
    Bitmap target(10, 10);
    target.draw(Bitmap(10, 10, 0xFF00FF00), {}, false, BlendMode::Normal, { 2, 3, 4, 5 });
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(target.getPixel32(x, y), (x >= 2 && x < 6 && y >= 3 && y < 8) ? 0xFF00FF00u : 0u)
                << x << "," << y;
}

TEST(BitmapTest, ShapeWithQuadraticCurveCoversItsInsideOnly)
{
    // A bowl from (0, 10) to (100, 10) bending down through (50, 60); its control point is (50, 110).
    Shape shape;
    shape.beginFill(0xFF0000);
    shape.moveTo(0, 10);
    shape.curveTo(50, 110, 100, 10);
    shape.lineTo(0, 10);
    shape.endFill();
    // The target reaches below the control point, so a fill that followed the control triangle
    // would show at (50, 64) and (50, 100).
    Bitmap target(101, 120);
    target.draw(shape);
    EXPECT_EQ(target.getPixel32(50, 30), 0xFFFF0000u);
    EXPECT_EQ(target.getPixel32(50, 57), 0xFFFF0000u);
    // At x = 20 the curve is at y = 10 + 200 * 0.2 * 0.8 = 42, so this lies inside; at x = 5 it is
    // only at 19.5, so (5, 40) lies outside.
    EXPECT_EQ(target.getPixel32(20, 20), 0xFFFF0000u);
    EXPECT_EQ(target.getPixel32(50, 64), 0u); // below the curve, though inside the control triangle
    EXPECT_EQ(target.getPixel32(50, 100), 0u);
    EXPECT_EQ(target.getPixel32(50, 5), 0u);
    EXPECT_EQ(target.getPixel32(5, 40), 0u);

    // The matrix moves the shape, and the fill's alpha is kept.
    Shape square;
    square.beginFill(0x0000FF, 0.5);
    square.drawRect(0, 0, 4, 4);
    square.endFill();
    Bitmap moved(10, 10);
    moved.draw(square, Matrix::translation(5, 5));
    EXPECT_EQ(moved.getPixel32(2, 2), 0u);
    // Half of 255 is 127.5, so alpha may come out as 0x7F or 0x80.
    expectNear(moved.getPixel32(7, 7), 0x800000FF);
}

TEST(BitmapTest, ShapeBoundsIncludeTheBulgeOfCurves)
{
    // The head outline's left and right curves bulge 5/11 of a unit past their end points.
    Shape head;
    head.beginFill(0x00FF00);
    head.moveTo(200, 0);
    head.curveTo(410, 13, 400, 238);
    head.curveTo(388.5, 362.5, 387, 385);
    head.curveTo(362.5, 599.5, 200, 600);
    head.curveTo(36, 599.5, 12, 385);
    head.curveTo(12, 362.5, 0, 238);
    head.curveTo(-10, 13, 200, 0);
    head.endFill();
    // The first curve's x turns back at t = (200 - 410) / (200 - 2 * 410 + 400) = 21/22, where it
    // is 200 + 210 * 210 / 220 = 400 + 5/11. End points alone would give 400, and control points
    // 410. The bottom stays at 600 because the lower curves have no turning point in y between
    // their ends.
    Rectangle bounds = head.bounds();
    EXPECT_NEAR(bounds.x, -5.0 / 11, 1e-9);
    EXPECT_NEAR(bounds.right(), 400 + 5.0 / 11, 1e-9);
    EXPECT_NEAR(bounds.y, 0, 1e-9);
    EXPECT_NEAR(bounds.bottom(), 600, 1e-9);

    Shape moveOnly;
    moveOnly.moveTo(50, 50);
    // A move without a line or curve covers nothing, so the lone point does not count.
    EXPECT_TRUE(moveOnly.bounds().isEmpty());
}

TEST(BitmapTest, ShapeInEraseModeCutsAHoleAndKeepsTheRest)
{
    Bitmap frame(20, 20, 0xCCEEEEEE);
    Shape hole;
    hole.beginFill(0x00FF00);
    hole.drawRect(5, 5, 10, 10);
    hole.endFill();
    // The fill's opacity, not its green, decides what is removed. The square covers 5 to 14, so 15
    // is the first pixel kept.
    frame.draw(hole, {}, BlendMode::Erase);
    EXPECT_EQ(frame.getPixel32(10, 10), 0x00EEEEEEu);
    EXPECT_EQ(frame.getPixel32(0, 0), 0xCCEEEEEEu);
    EXPECT_EQ(frame.getPixel32(15, 15), 0xCCEEEEEEu);
}

TEST(BitmapTest, MaskMultipliesAlphaByCoverage)
{
    Bitmap bitmap(10, 10, 0xFF00FF00);
    bitmap.setPixel32(9, 9, 0x80123456);
    Shape left;
    left.beginFill(0xFFFFFF);
    left.drawRect(0, 0, 5, 10);
    left.endFill();
    // Columns 0-4 are fully covered and keep their words. The others lose their alpha but keep
    // their colour bits, also at (9, 9), which was partly transparent before.
    bitmap.mask(left);
    EXPECT_EQ(bitmap.getPixel32(2, 5), 0xFF00FF00u);
    EXPECT_EQ(bitmap.getPixel32(7, 5), 0x0000FF00u);
    EXPECT_EQ(bitmap.getPixel32(9, 9), 0x00123456u);

    // A half-transparent fill covers by half.
    Bitmap faded(10, 10, 0xFF00FF00);
    Shape half;
    half.beginFill(0xFFFFFF, 0.5);
    half.drawRect(0, 0, 10, 2);
    half.endFill();
    faded.mask(half);
    expectNear(faded.getPixel32(2, 1), 0x8000FF00);
    EXPECT_EQ(faded.getPixel32(2, 5), 0x0000FF00u);

    // A mask lying entirely outside the bitmap leaves nothing visible.
    Bitmap other(4, 4, 0xFFFFFFFF);
    // Missing the bitmap must clear alpha everywhere, not be skipped as nothing to draw.
    other.mask(left, Matrix::translation(100, 0));
    for (uint32_t pixel : other.pixels())
        EXPECT_EQ(pixel >> 24, 0u);
}

TEST(BitmapTest, LargeSourcesAreDrawnAcrossTilesWithoutSeams)
{
    // Wider than one drawing tile: the scaled-down copy must still be whole.
    Bitmap wide(9000, 3, 0xFF204060);
    Bitmap small(90, 3);
    // 9000 * 0.01 fills exactly the 90 columns. The source is one opaque colour, so a gap or a
    // half-covered edge between tiles would show as a different word.
    small.draw(wide, Matrix::scaling(0.01, 1));
    for (int x = 0; x < 90; ++x)
        ASSERT_EQ(small.getPixel32(x, 1), 0xFF204060u) << x;

    Bitmap smooth(90, 3);
    smooth.draw(wide, Matrix::scaling(0.01, 1), true);
    // The first and last columns are left out, as a smoothed edge may mix with the emptiness
    // beyond the source.
    for (int x = 1; x < 89; ++x)
        ASSERT_EQ(smooth.getPixel32(x, 1), 0xFF204060u) << x;
}

TEST(BitmapTest, OverNothingEveryPixelComesBackAsItsRoundedStraightColour)
{
    // Every alpha and colour value, each pixel drawn alone onto a transparent one: the alpha stays
    // and the colour is the premultiplied value brought back, each step rounded to nearest.
    Bitmap source(256, 255);
    // Row a - 1 holds alpha a; alpha 0 is left out because bringing a colour back divides by
    // alpha. Green runs against red and blue, so swapped channels show.
    for (int a = 1; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
            source.setPixel32(
                c, a - 1, uint32_t(a) << 24 | uint32_t(c) << 16 | uint32_t(255 - c) << 8 | uint32_t(c));
    Bitmap target(256, 255);
    target.draw(source);
    int wrong = 0;
    for (int a = 1; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            // With alpha 3, colour 100 premultiplies to 300 / 255, rounded to 1, and comes back as
            // 255 / 3 = 85. Such a loss is expected, but it must be exactly this one.
            auto straight = [&](int value) {
                const long premultiplied = std::lround(value * a / 255.0);
                return uint32_t(std::min(255L, std::lround(premultiplied * 255.0 / a)));
            };
            const uint32_t expected
                = uint32_t(a) << 24 | straight(c) << 16 | straight(255 - c) << 8 | straight(c);
            wrong += target.getPixel32(c, a - 1) != expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(BitmapTest, ARowDrawnAtOnceEqualsItsPixelsDrawnOneByOne)
{
    // Runs of opaque pixels broken by partly transparent and empty ones, over nothing and over
    // colours of every kind; the long opaque and empty runs at the start are passed over whole.
    const uint32_t alphas[] = { 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255,
        128, 255, 0, 255, 255, 255, 1, 0, 0, 254, 255, 77, 255 };
    const int width = int(std::size(alphas));
    std::mt19937 random(11);
    Bitmap row(width, 1);
    // Empty pixels get a random colour too, so skipping them in a run and blending them singly
    // must leave the same word below.
    for (int x = 0; x < width; ++x)
        row.setPixel32(x, 0, alphas[x] << 24 | (random() & 0xFFFFFF));
    for (uint32_t below : { 0x00000000u, 0xFF204060u, 0x80C0A0E0u, 0x00FFFFFFu }) {
        SCOPED_TRACE(testing::Message() << std::hex << below);
        Bitmap whole(width, 1, below);
        whole.draw(row);
        for (int x = 0; x < width; ++x) {
            // A bitmap of one pixel has no run to pass over, so it gives the plain result to
            // compare with.
            Bitmap alone(1, 1, below);
            alone.draw(Bitmap(1, 1, row.getPixel32(x, 0)));
            EXPECT_EQ(whole.getPixel32(x, 0), alone.getPixel32(0, 0)) << x;
        }
    }
}

TEST(BitmapTest, DrawnFromGivesThePixelsOfDrawingIntoANewBitmap)
{
    std::mt19937 random(5);
    Bitmap source(57, 83);
    for (auto& pixel : source.pixels()) {
        const uint32_t alpha = random() % 4 == 0 ? random() & 0xFF : 0xFF;
        pixel = alpha << 24 | (random() & 0xFFFFFF);
    }
    struct Case {
        const char* name;
        Matrix matrix;
        bool smoothing;
    };
    // Each call acts after the ones before it: source point (20, 30) moves to the origin, the
    // picture turns about it, and the point ends at (60, 50).
    Matrix turned = Matrix::translation(-20, -30);
    turned.rotate(0.7);
    turned.translate(60, 50);
    // Source point (3.3, 4.6) lands on the target's corner, so what lies left of it or above is
    // cut off.
    Matrix enlarged = Matrix::translation(-3.3, -4.6);
    enlarged.scale(1.77, 1.77);
    const Case cases[] = {
        { "enlarged, smooth", enlarged, true },
        { "enlarged, sharp", enlarged, false },
        { "turned, smooth", turned, true },
        { "shrunk and shifted partly out", Matrix { 0.4, 0, 0, 0.45, -7.25, 81.5 }, true },
        { "entirely outside", Matrix::translation(500, 0), true },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Bitmap expected(120, 100);
        expected.draw(source, test.matrix, test.smoothing);
        const Bitmap made = Bitmap::drawnFrom(120, 100, source, test.matrix, test.smoothing);
        // Even a picture entirely outside must give a bitmap of the full size asked for.
        ASSERT_EQ(made.width(), 120);
        ASSERT_EQ(made.height(), 100);
        EXPECT_EQ(made.pixels(), expected.pixels());
    }
}

TEST(BitmapTest, MaskKeepsEachPixelByTheCoverageTheShapeDraws)
{
    // A curved shape reaching past two edges of a bitmap of random colours and alphas: inside its
    // bounds each alpha is multiplied by what the shape draws there, outside them it is nothing.
    std::mt19937 random(3);
    Bitmap bitmap(64, 48);
    for (auto& pixel : bitmap.pixels())
        pixel = random();
    Shape shape;
    shape.beginFill(0xFFFFFF);
    shape.moveTo(10, -5);
    shape.curveTo(80, 10, 70, 30);
    shape.lineTo(20, 40);
    shape.curveTo(0, 20, 10, -5);
    shape.endFill();
    const Matrix matrix { 0.9, 0, 0, 0.9, -3.5, 2.25 };
    // The fill is opaque, so the alpha it draws onto a transparent bitmap is the shape's coverage.
    // Drawing and masking must use the same matrix for the two to line up.
    Bitmap coverage(64, 48);
    coverage.draw(shape, matrix);
    Bitmap masked = bitmap;
    masked.mask(shape, matrix);
    int wrong = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint32_t before = bitmap.getPixel32(x, y);
            // Alpha 200 under coverage 128 gives 200 * 128 / 255 = 100.4, kept as 100. The colour
            // bits stay even where nothing is kept.
            const uint32_t kept
                = uint32_t(std::lround((before >> 24) * (coverage.getPixel32(x, y) >> 24) / 255.0));
            wrong += masked.getPixel32(x, y) != (kept << 24 | (before & 0xFFFFFF));
        }
    }
    EXPECT_EQ(wrong, 0);
}
