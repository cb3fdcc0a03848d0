#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <platform/Log.h>
#include <platform/OffscreenRenderDevice.h>
#include <string>
#include <support/PixelProbe.h>
#include <vector>

using namespace platform;
using support::colorNear;

namespace {

constexpr int QUAD[6] = { 0, 1, 2, 1, 3, 2 };

/// A test picture whose every pixel is `pixelAt(x, y)`.
template <typename F> Bitmap painted(int width, int height, F&& pixelAt)
{
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.setPixel32(x, y, pixelAt(x, y));
    return bitmap;
}

/// Corners of an axis-aligned rectangle in logical units, one colour, texture coordinates 0..1.
void rectangle(Vertex out[4], float x, float y, float width, float height, uint32_t rgb, float alpha = 1)
{
    const float xs[4] = { x, x + width, x, x + width };
    const float ys[4] = { y, y, y + height, y + height };
    for (int i = 0; i < 4; ++i) {
        out[i] = { xs[i], ys[i], float((rgb >> 16) & 0xFF) / 255, float((rgb >> 8) & 0xFF) / 255,
            float(rgb & 0xFF) / 255, alpha, float(i % 2), float(i / 2) };
    }
}

class SdlRenderDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Headless: whatever display the machine has, these must draw without one.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        device = createOffscreenRenderDevice(200, 100);
        ASSERT_NE(device, nullptr);
    }

    void fill(float x, float y, float width, float height, uint32_t rgb, float alpha = 1,
        TextureId texture = NO_TEXTURE)
    {
        Vertex corners[4];
        rectangle(corners, x, y, width, height, rgb, alpha);
        device->drawTriangles(texture, corners, 4, QUAD, 6);
    }

    std::unique_ptr<RenderDevice> device;
};

TEST_F(SdlRenderDeviceTest, DrawsColouredTrianglesAndBlendsStraightAlpha)
{
    EXPECT_EQ(device->pixelWidth(), 200);
    EXPECT_EQ(device->pixelHeight(), 100);
    device->beginFrame(0xFFFFFF);
    fill(10, 10, 20, 20, 0xFF0000);
    fill(50, 10, 20, 20, 0x0000FF, 0.5f);
    Bitmap picture = device->readPixels();

    ASSERT_EQ(picture.width(), 200);
    ASSERT_EQ(picture.height(), 100);
    EXPECT_TRUE(colorNear(picture.getPixel32(10, 10), 0xFFFF0000));
    EXPECT_TRUE(colorNear(picture.getPixel32(29, 29), 0xFFFF0000));
    EXPECT_TRUE(colorNear(picture.getPixel32(30, 30), 0xFFFFFFFF));
    EXPECT_TRUE(colorNear(picture.getPixel32(9, 20), 0xFFFFFFFF));
    // Half blue over white is the mid colour, and the capture is opaque.
    EXPECT_TRUE(colorNear(picture.getPixel32(60, 20), 0xFF8080FF));
    EXPECT_TRUE(colorNear(picture.getPixel32(150, 80), 0xFFFFFFFF));
}

TEST_F(SdlRenderDeviceTest, MapsTheLogicalStageOntoTheViewport)
{
    // A 50 x 25 stage shown at twice its size in the lower-right quarter of the output.
    device->setViewport({ 100, 50, 100, 50 });
    device->setLogicalSize(50, 25);
    device->beginFrame(0x000000);
    fill(5, 5, 10, 5, 0x00FF00); // pixels 110..130 x 60..70
    fill(-100, -100, 400, 10, 0xFF0000); // outside the viewport above; never drawn outside it
    Bitmap picture = device->readPixels();

    EXPECT_TRUE(colorNear(picture.getPixel32(110, 60), 0xFF00FF00));
    EXPECT_TRUE(colorNear(picture.getPixel32(129, 69), 0xFF00FF00));
    EXPECT_TRUE(colorNear(picture.getPixel32(131, 65), 0xFF000000));
    EXPECT_TRUE(colorNear(picture.getPixel32(109, 65), 0xFF000000));
    EXPECT_TRUE(colorNear(picture.getPixel32(50, 5), 0xFF000000));
}

TEST_F(SdlRenderDeviceTest, ClipRectanglesCutDrawingInLogicalUnits)
{
    device->setLogicalSize(100, 50); // two pixels per unit
    device->beginFrame(0xFFFFFF);
    device->setClipRect(Rectangle { 10, 0, 10, 50 }); // pixels 20..40
    fill(0, 0, 100, 10, 0xFF0000);
    device->setClipRect(Rectangle { 50, 10, 0, 10 }); // empty: nothing at all
    fill(0, 10, 100, 10, 0x0000FF);
    device->setClipRect(std::nullopt);
    fill(0, 30, 5, 5, 0x00FF00);
    Bitmap picture = device->readPixels();

    EXPECT_TRUE(colorNear(picture.getPixel32(19, 5), 0xFFFFFFFF));
    EXPECT_TRUE(colorNear(picture.getPixel32(20, 5), 0xFFFF0000));
    EXPECT_TRUE(colorNear(picture.getPixel32(39, 5), 0xFFFF0000));
    EXPECT_TRUE(colorNear(picture.getPixel32(40, 5), 0xFFFFFFFF));
    for (int x : { 5, 50, 100, 150 })
        EXPECT_TRUE(colorNear(picture.getPixel32(x, 30), 0xFFFFFFFF)) << x;
    EXPECT_TRUE(colorNear(picture.getPixel32(2, 62), 0xFF00FF00));
}

TEST_F(SdlRenderDeviceTest, TexturesAreTintedByVertexColoursAndUpdatedInPlace)
{
    Bitmap pixels(2, 2, 0xFFFFFFFF);
    pixels.setPixel32(1, 0, 0x80FF0000); // half-transparent red
    TextureId texture = device->createTexture(pixels, /*smoothing=*/false);
    ASSERT_NE(texture, NO_TEXTURE);

    device->beginFrame(0xFFFFFF);
    fill(0, 0, 40, 40, 0x00FF00, 1, texture); // green tint
    Bitmap picture = device->readPixels();
    EXPECT_TRUE(colorNear(picture.getPixel32(5, 5), 0xFF00FF00)); // white texel tinted green
    EXPECT_TRUE(colorNear(picture.getPixel32(35, 5), 0xFF7F7F7F, 4)); // half black over white
    EXPECT_TRUE(colorNear(picture.getPixel32(35, 35), 0xFF00FF00));

    EXPECT_TRUE(device->updateTexture(texture, Bitmap(2, 2, 0xFF0000FF)));
    EXPECT_FALSE(device->updateTexture(texture, Bitmap(3, 2, 0xFF0000FF)));
    device->beginFrame(0xFFFFFF);
    fill(0, 0, 40, 40, 0xFFFFFF, 1, texture);
    EXPECT_TRUE(colorNear(device->readPixels().getPixel32(35, 5), 0xFF0000FF));

    // A destroyed texture draws nothing and takes no more pixels.
    device->destroyTexture(texture);
    EXPECT_FALSE(device->updateTexture(texture, Bitmap(2, 2, 0xFF0000FF)));
    device->beginFrame(0xFFFFFF);
    fill(0, 0, 40, 40, 0xFFFFFF, 1, texture);
    EXPECT_TRUE(colorNear(device->readPixels().getPixel32(20, 20), 0xFFFFFFFF));
}

TEST_F(SdlRenderDeviceTest, OneCallKeepsItsOrderAcrossRectanglesTurnedQuadsAndGradients)
{
    // Red square, a blue diamond over its right half, a green square over the diamond's right point;
    // then a quad fading from black at the top to white at the bottom.
    Vertex vertices[16];
    rectangle(vertices, 0, 0, 40, 40, 0xFF0000);
    const float diamond[4][2] = { { 40, 5 }, { 55, 20 }, { 25, 20 }, { 40, 35 } };
    for (int i = 0; i < 4; ++i)
        vertices[4 + i] = { diamond[i][0], diamond[i][1], 0, 0, 1, 1, 0, 0 };
    rectangle(vertices + 8, 50, 15, 20, 10, 0x00FF00);
    rectangle(vertices + 12, 100, 0, 20, 40, 0x000000);
    vertices[14].r = vertices[14].g = vertices[14].b = 1;
    vertices[15].r = vertices[15].g = vertices[15].b = 1;
    int indices[24];
    for (int quad = 0; quad < 4; ++quad)
        for (int k = 0; k < 6; ++k)
            indices[quad * 6 + k] = quad * 4 + QUAD[k];

    device->beginFrame(0xFFFFFF);
    device->drawTriangles(NO_TEXTURE, vertices, 16, indices, 24);
    Bitmap picture = device->readPixels();
    EXPECT_TRUE(colorNear(picture.getPixel32(10, 20), 0xFFFF0000));
    EXPECT_TRUE(colorNear(picture.getPixel32(38, 20), 0xFF0000FF)) << "the diamond lies over the square";
    EXPECT_TRUE(colorNear(picture.getPixel32(53, 20), 0xFF00FF00)) << "the green square over the diamond";
    EXPECT_TRUE(colorNear(picture.getPixel32(110, 2), 0xFF000000, 16));
    EXPECT_TRUE(colorNear(picture.getPixel32(110, 20), 0xFF808080, 16));
    EXPECT_TRUE(colorNear(picture.getPixel32(110, 38), 0xFFFFFFFF, 16));
}

TEST_F(SdlRenderDeviceTest, CallsLeftOutOrCutDrawTheSamePictureAsEveryCallDrawnWhole)
{
    // Scenery and a small picture on it, then a cover over all or part of it (plain, or a picture
    // opaque but for holes with soft edges), then a picture frame that is transparent inside but for
    // a dot, placed and scaled in many ways, and a texture transparent everywhere.
    const Bitmap scenery = painted(200, 100, [](int x, int y) {
        return 0xFF000000 | uint32_t(x * 1.2) << 16 | uint32_t(y * 2.5) << 8 | uint32_t((x ^ y) & 0xFF);
    });
    Bitmap frame = painted(400, 300, [](int x, int y) {
        const int inset = std::min({ x - 60, 339 - x, y - 50, 249 - y });
        const uint32_t alpha = inset >= 8 ? 0 : (inset < 0 ? 0xFF : uint32_t(0xFF - (inset + 1) * 28));
        return alpha << 24 | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | 0x40;
    });
    frame.fillRect({ 192, 142, 16, 16 }, 0xFFFFFF00); // a dot in the hole
    const Bitmap clear(64, 64, 0x00FF0000);
    const Bitmap holed = painted(400, 300, [](int x, int y) {
        const double round = std::hypot(x - 120, y - 150) - 40;
        const int square = std::min({ x - 250, 330 - x, y - 60, 140 - y });
        const double inHole = std::max(-round, double(square));
        const uint32_t alpha = inHole >= 6 ? 0 : (inHole < 0 ? 0xFF : uint32_t(0xFF - (inHole + 1) * 36));
        return alpha << 24 | uint32_t((x * 3) & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | 0x80;
    });

    struct Case {
        const char* name;
        Rectangle cover; // logical units; empty: none
        bool holed; // the cover is the picture with holes
        Rectangle frameAt;
        float turn; // radians
    };
    const Case cases[] = {
        { "whole cover, frame fitted", { 0, 0, 200, 100 }, false, { -30, -25, 260, 150 }, 0 },
        { "half cover, frame shrunk off-pixel", { 0, 0, 100.4f, 100 }, false, { 10.3f, 5.7f, 150.2f, 90.9f },
            0 },
        { "cover inset, frame enlarged", { 3.5f, 2.5f, 190, 95 }, false, { -150.6f, -90.2f, 500.5f, 280.3f },
            0 },
        { "no cover, frame turned", {}, false, { -20, -20, 240, 140 }, 0.1f },
        { "holed cover texel for pixel", { -90, -100, 400, 300 }, true, { -30, -25, 260, 150 }, 0 },
        { "holed cover scaled", { 2.3f, 1.7f, 190.5f, 95.2f }, true, { 10.3f, 5.7f, 150.2f, 90.9f }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference draws every call on its own (a read after each leaves nothing held to
        // compare), each as two loose triangles that the device does not take for a rectangle.
        auto draw = [&](bool reference) {
            TextureId sceneryTexture = device->createTexture(scenery);
            TextureId frameTexture = device->createTexture(frame);
            TextureId clearTexture = device->createTexture(clear);
            TextureId holedTexture = device->createTexture(holed);
            auto call = [&](const Vertex* corners, TextureId texture) {
                if (!reference) {
                    device->drawTriangles(texture, corners, 4, QUAD, 6);
                    return;
                }
                Vertex six[6];
                const int loose[6] = { 0, 1, 2, 3, 4, 5 };
                for (int k = 0; k < 6; ++k)
                    six[k] = corners[QUAD[k]];
                device->drawTriangles(texture, six, 6, loose, 6);
                (void)device->readPixelArea({ 0, 0, 1, 1 });
            };
            device->beginFrame(0x204060);
            Vertex corners[4];
            rectangle(corners, 0, 0, 200, 100, 0xFFFFFF);
            call(corners, sceneryTexture);
            rectangle(corners, 30.5f, 30.5f, 40, 40, 0xFFFFFF);
            call(corners, sceneryTexture);
            if (c.cover.width > 0) {
                rectangle(corners, float(c.cover.x), float(c.cover.y), float(c.cover.width),
                    float(c.cover.height), c.holed ? 0xFFFFFF : 0x102030);
                call(corners, c.holed ? holedTexture : NO_TEXTURE);
            }
            rectangle(corners, float(c.frameAt.x), float(c.frameAt.y), float(c.frameAt.width),
                float(c.frameAt.height), 0xFFFFFF);
            const float middleX = float(c.frameAt.x + c.frameAt.width / 2),
                        middleY = float(c.frameAt.y + c.frameAt.height / 2);
            for (Vertex& corner : corners) {
                const float dx = corner.x - middleX, dy = corner.y - middleY;
                corner.x = middleX + dx * std::cos(c.turn) - dy * std::sin(c.turn);
                corner.y = middleY + dx * std::sin(c.turn) + dy * std::cos(c.turn);
            }
            call(corners, frameTexture);
            rectangle(corners, 20, 20, 100, 50, 0xFFFFFF);
            call(corners, clearTexture);
            Bitmap picture = device->readPixels();
            for (TextureId texture : { sceneryTexture, frameTexture, clearTexture, holedTexture })
                device->destroyTexture(texture);
            return picture;
        };
        const Bitmap fast = draw(false), whole = draw(true);
        int differing = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                differing += fast.getPixel32(x, y) != whole.getPixel32(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0);
        // The frame's dot shows in its hole; where the whole cover lies, the scenery does not.
        if (c.turn == 0) {
            const int dotX = int(c.frameAt.x + c.frameAt.width * 200 / 400);
            const int dotY = int(c.frameAt.y + c.frameAt.height * 150 / 300);
            EXPECT_TRUE(colorNear(fast.getPixel32(dotX, dotY), 0xFFFFFF00, 40)) << dotX << "," << dotY;
        }
        if (c.cover.width >= 200 && !c.holed) {
            EXPECT_TRUE(colorNear(fast.getPixel32(60, 30), 0xFF102030, 8));
        }
    }
}

TEST_F(SdlRenderDeviceTest, ATextureDrawnTexelForPixelIsItsOwnPixelsUnderEitherFilter)
{
    // Fine detail at every alpha, smoothed: where each pixel centre meets a texel centre, the
    // picture is the texture's, exactly as a draw the device cannot see as a rectangle makes it.
    Bitmap detail = painted(120, 60, [](int x, int y) {
        return uint32_t((x * 37 + y * 11) & 0xFF) << 24 | uint32_t(x * 2) << 16 | uint32_t(y * 4) << 8
            | uint32_t((x * y) & 0xFF);
    });
    detail.setPixel32(7, 27, 0xFF123456);
    const TextureId texture = device->createTexture(detail, /*smoothing=*/true);
    auto draw = [&](bool asRectangle) {
        device->beginFrame(0x336699);
        Vertex corners[4];
        rectangle(corners, 17, 23, 120, 60, 0xFFFFFF);
        if (asRectangle) {
            device->drawTriangles(texture, corners, 4, QUAD, 6);
        } else {
            Vertex six[6];
            const int order[6] = { 0, 1, 2, 1, 3, 2 };
            for (int k = 0; k < 6; ++k)
                six[k] = corners[order[k]];
            const int plain[6] = { 0, 1, 2, 3, 4, 5 };
            device->drawTriangles(texture, six, 6, plain, 6);
        }
        return device->readPixels();
    };
    const Bitmap fast = draw(true), reference = draw(false);
    int differing = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            differing += fast.getPixel32(x, y) != reference.getPixel32(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
    // An opaque texel shows as itself.
    EXPECT_EQ(fast.getPixel32(17 + 7, 23 + 27), 0xFF123456u);
}

TEST_F(SdlRenderDeviceTest, RefusesEmptyTexturesAndImpossibleOutputs)
{
    std::vector<std::string> lines;
    setLogSink([&](LogLevel, std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(device->createTexture(Bitmap()), NO_TEXTURE);
    EXPECT_EQ(createOffscreenRenderDevice(0, 10), nullptr);
    setLogSink({});
    EXPECT_EQ(lines.size(), 2u);
}

}

namespace {

/// A texture of four flat quadrants: red, green / blue, white.
Bitmap quadrants(int width, int height)
{
    return painted(width, height, [&](int x, int y) {
        return y < height / 2 ? (x < width / 2 ? 0xFFFF0000 : 0xFF00FF00)
                              : (x < width / 2 ? 0xFF0000FF : 0xFFFFFFFF);
    });
}

}

// SDL 2.26's software triangles segfault or draw nothing past about a thousand pixels; the device
// must draw any turned quad on either renderer.
TEST(SdlRenderDeviceQuads, LargeTurnedTexturedQuadsDrawWholeOnEveryRenderer)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    struct Case {
        const char* name;
        int width, height; // the output
        int textureWidth, textureHeight;
        double scale, angle; // about the output's centre
    };
    const Case cases[] = {
        { "a 2048 x 1536 photo turned 90 degrees on its own size", 2048, 1536, 2048, 1536, 0.47, 1.5708 },
        { "the same, pinched to 1.25x on 1136 x 640", 1136, 640, 2048, 1536, 0.36, 1.5708 },
        { "800 x 600 at 90 degrees and 2x", 1136, 640, 800, 600, 2, 1.5708 },
        { "640 x 480 twisted at 4.25x on 480 x 320", 480, 320, 640, 480, 4.25, 0.3 },
        { "a 640 x 480 texture about 1250 pixels wide, twisted", 1136, 640, 640, 480, 1.95, -0.5 },
        { "far larger than the output", 1136, 640, 64, 64, 40, 0.1 },
    };
    for (OffscreenRenderer choice : { OffscreenRenderer::Gpu, OffscreenRenderer::Software }) {
        for (const Case& test : cases) {
            SCOPED_TRACE(
                std::string(test.name) + (choice == OffscreenRenderer::Gpu ? " (GL)" : " (software)"));
            auto device = createOffscreenRenderDevice(test.width, test.height, choice);
            ASSERT_NE(device, nullptr);
            TextureId texture = device->createTexture(quadrants(test.textureWidth, test.textureHeight));
            ASSERT_NE(texture, NO_TEXTURE);
            const double c = std::cos(test.angle) * test.scale, s = std::sin(test.angle) * test.scale;
            const double halfWidth = test.textureWidth / 2.0, halfHeight = test.textureHeight / 2.0;
            const double centreX = test.width / 2.0, centreY = test.height / 2.0;
            Vertex corners[4];
            for (int i = 0; i < 4; ++i) {
                const double x = i % 2 ? halfWidth : -halfWidth, y = i < 2 ? -halfHeight : halfHeight;
                corners[i] = { float(centreX + x * c - y * s), float(centreY + x * s + y * c), 1, 1, 1, 1,
                    float(i % 2), float(i / 2) };
            }
            device->beginFrame(0x000000);
            device->drawTriangles(texture, corners, 4, QUAD, 6);
            const Bitmap picture = device->readPixels();

            // Every probe shows the quadrant its place maps back to, or black outside the quad.
            int inside = 0, wrong = 0;
            for (int py = 4; py < test.height; py += 24) {
                for (int px = 4; px < test.width; px += 24) {
                    const double dx = px + 0.5 - centreX, dy = py + 0.5 - centreY;
                    const double u = (dx * c + dy * s) / (test.scale * test.scale) + halfWidth;
                    const double v = (-dx * s + dy * c) / (test.scale * test.scale) + halfHeight;
                    const double margin = 3 / test.scale + 1; // texels away from any edge
                    auto near = [&](double value, double edge) { return std::fabs(value - edge) < margin; };
                    if (near(u, 0) || near(u, halfWidth) || near(u, 2 * halfWidth) || near(v, 0)
                        || near(v, halfHeight) || near(v, 2 * halfHeight))
                        continue;
                    const bool in = u > 0 && u < 2 * halfWidth && v > 0 && v < 2 * halfHeight;
                    const uint32_t expected = !in ? 0xFF000000
                        : v < halfHeight          ? (u < halfWidth ? 0xFFFF0000 : 0xFF00FF00)
                                                  : (u < halfWidth ? 0xFF0000FF : 0xFFFFFFFF);
                    inside += in;
                    wrong += !colorNear(picture.getPixel32(px, py), expected);
                }
            }
            EXPECT_GT(inside, 50);
            EXPECT_EQ(wrong, 0);
        }
    }
}

namespace {

/// Opaque pixels of many colours, so that any channel turned around or row out of place shows.
Bitmap scrambled(int width, int height, uint32_t seed)
{
    Bitmap bitmap(width, height);
    uint32_t state = seed;
    for (auto& pixel : bitmap.pixels()) {
        state = state * 1664525u + 1013904223u;
        pixel = 0xFF000000u | (state >> 8);
    }
    return bitmap;
}

/// How many pixels of the drawn picture differ from `expected` in its top-left corner.
int pixelsUnlike(const Bitmap& drawn, const Bitmap& expected)
{
    int unlike = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            unlike += drawn.getPixel32(x, y) != expected.getPixel32(x, y);
    return unlike;
}

}

// Pixels reach a texture in the byte order its renderer keeps, a band of rows at a time: an odd
// width (a tail past the words turned together) and more rows than one band must all arrive whole,
// whether the texture is new or updated in place.
TEST(SdlRenderDeviceUploads, TexturesDrawnOneToOneShowExactlyTheirPixelsOnEveryRenderer)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    constexpr int WIDTH = 301, HEIGHT = 260;
    for (OffscreenRenderer choice : { OffscreenRenderer::Gpu, OffscreenRenderer::Software }) {
        SCOPED_TRACE(choice == OffscreenRenderer::Gpu ? "GL" : "software");
        auto device = createOffscreenRenderDevice(WIDTH, HEIGHT, choice);
        ASSERT_NE(device, nullptr);
        const Bitmap pictures[]
            = { scrambled(WIDTH, HEIGHT, 1), scrambled(WIDTH, HEIGHT, 2), Bitmap(WIDTH, HEIGHT, 0xFF123456) };
        TextureId texture = device->createTexture(pictures[0], /*smoothing=*/false);
        ASSERT_NE(texture, NO_TEXTURE);
        Vertex corners[4];
        rectangle(corners, 0, 0, WIDTH, HEIGHT, 0xFFFFFF);
        for (size_t i = 0; i < std::size(pictures); ++i) {
            SCOPED_TRACE("picture " + std::to_string(i));
            if (i > 0) {
                ASSERT_TRUE(device->updateTexture(texture, pictures[i]));
            }
            device->beginFrame(0x000000);
            device->drawTriangles(texture, corners, 4, QUAD, 6);
            EXPECT_EQ(pixelsUnlike(device->readPixels(), pictures[i]), 0);
        }
    }
}

// A texture made while a frame is being drawn leaves the frame's other textures as they were.
TEST(SdlRenderDeviceUploads, ATextureMadeMidFrameLeavesTheOthersDrawingTheirOwnPixels)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    for (OffscreenRenderer choice : { OffscreenRenderer::Gpu, OffscreenRenderer::Software }) {
        SCOPED_TRACE(choice == OffscreenRenderer::Gpu ? "GL" : "software");
        auto device = createOffscreenRenderDevice(120, 40, choice);
        ASSERT_NE(device, nullptr);
        const Bitmap first = scrambled(40, 40, 7), second = scrambled(40, 40, 8);
        const TextureId early = device->createTexture(first, /*smoothing=*/false);
        Vertex corners[4];
        device->beginFrame(0x000000);
        rectangle(corners, 0, 0, 40, 40, 0xFFFFFF);
        device->drawTriangles(early, corners, 4, QUAD, 6);
        const TextureId late = device->createTexture(second, /*smoothing=*/false);
        rectangle(corners, 40, 0, 40, 40, 0xFFFFFF);
        device->drawTriangles(early, corners, 4, QUAD, 6);
        rectangle(corners, 80, 0, 40, 40, 0xFFFFFF);
        device->drawTriangles(late, corners, 4, QUAD, 6);
        const Bitmap drawn = device->readPixels();
        EXPECT_EQ(pixelsUnlike(drawn.crop({ 0, 0, 40, 40 }), first), 0);
        EXPECT_EQ(pixelsUnlike(drawn.crop({ 40, 0, 40, 40 }), first), 0);
        EXPECT_EQ(pixelsUnlike(drawn.crop({ 80, 0, 40, 40 }), second), 0);
    }
}

// A recording replaces a texture's pixels while the frame before may still be drawing from it: the
// frames it draws match a plain device's, pixel for pixel, however the texture is scaled, tinted
// and blended, and each shows the pixels it was given.
TEST(SdlRenderDeviceUploads, ARecordingShowsEachReplacementOfATextureAsAPlainDeviceDoes)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    constexpr int SIZE = 64;
    std::vector<Bitmap> given;
    for (uint32_t i = 0; i < 4; ++i) {
        Bitmap picture = scrambled(SIZE, SIZE, 20 + i);
        for (auto& pixel : picture.pixels())
            pixel = (pixel & 0x00FFFFFFu) | ((pixel & 0x3u) * 0x55u) << 24; // four levels of alpha
        given.push_back(std::move(picture));
    }
    std::vector<Bitmap> frames[2];
    for (int recording = 0; recording < 2; ++recording) {
        auto device = createOffscreenRenderDevice(160, 120);
        ASSERT_NE(device, nullptr);
        if (recording) drawForRecording(*device);
        const TextureId smooth = device->createTexture(given[0], /*smoothing=*/true);
        const TextureId sharp = device->createTexture(given[0], /*smoothing=*/false);
        for (size_t i = 0; i < given.size(); ++i) {
            if (i > 0) {
                ASSERT_TRUE(device->updateTexture(smooth, given[i]));
                ASSERT_TRUE(device->updateTexture(sharp, given[i]));
                // The frame before is read only now, after its textures were replaced.
                frames[recording].push_back(device->readPixels());
            }
            Vertex corners[4];
            device->beginFrame(0x336699);
            rectangle(corners, 3, 5, SIZE * 1.5f, SIZE * 1.5f, 0xFFC080, 0.75f);
            device->drawTriangles(smooth, corners, 4, QUAD, 6);
            rectangle(corners, 90, 10, SIZE, SIZE, 0xFFFFFF);
            device->drawTriangles(sharp, corners, 4, QUAD, 6);
            startDrawing(*device);
        }
        frames[recording].push_back(device->readPixels());
    }
    ASSERT_EQ(frames[0].size(), given.size());
    ASSERT_EQ(frames[1].size(), given.size());
    for (size_t i = 0; i < given.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(pixelsUnlike(frames[1][i], frames[0][i]), 0);
        // Where a texel is opaque the sharp copy shows it as given.
        int opaque = 0, unlike = 0;
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x) {
                const uint32_t texel = given[i].getPixel32(x, y);
                if (texel >> 24 != 0xFF) continue;
                ++opaque;
                unlike += frames[1][i].getPixel32(90 + x, 10 + y) != texel;
            }
        EXPECT_GT(opaque, SIZE * SIZE / 8);
        EXPECT_EQ(unlike, 0);
    }
}
