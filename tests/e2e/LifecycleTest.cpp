/*
 * Starts the whole app on simulated devices and checks what start-up measures, how the app stops
 * and resumes, and what is left once it is gone. Most tests go through the fixture's launch; one
 * starts the harness by hand to reach the app before its first frame. Calls such as
 * sendDeactivate, sendActivate and sendResize play the platform's part, and the harness then steps
 * virtual time. Many expectations read class-wide state in AppConstants and VideoSteamer, so a
 * test has to start the app before it reads them.
 */
#include "AppFixture.h"

#include <scene/AssetManager.h>
#include <scene/Renderer.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/modals/ModalManager.h>
#include <snowtrot/utils/VideoSteamer.h>

using namespace snowtrot;
using e2e::AppTest;

namespace {

// One start-up case: the profile to launch and the values expected from it. The viewport is in
// screen pixels, while assetScale is the factor of both the textures and the video file.
struct Device {
    const char* profile;
    const char* sourceTag;
    int assetScale;
    platform::Rectangle viewport;
};

class DeviceStartUpTest : public AppTest, public ::testing::WithParamInterface<Device> { };

}

TEST_P(DeviceStartUpTest, MetricsSourceTagAssetScaleViewportAndLaunchPicture)
{
    const Device& device = GetParam();
    launch(support::HarnessConfig::forDevice(device.profile));
    const auto& config = harness->config();
    EXPECT_EQ(AppConstants::utmSourceTag, device.sourceTag);
    EXPECT_EQ(AppConstants::scaleAssetsRatio, device.assetScale);
    EXPECT_EQ(root()->bg->texture()->scale(), device.assetScale);
    EXPECT_EQ(VideoSteamer::videoName, "videos/render-hd-x" + std::to_string(device.assetScale) + ".flv");
    // The capture canvas is the file's own size: the 2x file is not scaled down.
    EXPECT_EQ(VideoSteamer::fullFrame->width(), 568 * device.assetScale);
    // A scale of 2 gives a canvas of 1136 x 660, a scale of 1 gives 568 x 330.
    EXPECT_EQ(VideoSteamer::fullFrame->height(), 330 * device.assetScale);
    VideoSteamer::seek(20);
    VideoSteamer::steamFrame();
    // Twenty seconds into the video is frame 240, which is 12 frames a second.
    EXPECT_EQ(VideoSteamer::getFrame(), 240);
    EXPECT_EQ(harness->renderer().viewport(), device.viewport);
    EXPECT_DOUBLE_EQ(harness->renderer().stage().stageWidth(), config.screenWidth);
    EXPECT_DOUBLE_EQ(harness->renderer().stage().stageHeight(), config.screenHeight);

    // The GPU copy of the launch picture lies exactly where the platform showed it.
    const double scale = AppConstants::scaleToScreen;
    EXPECT_DOUBLE_EQ(root()->scaleX(), scale);
    // This rectangle is in screen pixels, while the bounds below are in the root's own units, so
    // each of them is multiplied by the scale before the comparison.
    const auto expected = AppConstants::launchPictureRect(config.screenWidth, config.screenHeight, scale);
    const auto bounds = root()->bg->getBounds(root());
    EXPECT_NEAR(bounds.x * scale, expected.x, 1e-6);
    EXPECT_NEAR(bounds.y * scale, expected.y, 1e-6);
    EXPECT_NEAR(bounds.width * scale, expected.width, 1e-6);
    EXPECT_NEAR(bounds.height * scale, expected.height, 1e-6);
    EXPECT_FALSE(app->isShowingNativeLaunchPicture());
}

// The first two profiles differ only in the viewport: one starts 40 pixels down and is 600 high,
// the other takes all 640 pixels.
INSTANTIATE_TEST_SUITE_P(Profiles, DeviceStartUpTest,
    ::testing::Values(Device { "iphone5-ios7", "utm_source=Snowtrot", 2, { 0, 40, 1136, 600 } },
        Device { "iphone5-ios8", "utm_source=Snowtrot", 2, { 0, 0, 1136, 640 } },
        Device { "ipad1", "utm_source=Snowtrot", 1, { 0, 0, 1024, 768 } },
        Device { "android-800x480", "utm_source=SnowtrotAndroid", 2, { 0, 0, 800, 480 } }),
    [](const auto& test) {
        std::string name = test.param.profile;
        // GoogleTest accepts only letters, digits and underscores in these names, so
        // "iphone5-ios7" becomes "iphone5ios7".
        std::erase(name, '-');
        return name;
    });

TEST_F(AppTest, OnIosTheFullScreenSizeIsMeasured)
{
    support::HarnessConfig config;
    config.screenWidth = 1136;
    config.screenHeight = 600; // a stage short of the status bar
    // Given in portrait, 640 x 1136, while the stage is landscape. The launch picture is therefore
    // expected for 1136 x 640, the sides swapped.
    config.fullScreenWidth = 640;
    config.fullScreenHeight = 1136;
    launch(config);
    // Start-up measures the whole screen, long side first...
    ASSERT_TRUE(app->launchPictureRect());
    EXPECT_EQ(*app->launchPictureRect(), AppConstants::launchPictureRect(1136, 640, 2));
    // ...and every screen switch measures the stage again, and scales the scene by what it measured:
    // the design screen covers the stage, neither cut nor shifted.
    EXPECT_DOUBLE_EQ(AppConstants::scaleToScreen, 1.875);
    EXPECT_EQ(AppConstants::remainderWidth, 125);
    EXPECT_DOUBLE_EQ(root()->scaleX(), 1.875);
    EXPECT_DOUBLE_EQ(root()->scaleY(), 1.875);
    // At 1.875 pixels a unit the 600 pixel stage is exactly 320 units high, but 1136 pixels are
    // 605.87 units. A width cut to 605 units covers 1134.375 pixels, hence a tolerance of one unit
    // here and none to speak of for the height.
    EXPECT_NEAR(AppConstants::screenWidth() * root()->scaleX(), 1136, 1.875);
    EXPECT_NEAR(AppConstants::screenHeight() * root()->scaleY(), 600, 1e-9);
    // A centred layout lands in the middle of the stage.
    const auto centre
        = root()->localToGlobal({ AppConstants::screenWidth() / 2, AppConstants::screenHeight() / 2 });
    EXPECT_NEAR(centre.x, 568, 1);
    EXPECT_NEAR(centre.y, 300, 1e-9);
}

TEST_F(AppTest, DeactivationRewindsAndPausesTheVideoAndStopsTheRendererUntilActivation)
{
    launch();
    auto& runtime = harness->runtime();
    // Leaves a modal open, so that the end of the test can check that activation finds it still
    // current and attached.
    dispatchFromScreen(ModalManager::OPEN_MODAL, ModalManager::MODAL_APP_INFO);
    harness->advance(0.6);
    VideoSteamer::resume();
    VideoSteamer::seek(12);
    EXPECT_TRUE(VideoSteamer::isMusicPlaying());
    // Forgets the calls made during start-up, so the lists compared below hold only what
    // deactivation and activation cause.
    runtime.clearRecords();

    runtime.sendDeactivate();
    EXPECT_EQ(runtime.fullScreenCalls(), (std::vector<bool> { false }));
    EXPECT_DOUBLE_EQ(VideoSteamer::position(), 0);
    EXPECT_FALSE(VideoSteamer::isPlaying);
    EXPECT_FALSE(VideoSteamer::isMusicPlaying());
    EXPECT_EQ(harness->audio().musicCalls().back(), "pause");
    EXPECT_FALSE(harness->renderer().isStarted());
    // Stopped: tweens stand still.
    const double logoAlpha = root()->logo->alpha();
    harness->advance(1);
    EXPECT_DOUBLE_EQ(root()->logo->alpha(), logoAlpha);

    // Start-up may already have counted launches, so the check is for exactly one more.
    const int launchesBefore = harness->scripted().ratingPrompt.launches();
    runtime.sendActivate();
    EXPECT_TRUE(harness->renderer().isStarted());
    EXPECT_EQ(runtime.stageQualities(), (std::vector<std::string> { "best" }));
    EXPECT_EQ(harness->scripted().ratingPrompt.launches(), launchesBefore + 1);
    // The app resumes where the user left it.
    EXPECT_EQ(activeName(), "HomeScreen");
    EXPECT_EQ(root()->getModalManager()->currentModalIndex, ModalManager::MODAL_APP_INFO);
    EXPECT_EQ(root()->getModalManager()->currentModal->parent(), root()->getModalManager().get());
}

TEST_F(AppTest, GoingToTheBackgroundBeforeTheFrameSourceExistsOnlyStops)
{
    // Uses start() so that the test regains control before the first frame. The storage directory
    // is set first, because the app made in the callback works with this harness's cache.
    harness = std::make_unique<support::Harness>();
    CacheManager::setStorageDirectory(harness->storageDirectory());
    harness->start([this](support::Harness&) {
        auto started = std::make_shared<Snowtrot>();
        // A plain pointer for the test's use; ownership goes to the harness with the returned
        // shared pointer.
        app = started.get();
        return started;
    });
    auto& runtime = harness->runtime();
    runtime.sendDeactivate(); // before the first resize: nothing to stop yet
    EXPECT_EQ(runtime.fullScreenCalls().back(), false);
    harness->step(); // resize, hand-over
    ASSERT_TRUE(root());
    runtime.sendDeactivate();
    // The video is not set up at this point, and deactivating must not set it up either.
    EXPECT_FALSE(VideoSteamer::isInitialized());
    EXPECT_FALSE(harness->renderer().isStarted());
    runtime.sendActivate();
    ASSERT_TRUE(harness->stepUntil([this] { return root()->activeScreen() != nullptr; }, 60));
    EXPECT_EQ(activeName(), "HomeScreen");
    EXPECT_DOUBLE_EQ(VideoSteamer::position(), 0);
}

TEST_F(AppTest, TheLayoutIgnoresRotationsAndLaterResizes)
{
    launch();
    EXPECT_TRUE(harness->runtime().sendOrientationChange());
    const double scale = AppConstants::scaleToScreen;
    // A size unlike the launched one; the scale read before it must stay as it was.
    harness->runtime().sendResize(480, 320);
    harness->step();
    EXPECT_DOUBLE_EQ(AppConstants::scaleToScreen, scale);
    EXPECT_EQ(harness->analyticsViews().front(), "LaunchImage");
}

TEST_F(AppTest, TheAppReleasesItsClassWideStateWhenItGoes)
{
    launch();
    // Weak pointers, so that the test does not itself keep alive the objects whose release it
    // checks.
    std::weak_ptr<snowtrot::Screen> home = snowtrot::CommonObjects::getScreen(snowtrot::Root::SCREEN_HOME);
    std::weak_ptr<scene::AssetManager> assets = app->assets();
    ASSERT_TRUE(snowtrot::Root::hasAssets());
    harness.reset();
    // The harness took the app with it, so this plain pointer is cleared before it can be used
    // again.
    app = nullptr;
    EXPECT_FALSE(snowtrot::Root::hasAssets());
    EXPECT_TRUE(home.expired()) << "the shared screens go with the app";
    EXPECT_TRUE(assets.expired());

    // A second app builds its own shared objects on its own renderer and reaches its first screen.
    launch();
    EXPECT_EQ(activeName(), snowtrot::Root::SCREEN_HOME);
}
