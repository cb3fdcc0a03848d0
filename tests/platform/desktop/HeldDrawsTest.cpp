/*
 * Tries the culling helpers on hand-built areas: which held draws still show, and which parts of
 * them. The areas come from heldReaching, with what they paint opaque given either as plain boxes
 * or as the block tables that blocksOf makes from a bitmap. Both stillShows and visibleParts
 * answer with a bool and leave the boxes worth drawing in the parts of the area they were given,
 * so an area is spent after one check. Empty parts on a draw that shows mean that it is drawn
 * whole.
 */
#include <gtest/gtest.h>
#include <platform/Bitmap.h>
#include <platform/desktop/HeldDraws.h>
#include <string>
#include <vector>

using namespace platform;
using culling::Box;
using culling::HeldArea;

namespace {

// A Box is left, top, right, bottom, with right and bottom exclusive: { 0, 0, 20, 40 } and { 20,
// 0, 40, 40 } meet without sharing a pixel.
HeldArea heldReaching(const Box& reach, std::vector<Box> covers = {})
{
    HeldArea area;
    std::copy(reach.begin(), reach.end(), area.reach);
    area.covers = std::move(covers);
    return area;
}

/// A 256 x 256 texture drawn texel for pixel at the origin, at full alpha in columns 0..127 and
/// clear in the rest.
struct HalfOpaquePicture {
    std::vector<bool> opaque, clear;
    culling::TexelMap map { 0, 1, 0, 1, 256, 256, 0, 0, 256, 256 };

    HalfOpaquePicture()
    {
        Bitmap bitmap(256, 256);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                bitmap.setPixel32(x, y, x < 128 ? 0xFF336699u : 0x00000000u);
        auto blocks = culling::blocksOf(bitmap, false);
        opaque = std::move(blocks.opaque);
        clear = std::move(blocks.clear);
    }

    // The returned area points at this picture's opaque table instead of copying it, so the
    // picture must outlive each area made from it.
    HeldArea over() const
    {
        HeldArea area = heldReaching({ 0, 0, 256, 256 });
        area.opaqueMap = map;
        area.opaqueBlocks = &opaque;
        area.inner = { 0, 0, 256, 256 };
        return area;
    }
};

// The draw is not const because its parts are written. The lambda hands each element back as it
// is, since the list holds the areas themselves.
bool showsUnder(HeldArea& draw, const std::vector<HeldArea>& later)
{
    return culling::stillShows(
        draw, later.begin(), later.end(), [](const HeldArea& area) -> const HeldArea& { return area; });
}

}

TEST(HeldDraws, LaterCallsHideOnlyWhatTheyPaintOpaque)
{
    const HalfOpaquePicture texture;
    struct Case {
        std::string name;
        HeldArea draw;
        std::vector<HeldArea> later;
        bool shows;
        std::vector<Box> parts;
    };
    // The two half covers hide the draw between them, yet it is expected to show: one cover has to
    // hold the whole reach by itself.
    const std::vector<Case> cases = {
        { "nothing drawn after", heldReaching({ 0, 0, 40, 40 }), {}, true, {} },
        { "opaque rectangle over all of it", heldReaching({ 10, 10, 40, 40 }),
            { heldReaching({ 0, 0, 100, 100 }, { { 0, 0, 100, 100 } }) }, false, {} },
        { "one pixel left uncovered", heldReaching({ 10, 10, 40, 40 }),
            { heldReaching({ 0, 0, 100, 100 }, { { 11, 0, 100, 100 } }) }, true, {} },
        { "two rectangles that each cover a half", heldReaching({ 0, 0, 40, 40 }),
            { heldReaching({ 0, 0, 20, 40 }, { { 0, 0, 20, 40 } }),
                heldReaching({ 20, 0, 40, 40 }, { { 20, 0, 40, 40 } }) },
            true, {} },
        { "a cover clipped short of it", heldReaching({ 0, 0, 40, 40 }),
            { heldReaching({ 10, 10, 50, 50 }, { { 10, 10, 50, 50 } }) }, true, {} },
        { "the opaque side of a picture", heldReaching({ 0, 0, 64, 32 }), { texture.over() }, false, {} },
        // A linear filter reaches two texels past a tile, so the tile at 112 already mixes in the
        // clear side and stays.
        { "across both sides of a picture", heldReaching({ 96, 0, 160, 16 }), { texture.over() }, true,
            { { 112, 0, 160, 16 } } },
        { "the clear side of a picture", heldReaching({ 160, 0, 200, 20 }), { texture.over() }, true, {} },
    };
    for (const Case& test : cases) {
        // The cases are const, so the check works on a copy whose parts it may fill.
        HeldArea draw = test.draw;
        EXPECT_EQ(showsUnder(draw, test.later), test.shows) << test.name;
        if (test.shows) {
            EXPECT_EQ(draw.parts, test.parts) << test.name;
        }
    }
}

TEST(HeldDraws, APictureShowsOnlyWhereItIsNotClear)
{
    const HalfOpaquePicture texture;
    struct Case {
        std::string name;
        Box reach;
        bool shows;
        std::vector<Box> parts;
    };
    // Over the edge, the drawn texels end at 128 but the part ends at 144: the tile from 128 to
    // 144 borders drawn texels that the filter can mix in.
    const std::vector<Case> cases = {
        { "all on the clear side", { 160, 0, 256, 64 }, false, {} },
        { "all on the drawn side", { 0, 0, 100, 64 }, true, {} }, // one box: the draw itself
        { "over the edge", { 96, 0, 200, 32 }, true, { { 96, 0, 144, 32 } } },
    };
    for (const Case& test : cases) {
        HeldArea area = heldReaching(test.reach);
        EXPECT_EQ(culling::visibleParts(texture.clear, texture.map, area), test.shows) << test.name;
        EXPECT_EQ(area.parts, test.parts) << test.name;
    }

    Bitmap clear(256, 256); // starts transparent
    auto blocks = culling::blocksOf(clear, false);
    HeldArea area = heldReaching({ 0, 0, 256, 256 });
    EXPECT_FALSE(culling::visibleParts(blocks.clear, texture.map, area));
    EXPECT_TRUE(culling::blocksOf(Bitmap(64, 64), false).clear.empty()) << "small pictures are not looked at";
}

TEST(HeldDraws, BoxesStayInsideTheClip)
{
    // The reach is rounded outwards with a pixel to spare, 20.5 to 19 and 30.5 to 32, while whole
    // pixels are rounded inwards, to 21 and 30. A pixel painted only in part therefore counts
    // towards what a draw touches but not towards what it covers.
    const int clip[4] = { 10, 10, 50, 50 };
    EXPECT_EQ(culling::reachOf(20.5f, 20.5f, 30.5f, 30.5f, clip), (Box { 19, 19, 32, 32 }));
    EXPECT_EQ(culling::reachOf(0, 0, 100, 100, clip), (Box { 10, 10, 50, 50 }));
    EXPECT_EQ(culling::wholePixelsOf(20.5f, 20.5f, 30.5f, 30.5f, clip), (Box { 21, 21, 30, 30 }));
    EXPECT_EQ(culling::wholePixelsOf(0, 0, 100, 100, clip), (Box { 10, 10, 50, 50 }));
}
