/*
 * Drives a small two-object scene through the test harness and checks touches, virtual time,
 * screenshots, lookup by name, gestures, video recording and device services against known
 * numbers. The fixture builds a 960 x 640 pixel harness and boots it with a fresh root for each
 * test, so a point in design units is half its pixel value. The recording tests hand that harness
 * to driver::record with a scripted recorder, whose checksums and last picture show what was
 * written. The last test builds its own harness, because it needs a device profile and a startup
 * hook added before boot.
 */
#include <algorithm>
#include <cmath>
#include <driver/VideoRecording.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <platform/Codecs.h>
#include <platform/scripted/ScriptedVideoRecorder.h>
#include <scene/Button.h>
#include <scene/Quad.h>
#include <scene/Renderer.h>
#include <scene/Texture.h>
#include <scene/TouchEvent.h>
#include <scene/Tween.h>
#include <set>
#include <support/Harness.h>

using scene::DisplayObject;
using support::Harness;
using support::HarnessConfig;

namespace {

/// A root laid out in design units and scaled up like the app's, with a red box and a green button.
class TinyRoot : public scene::Sprite {
public:
    TinyRoot()
    {
        setName("root");
        setScale(2); // 960 x 640 pixels show 480 x 320 design units
        // Covers design units 10 to 50 across and 10 to 40 down, which is pixels 20 to 100 by 20
        // to 80. The pixel checks in the tests depend on these numbers.
        box = std::make_shared<scene::Quad>(40, 30, 0xFF0000);
        box->setName("box");
        box->setPosition(10, 10);
        addChild(box);
        // The 60 x 30 picture placed at (200, 100) spans 200 to 260 by 100 to 130, so its centre
        // is (230, 115), the point the tests tap and sample.
        button = std::make_shared<scene::Button>(
            scene::Texture::fromBitmap(platform::Bitmap(60, 30, 0xFF00AA00)));
        button->setName("button");
        button->setPosition(200, 100);
        // The handler captures this, so the button must not be triggered once its root is gone.
        button->addEventListener(scene::Event::TRIGGERED, [this](scene::Event&) { ++triggered; });
        addChild(button);
    }
    std::shared_ptr<scene::Quad> box;
    std::shared_ptr<scene::Button> button;
    int triggered = 0;
};

platform::VideoRecordingSettings harnessVideoOfSize(int width, int height)
{
    platform::VideoRecordingSettings settings;
    settings.width = width;
    settings.height = height;
    return settings;
}

class HarnessTest : public ::testing::Test {
protected:
    HarnessTest()
        : harness(config())
    {
    }
    // Static because the constructor calls it in the initialiser list, before any member exists.
    static HarnessConfig config()
    {
        HarnessConfig config;
        config.screenWidth = 960;
        config.screenHeight = 640;
        return config;
    }
    void SetUp() override
    {
        harness.boot([this] {
            root = std::make_shared<TinyRoot>();
            return root;
        });
    }

    // Declared before root, so on destruction the test's own reference to the root is dropped
    // first and the harness is torn down after it.
    Harness harness;
    std::shared_ptr<TinyRoot> root;
};

TEST_F(HarnessTest, TapInDesignUnitsTriggersTheButton)
{
    EXPECT_EQ(harness.toDevice({ 230, 115 }), (platform::Point { 460, 230 }));
    harness.tap(230, 115);
    EXPECT_EQ(root->triggered, 1);
    harness.tap(100, 200); // off the button
    EXPECT_EQ(root->triggered, 1);
    EXPECT_TRUE(harness.tap("button"));
    EXPECT_EQ(root->triggered, 2);
    EXPECT_FALSE(harness.tap("nothing-by-that-name"));

    // A drag that leaves the button does not trigger it.
    harness.drag({ 210, 110 }, { 400, 300 });
    EXPECT_EQ(root->triggered, 2);
}

TEST_F(HarnessTest, VirtualClockStepsTweensFrameByFrame)
{
    // The tween covers 100 units in one second, from x 10 to 110. After 0.5 seconds, or 30 frames
    // of a sixtieth, the box is at 60; the further 0.6 seconds run past the end, where it has to
    // stop at exactly 110.
    auto tween = scene::globalScheduler().tween(root->box, 1.0);
    tween->moveTo(110, 10);
    harness.advance(0.5);
    EXPECT_NEAR(root->box->x(), 60, 1e-6);
    EXPECT_EQ(harness.frameCount(), 30);
    harness.advance(0.6);
    EXPECT_DOUBLE_EQ(root->box->x(), 110);
    EXPECT_NEAR(harness.time(), 1.1, 1e-9);

    int hookCalls = 0;
    // Called once for each frame with the fixed frame length. Four frames follow, but the hook is
    // removed before the last one, so three calls are expected.
    int hook = harness.addFrameHook([&](double seconds) {
        EXPECT_DOUBLE_EQ(seconds, Harness::FRAME);
        ++hookCalls;
    });
    harness.stepFrames(3);
    harness.removeFrameHook(hook);
    harness.step();
    EXPECT_EQ(hookCalls, 3);

    bool fired = false;
    scene::globalScheduler().delayCall([&] { fired = true; }, 0.25);
    // The second argument bounds the wait in virtual seconds. The call due after 0.25 seconds
    // falls inside the bound of 1; the condition below never holds, so that wait gives up and
    // returns false.
    EXPECT_TRUE(harness.stepUntil([&] { return fired; }, 1));
    EXPECT_FALSE(harness.stepUntil([] { return false; }, 0.1));
}

TEST_F(HarnessTest, ScreenshotShowsTheSceneAtDevicePixels)
{
    platform::Bitmap shot = harness.screenshot();
    ASSERT_EQ(shot.width(), 960);
    ASSERT_EQ(shot.height(), 640);
    // pixelAt takes design units, and the mask drops the alpha byte so that only the colour is
    // compared.
    EXPECT_EQ(harness.pixelAt({ 30, 25 }) & 0xFFFFFF, 0xFF0000u); // inside the box
    EXPECT_EQ(harness.pixelAt({ 230, 115 }) & 0xFFFFFF, 0x00AA00u); // the button
    EXPECT_EQ(harness.pixelAt({ 300, 250 }) & 0xFFFFFF, 0x000000u); // the stage

    support::TempDirectory folder;
    const std::string path = folder.file("shot.png");
    ASSERT_TRUE(harness.saveScreenshot(path));
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes { std::istreambuf_iterator<char>(file), {} };
    auto decoded = platform::decodePng(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded->width(), 960);
    // The same spot as design point (30, 25) above, now addressed in device pixels because the
    // file holds the full-size picture.
    EXPECT_EQ(decoded->getPixel32(60, 50) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(HarnessTest, FindsObjectsByNameAndPredicate)
{
    EXPECT_EQ(harness.find("box"), root->box.get());
    EXPECT_EQ(harness.findAs<scene::Button>("button"), root->button.get());
    EXPECT_EQ(harness.findAs<scene::Button>("box"), nullptr);
    // The predicate returns a pointer, which counts as a match when the cast succeeds.
    auto quads = harness.findAll(
        [](const DisplayObject& object) { return dynamic_cast<const scene::Quad*>(&object); });
    EXPECT_GE(quads.size(), 2u); // the box and the button's picture
    EXPECT_EQ(harness.designBounds(*root->box), (platform::Rectangle { 10, 10, 40, 30 }));
    EXPECT_TRUE(Harness::isShown(*root->box));
    // Only the root is hidden; the box's own flag is untouched, so isShown has to look at the
    // ancestors too.
    root->setVisible(false);
    EXPECT_FALSE(Harness::isShown(*root->box));
}

TEST_F(HarnessTest, TwoFingerGesturesMoveTwoTouchesInDesignUnits)
{
    // The box records where its two touches are, in design units, at the end of each batch.
    root->box->setPosition(0, 0);
    // Stretched over the whole 480 x 320 design area so that both fingers land on the box wherever
    // the gesture puts them.
    root->box->setWidth(480);
    root->box->setHeight(320);
    std::vector<double> distances, angles;
    root->box->addEventListener(scene::Event::TOUCH, [&](scene::Event& event) {
        auto& touches = static_cast<scene::TouchEvent&>(event);
        auto down = touches.getTouches(root->box.get());
        if (down.size() != 2) return;
        platform::Point a = down[0]->getLocation(root.get()), b = down[1]->getLocation(root.get());
        distances.push_back(std::hypot(b.x - a.x, b.y - a.y));
        angles.push_back(std::atan2(b.y - a.y, b.x - a.x));
    });
    harness.pinch({ 240, 160 }, 100, 200);
    ASSERT_FALSE(distances.empty());
    EXPECT_NEAR(distances.front(), 100, 1e-6);
    EXPECT_NEAR(distances.back(), 200, 1e-6);

    // Drops the pinch's distances, so the last one checked below belongs to the twist, which turns
    // by 45 degrees while keeping the fingers 120 units apart.
    distances.clear();
    harness.twist({ 240, 160 }, 120, 0, M_PI / 4);
    ASSERT_FALSE(angles.empty());
    EXPECT_NEAR(angles.back(), M_PI / 4, 1e-6);
    EXPECT_NEAR(distances.back(), 120, 1e-6);
}

TEST_F(HarnessTest, RecordTakesEachNewPictureOnceAndRepeatsTheOnesSkipped)
{
    // The app's picture number after each frame: held, skipped over, and one past the last taken.
    const std::vector<int> numbers { 0, 0, 1, 3, 3, 4, 6, 7 };
    size_t frames = 0;
    int number = -1;
    harness.addFrameHook([&](double) {
        // The index stops at the last entry, so frames after the eighth keep number 7, while
        // frames itself goes on counting for the finished test.
        number = numbers[std::min(frames++, numbers.size() - 1)];
        root->box->setX(10 + 20 * number); // each number a picture of its own
    });
    platform::ScriptedVideoRecorder recorder(harnessVideoOfSize(960, 640));
    driver::VideoRecording recording;
    recording.pictureNumber = [&] { return number; };
    // Numbers 0 to 6 make seven pictures; number 7, reached on the last frame, is not taken.
    recording.lastPicture = 6;
    recording.finished = [&] { return frames >= numbers.size(); };
    std::vector<int> told;
    auto video = driver::record(harness, recorder, recording,
        [&](int taken, const driver::RecordedVideo&) { told.push_back(taken); });
    ASSERT_TRUE(video) << video.error();
    EXPECT_TRUE(video->finished);
    EXPECT_EQ(video->pictures, 7);
    // The app never shows 2 and 5. The recording fills them with the picture before, while the
    // progress callback hears only of the five numbers really taken.
    EXPECT_EQ(video->repeated, 2);
    EXPECT_EQ(told, (std::vector<int> { 0, 1, 3, 4, 6 }));
    EXPECT_TRUE(recorder.finished());
    const auto& sums = recorder.checksums();
    ASSERT_EQ(sums.size(), 7u);
    EXPECT_EQ(sums[2], sums[1]) << "number 2 repeats number 1";
    EXPECT_EQ(sums[5], sums[4]) << "number 5 repeats number 4";
    EXPECT_EQ(std::set<uint64_t>(sums.begin(), sums.end()).size(), 5u) << "the numbers taken all differ";
    // At number 6 the box stands at design x 130, pixel 260, so pixel (264, 24) lies just inside
    // its top-left corner.
    EXPECT_EQ(recorder.lastPicture().getPixel32(2 * (10 + 20 * 6) + 4, 24) & 0xFFFFFF, 0xFF0000u)
        << "the last picture shows number 6";
}

TEST_F(HarnessTest, RecordCutsPicturesToTheVideoAndStopsWhenTheTimeRunsOut)
{
    // Without numbers every frame is a picture; without an end, the time bound ends it.
    platform::ScriptedVideoRecorder cut(harnessVideoOfSize(480, 320));
    driver::VideoRecording recording;
    recording.width = 480;
    recording.height = 320;
    recording.maxSeconds = 0.1;
    auto video = driver::record(harness, cut, recording);
    ASSERT_TRUE(video) << video.error();
    EXPECT_FALSE(video->finished);
    // A tenth of a second at 60 frames a second gives six pictures.
    EXPECT_EQ(video->pictures, 6);
    EXPECT_EQ(cut.picturesWritten(), 6);
    EXPECT_TRUE(cut.finished());
    EXPECT_EQ(cut.lastPicture().getPixel32(30, 25) & 0xFFFFFF, 0xFF0000u) << "the top-left corner kept";

    // A screenshot the recorder refuses ends the recording with the picture's number and why.
    platform::ScriptedVideoRecorder other(harnessVideoOfSize(100, 100));
    driver::VideoRecording asDrawn;
    // This recording sets no size, so the picture arrives as drawn at 960 x 640 and does not fit a
    // recorder set to 100 x 100.
    auto refused = driver::record(harness, other, asDrawn);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("picture 0: a 960 x 640 picture"), std::string::npos) << refused.error();
    EXPECT_TRUE(other.finished());
}

TEST(HarnessDevice, GivesTheScriptedDeviceAndRecordsWhatTheAppAsked)
{
    Harness harness(HarnessConfig::forDevice("iphone5-ios7"));
    auto& services = platform::services();
    ASSERT_EQ(services.runtime, &harness.runtime());
    EXPECT_EQ(services.runtime->stageWidth(), 1136);
    EXPECT_EQ(services.runtime->osDescription(), "iPhone OS 7.1 iPhone5,2");
    EXPECT_TRUE(std::filesystem::is_directory(services.runtime->storageDirectory()));
    EXPECT_TRUE(std::filesystem::is_directory(services.runtime->installDirectory()));
    EXPECT_NE(services.renderDevice, nullptr);
    EXPECT_NE(services.http, nullptr);
    EXPECT_NE(services.analytics, nullptr);

    std::vector<std::string> order;
    // Has to be added before boot; the order recorded below shows that it runs ahead of the root's
    // factory.
    harness.addStartupHook([&](Harness&) { order.push_back("hook"); });
    harness.boot([&] {
        order.push_back("root");
        return std::make_shared<scene::Sprite>();
    });
    EXPECT_EQ(order, (std::vector<std::string> { "hook", "root" }));

    services.runtime->openUrl("https://example.org/");
    EXPECT_EQ(harness.urlsOpened(), std::vector<std::string> { "https://example.org/" });

    // Nobody prevents the back key: the app is asked to quit.
    EXPECT_FALSE(harness.pressBack());
    EXPECT_TRUE(harness.quitRequested());
}

}
