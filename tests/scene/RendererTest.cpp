#include <gtest/gtest.h>
#include <numbers>
#include <platform/OffscreenRenderDevice.h>
#include <scene/DisplayObjectContainer.h>
#include <scene/Image.h>
#include <scene/Renderer.h>
#include <scene/TouchEvent.h>
#include <string>
#include <support/PixelProbe.h>
#include <support/RecordingRenderDevice.h>
#include <vector>

using namespace scene;
using support::colorNear;
using support::RecordingRenderDevice;

namespace {

platform::PointerEvents tapDown(double x, double y)
{
    platform::PointerEvent down;
    down.kind = platform::PointerEvent::Kind::Down;
    down.x = x;
    down.y = y;
    return { down };
}

/// A renderer on a recording device whose root has a touchable quad, listeners that log each
/// stage of a frame with the frames drawn so far, and a delayed call on the global scheduler.
class RendererFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto root = std::make_shared<Sprite>();
        root->addChild(std::make_shared<Quad>(100, 100));
        root->addEventListener(Event::TOUCH, [this](Event&) { log("touch"); });
        root->addEventListener(Event::ENTER_FRAME,
            [this](Event& event) { log("enterFrame " + std::to_string(event.dataAs<double>())); });
        renderer.setRoot(root);
        globalScheduler().delayCall([this] { log("delayed"); }, 0.01);
    }
    void log(const std::string& what) { events.push_back(what + " @" + std::to_string(device.frameCount())); }

    RecordingRenderDevice device { 480, 320 };
    Renderer renderer { device, nullptr, nullptr, 480, 320 };
    std::vector<std::string> events;
};

TEST_F(RendererFrameTest, AFrameIsTouchesThenSchedulerThenEnterFrameThenDrawing)
{
    renderer.start();
    renderer.nextFrame(0.02, tapDown(10, 10));
    const std::vector<std::string> expected = { "touch @0", "delayed @0", "enterFrame 0.020000 @0" };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(device.frameCount(), 1);
    EXPECT_EQ(device.presentCount(), 1);
    EXPECT_EQ(device.triangleCount(), 2);
}

TEST_F(RendererFrameTest, AStoppedRendererDrawsNothingAndHandlesNothing)
{
    renderer.nextFrame(0.5, tapDown(10, 10)); // a new renderer waits to be started
    renderer.start();
    renderer.stop();
    renderer.nextFrame(0.5, tapDown(10, 10));
    renderer.processPointers(tapDown(10, 10));
    renderer.advanceTime(0.5);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(device.frameCount(), 0);
    EXPECT_DOUBLE_EQ(renderer.scheduler().elapsedTime(), 0);

    // Started again, it carries on where it was: the delayed call had not yet run.
    renderer.start();
    renderer.nextFrame(0.02);
    EXPECT_EQ(events, (std::vector<std::string> { "delayed @0", "enterFrame 0.020000 @0" }));
    EXPECT_EQ(device.frameCount(), 1);
}

TEST_F(RendererFrameTest, StoppingDuringAFrameSkipsItsDrawing)
{
    renderer.root()->addEventListener(Event::ENTER_FRAME, [this](Event&) { renderer.stop(); });
    renderer.start();
    renderer.nextFrame(0.02);
    EXPECT_EQ(device.frameCount(), 0);
}

TEST(Renderer, RootViewportAndStageReachTheDevice)
{
    RecordingRenderDevice device(1136, 640);
    Renderer renderer(device, nullptr, nullptr, 568, 320);
    EXPECT_EQ(Renderer::current(), &renderer);
    EXPECT_EQ(&globalScheduler(), &renderer.scheduler());
    EXPECT_DOUBLE_EQ(device.logicalWidth(), 568);

    DisplayObject* created = nullptr;
    renderer.rootCreated.connect([&](DisplayObject& root) { created = &root; });
    auto root = std::make_shared<Sprite>();
    renderer.setRoot(root);
    EXPECT_EQ(created, root.get());
    EXPECT_EQ(root->stage(), &renderer.stage());

    renderer.setViewport({ 0, 40, 1136, 600 });
    renderer.setStageSize(568, 300);
    EXPECT_EQ(device.viewport(), (platform::Rectangle { 0, 40, 1136, 600 }));
    EXPECT_DOUBLE_EQ(device.logicalHeight(), 300);
    EXPECT_DOUBLE_EQ(renderer.stage().stageHeight(), 300);
    EXPECT_DOUBLE_EQ(renderer.contentScaleFactor(), 2);

    renderer.stage().setColor(0x123456);
    renderer.render();
    EXPECT_EQ(device.clearColor(), 0x123456u);

    {
        RecordingRenderDevice other;
        Renderer newer(other, nullptr, nullptr, 10, 10);
        EXPECT_EQ(Renderer::current(), &newer);
    }
    EXPECT_EQ(Renderer::current(), &renderer);
}

/// The real software device: what is drawn is what is captured.
class RendererPixelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = platform::createOffscreenRenderDevice(480, 320);
        ASSERT_NE(device, nullptr);
        renderer = std::make_unique<Renderer>(*device, nullptr, nullptr, 480, 320);
        renderer->stage().setColor(0xFFFFFF);
        root = std::make_shared<Sprite>();
        renderer->setRoot(root);
    }

    template <typename T> T& add(std::shared_ptr<T> object, double x, double y)
    {
        object->setPosition(x, y);
        root->addChild(object);
        return *object;
    }

    std::unique_ptr<platform::RenderDevice> device;
    std::unique_ptr<Renderer> renderer;
    std::shared_ptr<Sprite> root;
};

TEST_F(RendererPixelTest, CapturesWhatTheSceneDraws)
{
    add(std::make_shared<Quad>(40, 30, 0xFF0000), 10, 10);

    auto white = Texture::fromBitmap(platform::Bitmap(20, 20, 0xFFFFFFFF));
    add(std::make_shared<Image>(white), 100, 10).setColor(0x00FF00);

    auto clipped = std::make_shared<Sprite>();
    clipped->setClipRect(platform::Rectangle { 0, 0, 20, 20 });
    clipped->addChild(std::make_shared<Quad>(60, 60, 0x0000FF));
    add(clipped, 200, 10);

    platform::Bitmap barPixels(40, 10, 0xFF000000); // black along its first half, red along the second
    barPixels.fillRect({ 20, 0, 20, 10 }, 0xFFFF0000);
    auto bar = Texture::fromBitmap(barPixels);
    add(std::make_shared<Image>(bar), 300, 50).setRotation(std::numbers::pi / 2); // now x 290..300, y 50..90

    add(std::make_shared<Quad>(30, 30, 0x000000), 10, 100).setAlpha(0.5);

    auto doubleSize = Texture::fromBitmap(platform::Bitmap(40, 40, 0xFFFF00FF), 2);
    add(std::make_shared<Image>(doubleSize), 100, 100);

    platform::Bitmap picture = renderer->drawToBitmap();
    ASSERT_EQ(picture.width(), 480);
    ASSERT_EQ(picture.height(), 320);

    struct Probe {
        const char* what;
        int x, y;
        uint32_t color;
    };
    const Probe probes[] = {
        { "red quad", 12, 12, 0xFFFF0000 },
        { "red quad's far corner", 49, 39, 0xFFFF0000 },
        { "right of the red quad", 51, 20, 0xFFFFFFFF },
        { "tinted image", 110, 20, 0xFF00FF00 },
        { "inside the clip", 215, 15, 0xFF0000FF },
        { "right of the clip", 225, 15, 0xFFFFFFFF },
        { "below the clip", 215, 35, 0xFFFFFFFF },
        { "rotated bar, first half", 295, 55, 0xFF000000 },
        { "rotated bar, second half", 295, 85, 0xFFFF0000 },
        { "where the bar lay unturned", 320, 55, 0xFFFFFFFF },
        { "half black over white", 20, 110, 0xFF808080 },
        { "2x texture, inside 20 units", 118, 118, 0xFFFF00FF },
        { "2x texture, beyond 20 units", 122, 110, 0xFFFFFFFF },
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.what);
        EXPECT_TRUE(colorNear(picture.getPixel32(probe.x, probe.y), probe.color));
    }
}

TEST_F(RendererPixelTest, ScalesTheStageIntoTheViewport)
{
    renderer->setStageSize(240, 160); // two pixels per unit
    add(std::make_shared<Quad>(10, 10, 0x0000FF), 10, 10);
    platform::Bitmap picture = renderer->drawToBitmap();
    EXPECT_TRUE(colorNear(picture.getPixel32(21, 21), 0xFF0000FF));
    EXPECT_TRUE(colorNear(picture.getPixel32(38, 38), 0xFF0000FF));
    EXPECT_TRUE(colorNear(picture.getPixel32(41, 30), 0xFFFFFFFF));
    EXPECT_TRUE(colorNear(picture.getPixel32(18, 30), 0xFFFFFFFF));
}

}
