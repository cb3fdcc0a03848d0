/*
 * Checks that an image draws the right part of its texture, at the right size and tint, by reading
 * the vertices a recording device received. Sizes are in units, which are the bitmap's pixels
 * divided by the texture's scale. The cases also cover a change of texture, several images sharing
 * one draw call and a texture disposed while images still use it.
 */
#include <gtest/gtest.h>
#include <scene/Image.h>
#include <scene/Renderer.h>
#include <support/RecordingRenderDevice.h>

using namespace scene;
using support::RecordingRenderDevice;

namespace {

class ImageTest : public ::testing::Test {
protected:
    // The reference points into the device's recorded calls, so read it before rendering again.
    const RecordingRenderDevice::DrawCall& onlyCall()
    {
        renderer.render();
        EXPECT_EQ(device.drawCalls().size(), 1u);
        // Static, because a reference is returned and has to stay valid after the function ends.
        static RecordingRenderDevice::DrawCall none;
        return device.drawCalls().empty() ? none : device.drawCalls()[0];
    }

    RecordingRenderDevice device;
    Renderer renderer { device, nullptr, nullptr, 480, 320 };
};

TEST_F(ImageTest, DrawsItsTextureRegionTintedByItsColour)
{
    // At scale 2 the 100 x 40 pixels are 50 x 20 units.
    auto atlas = Texture::fromBitmap(platform::Bitmap(100, 40), 2);
    auto region = Texture::fromTexture(atlas, { 10, 0, 20, 10 });
    auto image = std::make_shared<Image>(region);
    image->setPosition(5, 6);
    image->setColor(0x00FF00);
    renderer.setRoot(image);

    EXPECT_DOUBLE_EQ(image->width(), 20);
    EXPECT_DOUBLE_EQ(image->height(), 10);
    const auto& call = onlyCall();
    EXPECT_EQ(call.texture, atlas->id());
    ASSERT_EQ(call.vertices.size(), 4u);
    EXPECT_EQ(call.bounds(), (platform::Rectangle { 5, 6, 20, 10 }));
    // The region spans x 10..30 of 50 units, so u runs from 0.2 to 0.6, and y 0..10 of 20, so v
    // ends at 0.5.
    EXPECT_FLOAT_EQ(call.vertices[0].u, 0.2f);
    EXPECT_FLOAT_EQ(call.vertices[0].v, 0);
    EXPECT_FLOAT_EQ(call.vertices[3].u, 0.6f);
    EXPECT_FLOAT_EQ(call.vertices[3].v, 0.5f);
    for (const auto& vertex : call.vertices) {
        EXPECT_FLOAT_EQ(vertex.r, 0);
        EXPECT_FLOAT_EQ(vertex.g, 1);
        EXPECT_FLOAT_EQ(vertex.a, 1);
    }
}

TEST_F(ImageTest, KeepsItsSizeOnANewTextureUntilReadjusted)
{
    auto image = std::make_shared<Image>(Texture::fromBitmap(platform::Bitmap(20, 10)));
    image->setScale(2);
    image->setTexture(Texture::fromBitmap(platform::Bitmap(60, 40), 2)); // 30 x 20 units
    // Still 20 * 2: the new picture is fitted into the old size. Readjusting takes its 30 x 20
    // units, which the scale of 2 turns into 60 x 40.
    EXPECT_DOUBLE_EQ(image->width(), 40);
    image->readjustSize();
    EXPECT_DOUBLE_EQ(image->width(), 60);
    EXPECT_DOUBLE_EQ(image->height(), 40);
}

TEST_F(ImageTest, ImagesOfOneTextureShareACallAndAFreedTextureDrawsNothing)
{
    auto texture = Texture::fromBitmap(platform::Bitmap(8, 8));
    auto layer = std::make_shared<Sprite>();
    for (int i = 0; i < 3; ++i)
        layer->addChild(std::make_shared<Image>(texture)).setX(i * 10);
    renderer.setRoot(layer);
    const auto& call = onlyCall();
    // Three quads of two triangles each, in a single call.
    EXPECT_EQ(call.triangleCount(), 6);

    // The images still hold the texture object, so drawing has to notice that it was freed and
    // skip them without the device reporting a fault.
    texture->dispose();
    renderer.render();
    EXPECT_TRUE(device.drawCalls().empty());
    EXPECT_TRUE(device.faults().empty());
}

}
