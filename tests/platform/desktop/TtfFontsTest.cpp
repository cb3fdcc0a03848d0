/*
 * Renders and measures text with real DejaVu fonts and judges the result by where the visible
 * pixels lie. inkOf reduces a bitmap to the bounding box and count of its non-transparent pixels,
 * and the tests compare these with tolerances, so they do not hang on exact glyph shapes. The
 * fixture registers "Sans" before each test, which makes it the first face known to the fonts
 * object. The font files must exist at the fixed paths below, or the tests fail during setup.
 */
#include <gtest/gtest.h>
#include <optional>
#include <platform/Log.h>
#include <platform/desktop/TtfFonts.h>

using platform::Bitmap;
using platform::TextAlign;
using platform::TtfFonts;

namespace {

constexpr const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* DEJAVU_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct Ink {
    // Starts inside out, so that the first pixel sets all four edges through min and max. A lone
    // pixel at (3, 4) gives left = right = 3 and top = bottom = 4.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // inclusive
    int pixels = 0;
    bool empty() const { return pixels == 0; }
    // Dividing by 2.0 keeps the half: columns 10 to 13 have their centre at 11.5. The centres mean
    // something only when the ink is not empty.
    double centreX() const { return (left + right) / 2.0; }
    double centreY() const { return (top + bottom) / 2.0; }
};

Ink inkOf(const Bitmap& bitmap)
{
    Ink ink;
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < bitmap.width(); ++x) {
            // Any alpha above zero counts as ink, so faint smoothed edges widen the box too.
            if ((bitmap.getPixel32(x, y) >> 24) == 0) continue;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
            ++ink.pixels;
        }
    }
    return ink;
}

class TtfFontsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fonts.registerFont("Sans", DEJAVU)); }
    TtfFonts fonts;
};

TEST_F(TtfFontsTest, DrawsTheTextInsideTheBoxInTheRequestedColour)
{
    Bitmap bitmap = fonts.render("Sans", 24, 0xFFCC2211, "Snowtrot", 200, 60, TextAlign::Center);
    ASSERT_EQ(bitmap.width(), 200);
    ASSERT_EQ(bitmap.height(), 60);
    Ink ink = inkOf(bitmap);
    ASSERT_FALSE(ink.empty());
    EXPECT_GT(ink.pixels, 200);
    // Centred both ways, within a few pixels of glyph side bearings and the baseline.
    EXPECT_NEAR(ink.centreX(), 100, 4);
    EXPECT_NEAR(ink.centreY(), 30, 6);
    int solid = 0;
    for (uint32_t pixel : bitmap.pixels()) {
        if (pixel >> 24 == 0) continue;
        // Coverage shows only in the alpha byte. A half-covered edge pixel keeps the full CC2211
        // and is not darkened towards black.
        EXPECT_EQ(pixel & 0xFFFFFF, 0xCC2211u) << std::hex << pixel;
        solid += (pixel >> 24) == 0xFF;
    }
    EXPECT_GT(solid, 50); // stems are fully covered, not just faint edges
}

TEST_F(TtfFontsTest, ColourAlphaScalesTheInk)
{
    // The upright stem of an "I" has fully covered pixels, so the highest alpha found is the alpha
    // of the colour itself: 0xFF here, and 0x80 give or take one for rounding below.
    Bitmap opaque = fonts.render("Sans", 20, 0xFF000000, "I", 40, 40, TextAlign::Center);
    Bitmap half = fonts.render("Sans", 20, 0x80000000, "I", 40, 40, TextAlign::Center);
    uint32_t maxOpaque = 0, maxHalf = 0;
    for (uint32_t pixel : opaque.pixels())
        maxOpaque = std::max(maxOpaque, pixel >> 24);
    for (uint32_t pixel : half.pixels())
        maxHalf = std::max(maxHalf, pixel >> 24);
    EXPECT_EQ(maxOpaque, 0xFFu);
    EXPECT_NEAR(double(maxHalf), 0x80, 1);
}

TEST_F(TtfFontsTest, MeasureGrowsWithTextSizeAndLines)
{
    auto one = fonts.measure("Sans", 20, "Elf");
    auto longer = fonts.measure("Sans", 20, "Elf dance");
    auto bigger = fonts.measure("Sans", 40, "Elf");
    auto twoLines = fonts.measure("Sans", 20, "Elf\nElf dance");
    EXPECT_GT(one.width, 0);
    EXPECT_GT(longer.width, one.width);
    // Double the size should give about double the width. If "Elf" were 50 wide at size 20,
    // anything from 90 to 110 would pass at size 40.
    EXPECT_NEAR(bigger.width, one.width * 2, one.width * 0.2);
    EXPECT_GT(bigger.height, one.height * 1.8);
    // The widest line decides the width of the whole text, and here that is the second line.
    EXPECT_EQ(twoLines.width, longer.width);
    EXPECT_GT(twoLines.height, one.height * 1.8);
    EXPECT_EQ(fonts.measure("Sans", 20, "").width, 0);
}

TEST_F(TtfFontsTest, AlignmentMovesTheInkAndLinesStack)
{
    struct Case {
        TextAlign align;
        const char* name;
    };
    const Case cases[]
        = { { TextAlign::Left, "left" }, { TextAlign::Center, "centre" }, { TextAlign::Right, "right" } };
    // Filled in the order of the cases, so the indexes 0, 1 and 2 below stand for left, centre and
    // right.
    std::vector<Ink> inks;
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        inks.push_back(inkOf(fonts.render("Sans", 20, 0xFF000000, "Hi", 300, 40, test.align)));
        // An empty Ink still holds its starting values, which would make the edge comparisons
        // below meaningless.
        ASSERT_FALSE(inks.back().empty());
    }
    EXPECT_LT(inks[0].left, 5);
    EXPECT_NEAR(inks[1].centreX(), 150, 3);
    // The last column is 299, so at most four columns may stay blank on the right, the same margin
    // the left case allows.
    EXPECT_GT(inks[2].right, 294);

    Ink single = inkOf(fonts.render("Sans", 20, 0xFF000000, "Hi", 300, 120, TextAlign::Left));
    Ink stacked = inkOf(fonts.render("Sans", 20, 0xFF000000, "Hi\nHi", 300, 120, TextAlign::Left));
    // Compares spans from first to last inked row. If one line spans 14, the two lines must span
    // more than 25.2, which fails if they are drawn over each other.
    EXPECT_GT(stacked.bottom - stacked.top, 1.8 * (single.bottom - single.top));
    // Vertical centring applies to the block of lines as a whole, even when the text is aligned
    // left.
    EXPECT_NEAR(stacked.centreY(), 60, 6);
}

TEST_F(TtfFontsTest, UnknownFontFallsBackToTheDefaultFace)
{
    std::vector<std::string> lines;
    platform::setLogSink([&](platform::LogLevel, std::string_view line) { lines.emplace_back(line); });
    // With a second face registered after "Sans", the equal pixels below show that the fallback is
    // the first face and not the latest.
    ASSERT_TRUE(fonts.registerFont("Bold", DEJAVU_BOLD));
    EXPECT_FALSE(fonts.hasFont("Ubuntu"));
    Bitmap fallback = fonts.render("Ubuntu", 20, 0xFF000000, "Hello", 120, 40, TextAlign::Left);
    Bitmap sans = fonts.render("Sans", 20, 0xFF000000, "Hello", 120, 40, TextAlign::Left);
    EXPECT_EQ(fallback.pixels(), sans.pixels());
    fonts.render("Ubuntu", 20, 0xFF000000, "again", 120, 40, TextAlign::Left);
    // Checked before the failing registration below, so that nothing logged there can enter the
    // count.
    EXPECT_EQ(lines.size(), 1u); // said once per name

    EXPECT_FALSE(fonts.registerFont("Nothing", "/nonexistent/font.ttf"));
    EXPECT_FALSE(fonts.hasFont("Nothing"));
    platform::setLogSink({});
}

TEST_F(TtfFontsTest, DegenerateRequestsGiveEmptyOrBlankBitmaps)
{
    // A box with no width yields an empty bitmap, while empty text in a proper box must merely
    // leave no ink.
    EXPECT_TRUE(fonts.render("Sans", 20, 0xFF000000, "x", 0, 10, TextAlign::Left).isEmpty());
    EXPECT_TRUE(inkOf(fonts.render("Sans", 20, 0xFF000000, "", 30, 10, TextAlign::Left)).empty());
    // Text larger than the box is clipped, not drawn outside it.
    Bitmap tiny = fonts.render("Sans", 200, 0xFF000000, "I", 10, 10, TextAlign::Center);
    EXPECT_EQ(tiny.width(), 10);
    EXPECT_FALSE(inkOf(tiny).empty());
}

}
