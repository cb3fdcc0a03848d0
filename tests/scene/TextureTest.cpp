/*
 * Follows textures from creation to release and compares what they report with what the recording
 * device received. The fixture keeps a renderer on that device, and pixels given to fromBitmap
 * turn up there although the call names no device. Device records can still be looked up by id
 * after a texture is destroyed, so tests save the id before letting go of the texture. Sizes come
 * in two kinds throughout: units, which are pixels divided by the scale, and native pixels.
 */
#include <gtest/gtest.h>
#include <platform/Log.h>
#include <scene/DisplayObjectContainer.h>
#include <scene/Image.h>
#include <scene/Renderer.h>
#include <scene/Texture.h>
#include <support/RecordingRenderDevice.h>

using namespace scene;
using support::RecordingRenderDevice;

namespace {

class TextureTest : public ::testing::Test {
protected:
    RecordingRenderDevice device;
    // Held by pointer so that a test can destroy the renderer while the device lives on. Declared
    // after the device it uses, it is also destroyed before it.
    std::unique_ptr<Renderer> renderer = std::make_unique<Renderer>(device, nullptr, nullptr, 480, 320);
};

TEST_F(TextureTest, MeasuresItsPixelsOverItsScale)
{
    struct Case {
        int pixelWidth, pixelHeight;
        double scale;
        double width, height;
    };
    const Case cases[] = {
        { 200, 100, 1, 200, 100 },
        { 200, 100, 2, 100, 50 },
        { 3, 5, 2, 1.5, 2.5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixelWidth << "x" << c.pixelHeight << " at " << c.scale);
        auto texture
            = Texture::fromBitmap(platform::Bitmap(c.pixelWidth, c.pixelHeight, 0xFF112233), c.scale);
        EXPECT_DOUBLE_EQ(texture->width(), c.width);
        EXPECT_DOUBLE_EQ(texture->height(), c.height);
        EXPECT_EQ(texture->nativeWidth(), c.pixelWidth);
        EXPECT_EQ(texture->nativeHeight(), c.pixelHeight);
        const auto* record = device.texture(texture->id());
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->width, c.pixelWidth);
        EXPECT_EQ(record->pixels.getPixel32(0, 0), 0xFF112233u);
    }
}

TEST_F(TextureTest, UploadsOnlyBitmapsOfItsOwnSize)
{
    auto texture = Texture::fromBitmap(platform::Bitmap(8, 4, 0xFF000000), 2);
    // Regions are given in units: 2 x 2 at scale 2 covers 4 x 4 pixels. The 4 x 4 bitmap offered
    // to it below therefore fits and is still refused.
    auto region = Texture::fromTexture(texture, { 0, 0, 2, 2 });
    EXPECT_TRUE(texture->uploadBitmap(platform::Bitmap(8, 4, 0xFFFF0000)));
    EXPECT_FALSE(texture->uploadBitmap(platform::Bitmap(4, 2, 0xFF00FF00))); // its design size, not pixels
    EXPECT_FALSE(region->uploadBitmap(platform::Bitmap(4, 4, 0xFF00FF00))); // a region shares pixels
    const auto* record = device.texture(texture->id());
    // Only the accepted upload counts; neither the creation nor the two refused bitmaps add to it.
    EXPECT_EQ(record->updates, 1);
    EXPECT_EQ(record->pixels.getPixel32(7, 3), 0xFFFF0000u);
    EXPECT_EQ(device.liveTextureCount(), 1) << "an upload never makes a new texture";
}

TEST_F(TextureTest, SubTexturesMapTheirRegionOntoTheParentsPixels)
{
    auto atlas = Texture::fromBitmap(platform::Bitmap(200, 80), 2); // 100 x 40 units
    // Worked out against the atlas of 100 x 40 units: 25/100 and 10/40 give the corner (0.25,
    // 0.25), 50/100 and 20/40 give the size (0.5, 0.5).
    auto region = Texture::fromTexture(atlas, { 25, 10, 50, 20 });
    // The rectangle is relative to `region`, not to the atlas. Its x becomes 0.25 + 10/50 * 0.5 =
    // 0.35, its width 20/50 * 0.5 = 0.2 and its height 10/20 * 0.5 = 0.25.
    auto inner = Texture::fromTexture(region, { 10, 0, 20, 10 });

    EXPECT_EQ(region->id(), atlas->id());
    EXPECT_EQ(inner->id(), atlas->id());
    EXPECT_DOUBLE_EQ(region->width(), 50);
    EXPECT_EQ(region->nativeWidth(), 100);
    EXPECT_DOUBLE_EQ(region->scale(), 2);
    EXPECT_EQ(region->uvRect(), (platform::Rectangle { 0.25, 0.25, 0.5, 0.5 }));
    const auto& uv = inner->uvRect();
    EXPECT_DOUBLE_EQ(uv.x, 0.35);
    EXPECT_DOUBLE_EQ(uv.y, 0.25);
    EXPECT_DOUBLE_EQ(uv.width, 0.2);
    EXPECT_DOUBLE_EQ(uv.height, 0.25);
}

TEST_F(TextureTest, FreesItsPixelsWhenTheLastUserLetsGo)
{
    auto atlas = Texture::fromBitmap(platform::Bitmap(4, 4));
    platform::TextureId id = atlas->id();
    auto region = Texture::fromTexture(atlas, { 0, 0, 2, 2 });
    atlas.reset();
    EXPECT_FALSE(device.texture(id)->destroyed) << "a region keeps its parent's pixels";
    region.reset();
    EXPECT_TRUE(device.texture(id)->destroyed);

    auto early = Texture::fromBitmap(platform::Bitmap(4, 4));
    id = early->id();
    // Frees the pixels at once although `early` is still held. Letting go of it afterwards must
    // not free them a second time, which the fault list would show.
    early->dispose();
    EXPECT_TRUE(device.texture(id)->destroyed);
    EXPECT_EQ(early->id(), platform::NO_TEXTURE);
    EXPECT_FALSE(early->uploadBitmap(platform::Bitmap(4, 4)));
    early.reset();
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(device.faults().empty()) << device.faults().front();
}

TEST_F(TextureTest, OutlivingItsRendererTouchesNoDevice)
{
    auto texture = Texture::fromBitmap(platform::Bitmap(4, 4));
    platform::TextureId id = texture->id();
    renderer.reset();
    EXPECT_FALSE(texture->uploadBitmap(platform::Bitmap(4, 4)));
    texture.reset();
    // With the renderer gone the texture sends nothing more, not even the release of its pixels,
    // so the record stays as it was.
    EXPECT_FALSE(device.texture(id)->destroyed);
    EXPECT_TRUE(device.faults().empty());
}

TEST_F(TextureTest, RefusedByTheDeviceKeepsItsSizeAndSaysSo)
{
    std::vector<std::string> lines;
    platform::setLogSink([&](platform::LogLevel, std::string_view line) { lines.emplace_back(line); });
    device.setRefuseTextures(true);
    auto texture = Texture::fromBitmap(platform::Bitmap(64, 32), 2);
    // The sink writes into a local vector, so it is taken out before the checks, where a failing
    // ASSERT would leave the function with the sink still installed.
    platform::setLogSink({});
    EXPECT_EQ(texture->id(), platform::NO_TEXTURE);
    EXPECT_DOUBLE_EQ(texture->width(), 32);
    ASSERT_EQ(lines.size(), 1u);
    // The message gives the size in pixels, not the 32 x 16 units the texture measures.
    EXPECT_NE(lines[0].find("64 x 32"), std::string::npos) << lines[0];
}

TEST_F(TextureTest, PixelsMadeWhenDrawnReachTheDeviceWithTheFirstFrameThatShowsThem)
{
    auto texture = Texture::fromBitmapWhenDrawn(platform::Bitmap(8, 4, 0xFF112233), 2);
    auto hidden = Texture::fromBitmapWhenDrawn(platform::Bitmap(8, 4, 0xFF445566));
    auto dropped = Texture::fromBitmapWhenDrawn(platform::Bitmap(8, 4, 0xFF778899));
    EXPECT_DOUBLE_EQ(texture->width(), 4) << "its size is known before its pixels go anywhere";
    EXPECT_TRUE(texture->uploadBitmap(platform::Bitmap(8, 4, 0xFFFF0000))) << "new pixels wait in its place";
    EXPECT_FALSE(texture->uploadBitmap(platform::Bitmap(4, 4, 0xFFFF0000)));
    // Disposed while still waiting, so its pixels never reach the device and it has no id
    // afterwards.
    dropped->dispose();
    EXPECT_EQ(device.liveTextureCount(), 0);

    auto image = std::make_shared<Image>(texture);
    auto root = std::make_shared<Sprite>();
    root->addChild(image);
    auto off = std::make_shared<Image>(hidden);
    off->setVisible(false);
    root->addChild(off);
    renderer->setRoot(root);
    renderer->render();
    ASSERT_EQ(device.drawCalls().size(), 1u);
    // The id comes from the draw call, which ties the pixels checked below to what the frame drew.
    const auto* made = device.texture(device.drawCalls()[0].texture);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->pixels.getPixel32(7, 3), 0xFFFF0000u);
    // The upload made before drawing replaced the waiting bitmap, so the device sees one creation
    // and no update.
    EXPECT_EQ(made->updates, 0) << "made once, with the latest pixels";
    EXPECT_FALSE(texture->isWaiting());
    EXPECT_TRUE(hidden->isWaiting()) << "what no frame showed stays off the device";
    EXPECT_EQ(dropped->id(), platform::NO_TEXTURE);
    EXPECT_EQ(device.liveTextureCount(), 1);

    // make() sends the waiting pixels without a frame, which raises the live count from 1 to 2.
    hidden->make();
    EXPECT_EQ(device.texture(hidden->id())->pixels.getPixel32(0, 0), 0xFF445566u);
    EXPECT_EQ(device.liveTextureCount(), 2);
    EXPECT_TRUE(device.faults().empty()) << device.faults().front();
}

}
