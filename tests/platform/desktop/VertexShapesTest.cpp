/*
 * Checks the helpers that read indexed SDL triangles as upright rectangles and work out from them
 * a texel map, bounds and opaque covers. Nothing is rendered: the tests build vertex lists with
 * shapeCorners and name the corners through index lists, six indices to a rectangle. The corner
 * order is shared by all the tables, so the same six indices mean the same two triangles
 * throughout. Shapes that do not qualify are expected to give an empty result, not an approximate
 * one.
 */
#include <SDL2/SDL.h>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <platform/desktop/VertexShapes.h>
#include <string>
#include <vector>

using namespace platform;
using culling::Box;
using shapes::PlainRectangle;

namespace {

constexpr SDL_Color SHAPE_WHITE { 0xFF, 0xFF, 0xFF, 0xFF };

/// The corners of an upright box, top-left, top-right, bottom-left, bottom-right, with the
/// texture's part u0..u1, v0..v1 laid on them.
std::vector<SDL_Vertex> shapeCorners(float left, float top, float right, float bottom, float u0 = 0,
    float v0 = 0, float u1 = 1, float v1 = 1, SDL_Color color = SHAPE_WHITE)
{
    // The index lists rely on this order: 0 and 1 are the top edge, 2 and 3 the bottom one, so 1-2
    // and 0-3 are the diagonals.
    return { { { left, top }, color, { u0, v0 } }, { { right, top }, color, { u1, v0 } },
        { { left, bottom }, color, { u0, v1 } }, { { right, bottom }, color, { u1, v1 } } };
}

/// Two triangles over corners 0-3 along the diagonal from top-right to bottom-left.
constexpr int SHAPE_QUAD[6] = { 0, 1, 2, 1, 3, 2 };

// Puts the whole result into one string, so that a table can hold it as text and a failed case
// prints every value at once. An empty optional becomes "none", and %g keeps fractions short, as
// in 0.25.
std::string describeRectangle(const std::optional<PlainRectangle>& rectangle)
{
    if (!rectangle) return "none";
    char text[160];
    std::snprintf(text, sizeof text, "%d,%d %dx%d uv %g,%g-%g,%g alpha %d", rectangle->x, rectangle->y,
        rectangle->width, rectangle->height, double(rectangle->u0), double(rectangle->v0),
        double(rectangle->u1), double(rectangle->v1), int(rectangle->a));
    return text;
}

}

TEST(VertexShapes, TwoTrianglesAreAPlainRectangleOnlyWhenUprightWholeAndOfOneColour)
{
    auto turned = shapeCorners(10, 20, 50, 60);
    turned[1].position = { 50, 22 }; // the top edge tilts
    auto twoColours = shapeCorners(10, 20, 50, 60);
    twoColours[3].color = { 0xFF, 0, 0, 0xFF };
    auto fiveCorners = shapeCorners(10, 20, 50, 60);
    // Lies inside the box, so the bounds stay those of a rectangle and only the count of different
    // corners gives the shape away.
    fiveCorners.push_back({ { 30, 40 }, SHAPE_WHITE, { 0.5f, 0.5f } });
    struct Case {
        const char* name;
        std::vector<SDL_Vertex> vertices;
        std::vector<int> six;
        bool textured;
        const char* expected;
    };
    // Two triangles fill the box only when they share a diagonal: 1-2 in the first case, 0-3 in
    // the second. The pair 0, 1, 2 and 0, 1, 3 shares the top edge instead, overlapping there and
    // leaving the bottom bare. Edges go to the nearest pixel, so 10.4 to 49.6 becomes 10 to 50, a
    // width of 40, while 10.2 and 10.4 both become 10 and leave no width. Without a texture the
    // coordinates are ignored and reported as 0,0-1,1.
    const Case cases[] = {
        { "upright, the whole texture", shapeCorners(10, 20, 50, 60), { 0, 1, 2, 1, 3, 2 }, true,
            "10,20 40x40 uv 0,0-1,1 alpha 255" },
        { "cut along the other diagonal", shapeCorners(10, 20, 50, 60), { 0, 1, 3, 0, 3, 2 }, true,
            "10,20 40x40 uv 0,0-1,1 alpha 255" },
        { "both triangles on one side of a diagonal", shapeCorners(10, 20, 50, 60), { 0, 1, 2, 0, 1, 3 },
            true, "none" },
        { "only three corners", shapeCorners(10, 20, 50, 60), { 0, 1, 2, 0, 1, 2 }, true, "none" },
        { "five corners", fiveCorners, { 0, 1, 2, 1, 3, 4 }, true, "none" },
        { "turned", turned, { 0, 1, 2, 1, 3, 2 }, true, "none" },
        { "corners of two colours", twoColours, { 0, 1, 2, 1, 3, 2 }, true, "none" },
        { "a part of the texture", shapeCorners(10, 20, 50, 60, 0.25f, 0.5f, 0.75f, 1), { 0, 1, 2, 1, 3, 2 },
            true, "10,20 40x40 uv 0.25,0.5-0.75,1 alpha 255" },
        { "the texture flipped", shapeCorners(10, 20, 50, 60, 1, 0, 0, 1), { 0, 1, 2, 1, 3, 2 }, true,
            "none" },
        { "flipped coordinates of no texture", shapeCorners(10, 20, 50, 60, 1, 0, 0, 1), { 0, 1, 2, 1, 3, 2 },
            false, "10,20 40x40 uv 0,0-1,1 alpha 255" },
        { "past the texture's edge", shapeCorners(10, 20, 50, 60, 0, 0, 1.5f, 1), { 0, 1, 2, 1, 3, 2 }, true,
            "none" },
        { "edges between pixels, rounded", shapeCorners(10.4f, 19.6f, 49.6f, 60.4f), { 0, 1, 2, 1, 3, 2 },
            true, "10,20 40x40 uv 0,0-1,1 alpha 255" },
        { "narrower than a pixel once rounded", shapeCorners(10.2f, 20, 10.4f, 60), { 0, 1, 2, 1, 3, 2 },
            true, "none" },
        { "at half alpha", shapeCorners(0, 0, 8, 8, 0, 0, 1, 1, { 0xFF, 0xFF, 0xFF, 0x80 }),
            { 0, 1, 2, 1, 3, 2 }, true, "0,0 8x8 uv 0,0-1,1 alpha 128" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(
            describeRectangle(shapes::asPlainRectangle(test.vertices.data(), test.six.data(), test.textured)),
            test.expected);
    }
}

TEST(VertexShapes, TexelPerPixelOnlyWhereEveryPixelCentreIsATexelCentre)
{
    // A 64 x 32 texture.
    struct Case {
        const char* name;
        std::vector<SDL_Vertex> vertices;
        bool texelPerPixel;
    };
    // What counts is where a pixel centre lands. With the box moved to 10.5, the centre of pixel
    // 10 falls on texel position 0, an edge between texels. In the part that starts at texel 16,
    // the centre of pixel 0 falls on 16.5, the middle of a texel; starting at 16.5 it falls on 17,
    // an edge again.
    const Case cases[] = {
        { "the whole texture at its size", shapeCorners(10, 20, 74, 52), true },
        { "twice its size", shapeCorners(10, 20, 138, 84), false },
        { "half a pixel off", shapeCorners(10.5f, 20, 74.5f, 52), false },
        { "a part from a whole texel",
            shapeCorners(0, 0, 32, 16, 16.0f / 64, 8.0f / 32, 48.0f / 64, 24.0f / 32), true },
        { "a part from between texels",
            shapeCorners(0, 0, 32, 16, 16.5f / 64, 8.0f / 32, 48.5f / 64, 24.0f / 32), false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(shapes::isTexelPerPixel(test.vertices.data(), test.vertices.size(), SHAPE_QUAD, 64, 32),
            test.texelPerPixel);
    }
    auto turned = shapeCorners(10, 20, 74, 52);
    turned[1].position = { 74, 21 };
    EXPECT_FALSE(shapes::isTexelPerPixel(turned.data(), turned.size(), SHAPE_QUAD, 64, 32)) << "no rectangle";
}

TEST(VertexShapes, TexelMapIsTheLineFromPixelsToTexels)
{
    // A 64 x 32 texture's right half shown at half its size from (10, 20).
    const auto corners = shapeCorners(10, 20, 26, 36, 0.5f, 0, 1, 1);
    // Texels 32 to 64 lie across 16 pixels, which makes 2 texels per pixel. The line is anchored
    // at pixel 0 and not at the box, so x0 is 32 - 10 * 2 = 12 and y0 is 0 - 20 * 2 = -40, outside
    // the texture.
    const auto map = shapes::texelMap(corners.data(), corners.size(), SHAPE_QUAD, 64, 32);
    ASSERT_TRUE(map);
    EXPECT_DOUBLE_EQ(map->perX, 2);
    EXPECT_DOUBLE_EQ(map->perY, 2);
    // Pixel 10 starts at texel 32, pixel 20 at texel 0.
    EXPECT_DOUBLE_EQ(map->x0 + 10 * map->perX, 32);
    EXPECT_DOUBLE_EQ(map->y0 + 20 * map->perY, 0);
    EXPECT_EQ(map->width, 64);
    EXPECT_EQ(map->height, 32);
    EXPECT_EQ((std::vector<float> { map->left, map->top, map->right, map->bottom }),
        (std::vector<float> { 10, 20, 26, 36 }));

    // These triangles share the top edge and do not fill the box, so no single line from pixels to
    // texels is given for them.
    const int overlapping[6] = { 0, 1, 2, 0, 1, 3 };
    EXPECT_FALSE(shapes::texelMap(corners.data(), corners.size(), overlapping, 64, 32));
}

TEST(VertexShapes, BoundsOfTheNamedVerticesAndNoneForPositionsNotANumber)
{
    auto corners = shapeCorners(10, 20, 50, 60);
    // Would stretch the bounds to 500 if all the vertices were read instead of the indexed ones.
    corners.push_back({ { 500, 500 }, SHAPE_WHITE, { 0, 0 } }); // named by no index
    const auto bounds = shapes::boundsOf(corners.data(), SHAPE_QUAD, 6);
    ASSERT_TRUE(bounds);
    EXPECT_EQ((std::vector<float> { bounds->left, bounds->top, bounds->right, bounds->bottom }),
        (std::vector<float> { 10, 20, 50, 60 }));
    // Corner 3 is named by the indices, so its position is looked at. Comparisons with NaN are
    // false, which lets a plain minimum or maximum pass over it unnoticed; the bounds must come
    // back empty instead.
    corners[3].position.x = NAN;
    EXPECT_FALSE(shapes::boundsOf(corners.data(), SHAPE_QUAD, 6));
    corners[3].position.x = INFINITY;
    EXPECT_FALSE(shapes::boundsOf(corners.data(), SHAPE_QUAD, 6));
}

TEST(VertexShapes, CoversAreTheWholePixelsOfOpaqueRectanglesInsideTheClip)
{
    const int clip[4] = { 0, 0, 100, 100 };
    auto twoBoxes = shapeCorners(10, 10, 20, 20);
    const auto second = shapeCorners(60, 70, 80, 90);
    // The second box becomes vertices 4 to 7, so its indices are those of the first with 4 added.
    twoBoxes.insert(twoBoxes.end(), second.begin(), second.end());
    auto turned = shapeCorners(10, 10, 40, 40);
    turned[1].position = { 40, 12 };
    struct Case {
        const char* name;
        std::vector<SDL_Vertex> vertices;
        std::vector<int> indices;
        bool textured;
        std::vector<Box> covers;
    };
    // Edges are rounded inwards here, not to the nearest pixel: 10.5 to 40.5 covers 11 to 40.
    // Between 10.2 and 10.8 no whole pixel is left, so nothing is covered. Half alpha lets the
    // picture beneath through and covers nothing either. In the last case the first six indices
    // still give their rectangle, and the three left over neither add a box nor spoil that one.
    const Case cases[] = {
        { "an opaque rectangle", shapeCorners(10, 10, 40, 30), { 0, 1, 2, 1, 3, 2 }, false,
            { { 10, 10, 40, 30 } } },
        { "edges between pixels keep the pixels wholly inside", shapeCorners(10.5f, 10.5f, 40.5f, 30.5f),
            { 0, 1, 2, 1, 3, 2 }, false, { { 11, 11, 40, 30 } } },
        { "past the clip", shapeCorners(-10, -10, 20, 120), { 0, 1, 2, 1, 3, 2 }, false,
            { { 0, 0, 20, 100 } } },
        { "at half alpha", shapeCorners(10, 10, 40, 30, 0, 0, 1, 1, { 0xFF, 0xFF, 0xFF, 0x80 }),
            { 0, 1, 2, 1, 3, 2 }, false, {} },
        { "turned", turned, { 0, 1, 2, 1, 3, 2 }, false, {} },
        { "a flipped texture", shapeCorners(10, 10, 40, 30, 1, 0, 0, 1), { 0, 1, 2, 1, 3, 2 }, true, {} },
        { "no pixel centre inside", shapeCorners(10.2f, 10, 10.8f, 30), { 0, 1, 2, 1, 3, 2 }, false, {} },
        { "two rectangles in one call", twoBoxes, { 0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6 }, false,
            { { 10, 10, 20, 20 }, { 60, 70, 80, 90 } } },
        { "a rectangle and a lone triangle", shapeCorners(10, 10, 40, 30), { 0, 1, 2, 1, 3, 2, 0, 1, 3 },
            false, { { 10, 10, 40, 30 } } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new list for each case, so boxes found in one cannot turn up in the next.
        std::vector<Box> covers;
        shapes::addCovers(
            test.vertices.data(), test.indices.data(), int(test.indices.size()), test.textured, clip, covers);
        // The order is compared too: boxes are expected in the order in which the indices name
        // them.
        EXPECT_EQ(covers, test.covers);
    }
}
