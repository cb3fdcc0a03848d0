/*
 * Drives a Renderer through whole frames and checks them in two ways: on a recording device by
 * counting frames and logging events, and on an offscreen device by reading pixels of the captured
 * bitmap. nextFrame handles touches, advances the scheduler, sends the enter-frame event and then
 * draws, but only while the renderer is started, and it draws only when something has changed.
 * render and drawToBitmap draw without a start. A new Renderer also becomes the current one, so
 * globalScheduler in these tests means the scheduler of the renderer under test.
 */
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <platform/OffscreenRenderDevice.h>
#include <scene/DisplayObjectContainer.h>
#include <scene/Image.h>
#include <scene/Quad.h>
#include <scene/Renderer.h>
#include <scene/TouchEvent.h>
#include <scene/Tween.h>
#include <string>
#include <support/PixelProbe.h>
#include <support/RecordingRenderDevice.h>
#include <vector>

using namespace scene;
using support::colorNear;
using support::RecordingRenderDevice;

namespace {

// The pointer input of one frame: a single press at (x, y) with no release after it.
platform::PointerEvents tapDown(double x, double y)
{
    platform::PointerEvent down;
    down.kind = platform::PointerEvent::Kind::Down;
    down.x = x;
    down.y = y;
    return { down };
}

/// How many pixels of `drawn` differ from those of `expected`, a picture of the same size.
int pixelsUnlike(const platform::Bitmap& drawn, const platform::Bitmap& expected)
{
    int unlike = 0;
    // The loops follow the size of drawn alone, so callers assert equal width and height first.
    // The comparison is exact, and each differing pixel adds 1.
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            unlike += drawn.getPixel32(x, y) != expected.getPixel32(x, y);
    return unlike;
}

/// A renderer on a recording device whose root has a touchable quad, listeners that log each
/// stage of a frame with the frames drawn so far, and a delayed call on the global scheduler.
class RendererFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto root = std::make_shared<Sprite>();
        root->addChild(std::make_shared<Quad>(100, 100));
        // The listener sits on the root while the tap lands on the quad below it, so a logged
        // touch has also travelled up to the parent.
        root->addEventListener(Event::TOUCH, [this](Event&) { log("touch"); });
        root->addEventListener(Event::ENTER_FRAME,
            [this](Event& event) { log("enterFrame " + std::to_string(event.dataAs<double>())); });
        renderer.setRoot(root);
        // This is the scheduler of the renderer above, so the call waits for that renderer to
        // advance. The delay of 0.01 is shorter than the 0.02 steps of the tests, so the first
        // frame that is handled runs it.
        globalScheduler().delayCall([this] { log("delayed"); }, 0.01);
    }
    // The frame count is read at the moment of the event: "@0" means that nothing had been drawn
    // yet.
    void log(const std::string& what) { events.push_back(what + " @" + std::to_string(device.frameCount())); }

    RecordingRenderDevice device { 480, 320 };
    Renderer renderer { device, nullptr, nullptr, 480, 320 };
    std::vector<std::string> events;
};

TEST_F(RendererFrameTest, AFrameIsTouchesThenSchedulerThenEnterFrameThenDrawing)
{
    renderer.start();
    renderer.nextFrame(0.02, tapDown(10, 10));
    // All three entries carry @0 because drawing is the last step of the frame; the count becomes
    // 1 only after the enter-frame listener has returned.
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
    // The separate steps of a frame obey the stopped state too, not only nextFrame.
    renderer.processPointers(tapDown(10, 10));
    renderer.advanceTime(0.5);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(device.frameCount(), 0);
    // Time that passes while stopped is dropped, not saved up. That is why the frame after the
    // restart reports 0.020000 and not the sum of the steps, and why the earlier taps do not show
    // up in its log.
    EXPECT_DOUBLE_EQ(renderer.scheduler().elapsedTime(), 0);

    // Started again, it carries on where it was: the delayed call had not yet run.
    renderer.start();
    renderer.nextFrame(0.02);
    EXPECT_EQ(events, (std::vector<std::string> { "delayed @0", "enterFrame 0.020000 @0" }));
    EXPECT_EQ(device.frameCount(), 1);
}

TEST_F(RendererFrameTest, StoppingDuringAFrameSkipsItsDrawing)
{
    // The stop arrives when the frame has already begun, so the running state has to be looked at
    // again between the enter-frame event and the drawing.
    renderer.root()->addEventListener(Event::ENTER_FRAME, [this](Event&) { renderer.stop(); });
    renderer.start();
    renderer.nextFrame(0.02);
    EXPECT_EQ(device.frameCount(), 0);
}

TEST(Renderer, RootViewportAndStageReachTheDevice)
{
    // An output of 1136 by 640 pixels for a stage of 568 by 320 units: the factor of 2 makes a
    // mix-up of pixels and units show in the checks below.
    RecordingRenderDevice device(1136, 640);
    Renderer renderer(device, nullptr, nullptr, 568, 320);
    EXPECT_EQ(Renderer::current(), &renderer);
    EXPECT_EQ(&globalScheduler(), &renderer.scheduler());
    EXPECT_DOUBLE_EQ(device.logicalWidth(), 568);

    DisplayObject* created = nullptr;
    // Connected before setRoot, since the signal is sent during that call.
    renderer.rootCreated.connect([&](DisplayObject& root) { created = &root; });
    auto root = std::make_shared<Sprite>();
    renderer.setRoot(root);
    EXPECT_EQ(created, root.get());
    EXPECT_EQ(root->stage(), &renderer.stage());

    // Viewport and stage shrink together: 1136 / 568 and 600 / 300 are both 2, so the content
    // scale factor stays the same.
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
        // The newer renderer is current only while it lives; when it is destroyed the role returns
        // to the one before. Its device is declared first and so outlives it.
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
        // A fatal failure ends SetUp here, before the null device is dereferenced, and googletest
        // then skips the test body.
        ASSERT_NE(device, nullptr);
        renderer = std::make_unique<Renderer>(*device, nullptr, nullptr, 480, 320);
        // With a white stage, a probe that expects 0xFFFFFFFF checks that nothing was drawn at
        // that spot.
        renderer->stage().setColor(0xFFFFFF);
        root = std::make_shared<Sprite>();
        renderer->setRoot(root);
    }

    // Puts the object on the root and returns it as its own type, so that calls such as setColor
    // can follow directly. The reference stays valid after the argument is gone because the root
    // keeps the object as a child.
    template <typename T> T& add(std::shared_ptr<T> object, double x, double y)
    {
        object->setPosition(x, y);
        root->addChild(object);
        return *object;
    }

    // Destroyed in reverse order, so the renderer goes before the device it refers to.
    std::unique_ptr<platform::RenderDevice> device;
    std::unique_ptr<Renderer> renderer;
    std::shared_ptr<Sprite> root;
};

TEST_F(RendererPixelTest, CapturesWhatTheSceneDraws)
{
    add(std::make_shared<Quad>(40, 30, 0xFF0000), 10, 10);

    auto white = Texture::fromBitmap(platform::Bitmap(20, 20, 0xFFFFFFFF));
    // The colour multiplies the texture: white times 0x00FF00 gives pure green.
    add(std::make_shared<Image>(white), 100, 10).setColor(0x00FF00);

    auto clipped = std::make_shared<Sprite>();
    // The clip is in the container's own coordinates, so at (200, 10) it leaves x 200..220 and y
    // 10..30 of the 60 by 60 quad. The probes at x 225 and y 35 would be blue without it.
    clipped->setClipRect(platform::Rectangle { 0, 0, 20, 20 });
    clipped->addChild(std::make_shared<Quad>(60, 60, 0x0000FF));
    add(clipped, 200, 10);

    platform::Bitmap barPixels(40, 10, 0xFF000000); // black along its first half, red along the second
    // After the turn the bar's length runs down the screen: black fills y 50..70 and red y 70..90,
    // so the probes at y 55 and 85 also catch a turn in the wrong direction.
    barPixels.fillRect({ 20, 0, 20, 10 }, 0xFFFF0000);
    auto bar = Texture::fromBitmap(barPixels);
    add(std::make_shared<Image>(bar), 300, 50).setRotation(std::numbers::pi / 2); // now x 290..300, y 50..90

    // Black at half alpha over white leaves 255 * 0.5 = 127.5 in each channel, about 0x80.
    add(std::make_shared<Quad>(30, 30, 0x000000), 10, 100).setAlpha(0.5);

    // 40 pixels at a scale of 2 make an image of 20 units, so it covers 100..120: x 118 lies
    // inside and x 122 outside.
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
    // Stage and output are both 480 by 320, so probe positions equal scene coordinates. The red
    // quad spans x 10..50, which makes pixel 49 its last column. Expected colours carry an opaque
    // alpha byte in front of the RGB value given to the objects.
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

TEST_F(RendererPixelTest, AnAreaDrawnAloneMatchesThatAreaOfTheWholePicture)
{
    renderer->setStageSize(240, 160); // two pixels per unit, so that clips round
    // At two pixels per unit 7.3 becomes 14.6 and 5.6 becomes 11.2, so the edges fall inside
    // pixels, and an area drawn with a slightly different offset could cover other pixels than the
    // whole picture does.
    add(std::make_shared<Quad>(33, 21, 0xFF0000), 7.3, 5.6);
    auto clipped = std::make_shared<Sprite>();
    clipped->setClipRect(platform::Rectangle { 0, 0, 15, 15 });
    clipped->addChild(std::make_shared<Quad>(60, 60, 0x0000FF));
    add(clipped, 30, 12).setRotation(0.3);
    add(std::make_shared<Quad>(30, 30, 0x000000), 50, 40).setAlpha(0.5);
    const platform::Bitmap whole = renderer->drawToBitmap();

    // Areas are in output pixels, not stage units, as whole.crop takes the same rectangle. The
    // third one, rows 77..82, crosses the top edge of the translucent quad at 40 * 2 = 80; the
    // last one ends exactly at the output's right and bottom edges.
    const platform::Rectangle areas[]
        = { { 10, 8, 70, 50 }, { 0, 0, 480, 320 }, { 101, 77, 3, 5 }, { 400, 300, 80, 20 } };
    for (const auto& area : areas) {
        SCOPED_TRACE(
            testing::Message() << area.x << "," << area.y << " " << area.width << "x" << area.height);
        const platform::Bitmap part = renderer->drawToBitmap(area);
        const platform::Bitmap expected = whole.crop(area);
        ASSERT_EQ(part.width(), expected.width());
        ASSERT_EQ(part.height(), expected.height());
        EXPECT_EQ(pixelsUnlike(part, expected), 0);
    }
}

// An area is painted over afresh, whatever the device held before, on both renderers and with the
// viewport below a status bar, where the area's rows above the viewport are the clearing colour.
TEST(RendererAreaTest, AnAreaIsPaintedAfreshOverWhateverTheDeviceHeld)
{
    struct Case {
        const char* name;
        platform::OffscreenRenderer renderer;
        platform::Rectangle viewport;
    };
    const Case cases[] = {
        { "GL, whole output", platform::OffscreenRenderer::Gpu, { 0, 0, 480, 320 } },
        { "GL, below a status bar", platform::OffscreenRenderer::Gpu, { 0, 20, 480, 300 } },
        { "software, whole output", platform::OffscreenRenderer::Software, { 0, 0, 480, 320 } },
        { "software, below a status bar", platform::OffscreenRenderer::Software, { 0, 20, 480, 300 } },
    };
    // With a viewport that starts at row 20, the last area, rows 10..40, has ten rows above the
    // viewport and twenty inside it.
    const platform::Rectangle areas[] = { { 10, 8, 70, 50 }, { 0, 0, 480, 320 }, { 101, 77, 3, 5 },
        { 400, 300, 80, 20 }, { 30, 10, 40, 30 } };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto device = platform::createOffscreenRenderDevice(480, 320, test.renderer);
        ASSERT_NE(device, nullptr);
        Renderer renderer(*device, nullptr, nullptr, 240, 160); // two pixels per unit, so that clips round
        renderer.stage().setColor(0x336699);
        auto root = std::make_shared<Sprite>();
        renderer.setRoot(root);
        renderer.setViewport(test.viewport);
        auto add = [&](std::shared_ptr<DisplayObject> object, double x, double y) -> DisplayObject& {
            object->setPosition(x, y);
            root->addChild(object);
            return *object;
        };
        add(std::make_shared<Quad>(33, 21, 0xFF0000), 7.3, 5.6);
        auto clipped = std::make_shared<Sprite>();
        clipped->setClipRect(platform::Rectangle { 0, 0, 15, 15 });
        clipped->addChild(std::make_shared<Quad>(60, 60, 0x0000FF));
        add(clipped, 30, 12).setRotation(0.3);
        add(std::make_shared<Quad>(30, 30, 0x000000), 50, 40).setAlpha(0.5);
        // Taken before the cover is added, so it serves as the reference for each area in turn.
        const platform::Bitmap whole = renderer.drawToBitmap();

        // A cover over everything on another stage colour, drawn and then taken away: the device
        // holds it, the scene not.
        auto cover = std::make_shared<Quad>(400, 400, 0x00FF00);
        // From -50 the 400 units reach to 350 in both directions, past the edges of the 240 by 160
        // stage.
        add(cover, -50, -50);
        for (const auto& area : areas) {
            SCOPED_TRACE(
                testing::Message() << area.x << "," << area.y << " " << area.width << "x" << area.height);
            // This full drawing leaves green, and the yellow clearing colour outside the viewport,
            // on the device. The scene itself has neither, so a pixel that the area drawing fails
            // to repaint differs from the reference. Cover and stage colour must both be put back
            // before the area is drawn.
            cover->setVisible(true);
            renderer.stage().setColor(0xFFFF00);
            (void)renderer.drawToBitmap();
            cover->setVisible(false);
            renderer.stage().setColor(0x336699);
            const platform::Bitmap part = renderer.drawToBitmap(area);
            const platform::Bitmap expected = whole.crop(area);
            ASSERT_EQ(part.width(), expected.width());
            ASSERT_EQ(part.height(), expected.height());
            EXPECT_EQ(pixelsUnlike(part, expected), 0);
        }
    }
}

TEST_F(RendererPixelTest, ScalesTheStageIntoTheViewport)
{
    renderer->setStageSize(240, 160); // two pixels per unit
    add(std::make_shared<Quad>(10, 10, 0x0000FF), 10, 10);
    // The quad spans 10..20 units and so pixels 20..40 each way: 21 and 38 lie just inside, 18 and
    // 41 just outside.
    platform::Bitmap picture = renderer->drawToBitmap();
    EXPECT_TRUE(colorNear(picture.getPixel32(21, 21), 0xFF0000FF));
    EXPECT_TRUE(colorNear(picture.getPixel32(38, 38), 0xFF0000FF));
    EXPECT_TRUE(colorNear(picture.getPixel32(41, 30), 0xFFFFFFFF));
    EXPECT_TRUE(colorNear(picture.getPixel32(18, 30), 0xFFFFFFFF));
}

}

namespace {

/// A screen on a recording device: a quad, an image of its own texture and a clipped container,
/// drawn once and then left alone.
struct IdleScreen {
    IdleScreen()
    {
        // The children are added in the order quad, image, clipped, which is also the order of
        // their draw calls; the tests below rely on these positions.
        root = std::make_shared<Sprite>();
        renderer.setRoot(root);
        quad = std::make_shared<Quad>(50, 50, 0x336699);
        root->addChild(quad);
        texture = Texture::fromBitmap(platform::Bitmap(8, 8, 0xFF00FF00));
        image = std::make_shared<Image>(texture);
        root->addChild(image);
        // It starts without a clip rectangle, so the first setClipRect on it is a real change.
        clipped = std::make_shared<Sprite>();
        clipped->addChild(std::make_shared<Quad>(200, 200));
        root->addChild(clipped);
        // Frames are ignored before start, so this has to come before the first nextFrame, which
        // draws the screen and brings the frame count to 1.
        renderer.start();
        renderer.nextFrame(1.0 / 60);
    }

    /// Frames drawn by `frames` more frames of a sixtieth of a second.
    int framesDrawn(int frames = 1)
    {
        const int before = device.frameCount();
        for (int frame = 0; frame < frames; ++frame)
            renderer.nextFrame(1.0 / 60);
        return device.frameCount() - before;
    }

    RecordingRenderDevice device { 480, 320 };
    Renderer renderer { device, nullptr, nullptr, 480, 320 };
    std::shared_ptr<Sprite> root;
    std::shared_ptr<Quad> quad;
    std::shared_ptr<Texture> texture;
    std::shared_ptr<Image> image;
    std::shared_ptr<Sprite> clipped;
};

}

TEST(RendererChanges, AnIdleScreenDrawsNoFramesAndEachChangeDrawsTheNextOne)
{
    IdleScreen screen;
    ASSERT_EQ(screen.device.frameCount(), 1);
    EXPECT_EQ(screen.framesDrawn(30), 0) << "nothing changed";
    EXPECT_EQ(screen.device.presentCount(), 1);

    struct Case {
        const char* change;
        std::function<void(IdleScreen&)> apply;
        int frames; // drawn by the next frame
    };
    // The rows run in order on one screen, so each starts from what the earlier ones left. After
    // the move the children are image, clipped, the new quad and quad, so removeChildAt(0) takes
    // out the image. The rows that change its texture, and those that clip the hidden container,
    // still expect a frame: a change counts even when its object is not on show.
    const Case cases[] = {
        { "a property", [](IdleScreen& s) { s.quad->setX(s.quad->x() + 1); }, 1 },
        { "a property set to what it was", [](IdleScreen& s) { s.quad->setX(s.quad->x()); }, 0 },
        { "alpha", [](IdleScreen& s) { s.image->setAlpha(0.5); }, 1 },
        { "visibility", [](IdleScreen& s) { s.clipped->setVisible(false); }, 1 },
        { "a colour", [](IdleScreen& s) { s.quad->setColor(0xFF0000); }, 1 },
        { "a child added", [](IdleScreen& s) { s.root->addChild(std::make_shared<Quad>(5, 5)); }, 1 },
        { "a child moved", [](IdleScreen& s) { s.root->setChildIndex(s.quad.get(), 3); }, 1 },
        { "a child removed", [](IdleScreen& s) { s.root->removeChildAt(0); }, 1 },
        { "texture content",
            [](IdleScreen& s) { ASSERT_TRUE(s.texture->uploadBitmap(platform::Bitmap(8, 8, 0xFFFF0000))); },
            1 },
        { "another texture",
            [](IdleScreen& s) {
                s.image->setTexture(Texture::fromBitmap(platform::Bitmap(8, 8, 0xFF0000FF)));
            },
            1 },
        { "a clip",
            [](IdleScreen& s) {
                s.clipped->setClipRect(platform::Rectangle { 0, 0, 20, 20 });
            },
            1 },
        { "the same clip",
            [](IdleScreen& s) {
                // This row needs the one before it: the same rectangle set again is not a change.
                s.clipped->setClipRect(platform::Rectangle { 0, 0, 20, 20 });
            },
            0 },
        { "the clip lifted", [](IdleScreen& s) { s.clipped->setClipRect(std::nullopt); }, 1 },
        { "the stage colour", [](IdleScreen& s) { s.renderer.stage().setColor(0x102030); }, 1 },
        { "the viewport",
            [](IdleScreen& s) {
                s.renderer.setViewport({ 0, 10, 480, 300 });
            },
            1 },
        { "a delayed call that changes nothing", [](IdleScreen&) { globalScheduler().delayCall([] {}, 0); },
            0 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.change);
        test.apply(screen);
        EXPECT_EQ(screen.framesDrawn(), test.frames);
        // Ten more frames without drawing show that one change costs one frame, and they leave
        // nothing pending for the next case.
        EXPECT_EQ(screen.framesDrawn(10), 0) << "idle again";
    }

    // A tween draws every frame while it runs, none in its delay and none after it ends.
    globalScheduler().tween(screen.quad, 0.25)->fadeTo(0.2).setDelay(0.1);
    // Five frames make 0.083 s, still within the delay of 0.1 s, which ends around the sixth.
    EXPECT_EQ(screen.framesDrawn(5), 0) << "in the delay";
    const int running = screen.framesDrawn(20);
    // A run of 0.25 s is 15 frames of a sixtieth. Rounding of the summed steps can add one where
    // the delay ends, so 16 is accepted too. Twenty frames are enough for the rest of the delay
    // and the whole run.
    EXPECT_GE(running, 15);
    EXPECT_LE(running, 16);
    EXPECT_NEAR(screen.quad->alpha(), 0.2, 1e-9);
    EXPECT_EQ(screen.framesDrawn(10), 0);

    // Screenshots always draw, and a renderer started again draws its first frame.
    const int before = screen.device.frameCount();
    screen.renderer.drawToBitmap();
    EXPECT_EQ(screen.device.frameCount(), before + 1);
    // Uses up any frame still due after the screenshot, so the one counted next comes from the
    // restart alone.
    screen.framesDrawn();
    screen.renderer.stop();
    screen.renderer.start();
    EXPECT_EQ(screen.framesDrawn(3), 1);
}

TEST(RendererChanges, WhatIsDrawnAfterIdleFramesIsTheCurrentTree)
{
    // The picture left on the device is the last presented one; the next change draws the whole
    // tree as it is then, not only what changed.
    IdleScreen screen;
    screen.framesDrawn(5);
    screen.quad->setY(7);
    ASSERT_EQ(screen.framesDrawn(), 1);
    // One call for each child: the textured image lies between the two plain quads and keeps them
    // from joining into one batch. Only the quad moved, yet the other two are sent again.
    ASSERT_EQ(screen.device.drawCalls().size(), 3u);
    EXPECT_DOUBLE_EQ(screen.device.drawCalls()[0].bounds().y, 7);
    EXPECT_EQ(screen.device.drawCalls()[1].texture, screen.texture->id());
}
