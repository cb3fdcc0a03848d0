/*
 * Checks a Quad from two sides: the geometry it reports through getBounds and hitTest, and the
 * vertices that reach the device when a Renderer draws it. The second test builds a small tree,
 * renders it and reads back the recorded draw call, so colour and alpha are checked as the device
 * receives them.
 */
#include <gtest/gtest.h>
#include <numbers>
#include <scene/DisplayObjectContainer.h>
#include <scene/Quad.h>
#include <scene/Renderer.h>
#include <support/RecordingRenderDevice.h>

using namespace scene;
using support::RecordingRenderDevice;

namespace {

class QuadTest : public ::testing::Test {
protected:
    RecordingRenderDevice device;
    // Declared after the device because it is built on it: members are initialised in this order
    // and destroyed in reverse.
    Renderer renderer { device, nullptr, nullptr, 480, 320 };
};

TEST_F(QuadTest, BoundsAndHitsFollowItsRectangle)
{
    auto holder = std::make_shared<Sprite>();
    auto quad = std::make_shared<Quad>(40, 20);
    holder->addChild(quad);
    quad->setPosition(100, 50);
    // A quarter turn takes local (x, y) to (-y, x), so the 40 by 20 quad placed at (100, 50)
    // covers x 80..100 and y 50..90 in the holder.
    quad->setRotation(std::numbers::pi / 2);

    platform::Rectangle bounds = quad->getBounds(holder.get());
    EXPECT_NEAR(bounds.x, 80, 1e-9);
    EXPECT_NEAR(bounds.y, 50, 1e-9);
    EXPECT_NEAR(bounds.width, 20, 1e-9);
    EXPECT_NEAR(bounds.height, 40, 1e-9);
    EXPECT_EQ(quad->getBounds(quad.get()), (platform::Rectangle { 0, 0, 40, 20 }));

    struct Case {
        Point local;
        bool visible, touchable, forTouch;
        bool hit;
    };
    // The right edge is exclusive: x = 39.9 hits and x = 40 misses. An invisible quad is never
    // hit, while touchable matters only when forTouch is set, as the last two rows show.
    const Case cases[] = {
        { { 0, 0 }, true, true, true, true },
        { { 39.9, 19.9 }, true, true, true, true },
        { { 40, 10 }, true, true, true, false },
        { { -0.1, 10 }, true, true, false, false },
        { { 10, 10 }, false, true, false, false },
        { { 10, 10 }, true, false, true, false },
        { { 10, 10 }, true, false, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.local.x << "," << c.local.y << " visible " << c.visible
                                        << " touchable " << c.touchable << " forTouch " << c.forTouch);
        quad->setVisible(c.visible);
        quad->setTouchable(c.touchable);
        EXPECT_EQ(quad->hitTest(c.local, c.forTouch), c.hit ? quad.get() : nullptr);
    }
}

TEST_F(QuadTest, SendsCornerColoursWithAlphaMultipliedDownTheTree)
{
    auto outer = std::make_shared<Sprite>();
    auto inner = std::make_shared<Sprite>();
    auto quad = std::make_shared<Quad>(10, 10, 0xFF8000);
    outer->setAlpha(0.5);
    inner->setAlpha(0.5);
    quad->setAlpha(0.8);
    quad->setVertexColor(3, 0x0000FF);
    quad->setVertexAlpha(3, 0.5);
    inner->addChild(quad);
    outer->addChild(inner);
    renderer.setRoot(outer);
    renderer.render();

    ASSERT_EQ(device.drawCalls().size(), 1u);
    const auto& call = device.drawCalls()[0];
    EXPECT_EQ(call.texture, platform::NO_TEXTURE);
    ASSERT_EQ(call.vertices.size(), 4u);
    EXPECT_FLOAT_EQ(call.vertices[0].r, 1);
    EXPECT_FLOAT_EQ(call.vertices[0].g, 128.0f / 255);
    EXPECT_FLOAT_EQ(call.vertices[0].b, 0);
    // Alpha multiplies down the tree: 0.5 * 0.5 * 0.8 = 0.2. Corner 3 has its own alpha of 0.5 on
    // top, which gives 0.1. The colour channels are not scaled by it, so red stays 1.
    EXPECT_FLOAT_EQ(call.vertices[0].a, 0.2f);
    EXPECT_FLOAT_EQ(call.vertices[3].b, 1);
    EXPECT_FLOAT_EQ(call.vertices[3].a, 0.1f);

    // Fully transparent somewhere up the tree: nothing is sent at all.
    outer->setAlpha(0);
    // The first render left one call on the device, so an empty list here also relies on each
    // frame starting a new list.
    renderer.render();
    EXPECT_TRUE(device.drawCalls().empty());
}

}
