/*
 * Start-up is driven from its stored files to the first open screen, with time moved by hand
 * through the harness. Most tests call `launch`, handing it a callback that fills the cache, and
 * then read the casting, the active screen, the settings and the log. The frame-by-frame test
 * builds its own harness so that it can count frames, and `LoadingTest` boots a bare `Root` and
 * feeds it progress values itself. The cache directory and the static state of classes such as
 * `AppConstants` and `MastersHandler` link the steps, so stored files must be in place before the
 * app starts. The last tests damage or empty the install and count the messages that follow.
 */
#include "AppFixture.h"

#include <filesystem>
#include <fstream>
#include <scene/Renderer.h>
#include <scene/Texture.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/modals/ModalManager.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/ProgressBar.h>
#include <snowtrot/utils/SettingsManager.h>
#include <snowtrot/utils/VideoSteamer.h>
#include <support/AppAssets.h>

using namespace snowtrot;
using e2e::AppTest;

namespace {

// One flat colour, alpha included, so a single pixel read back is enough to tell which head was
// restored.
platform::Bitmap headImage(uint32_t colour) { return platform::Bitmap(400, 600, colour); }

// The five texts are compared whole, in the order the steps run, with what `logged("loading: ")`
// returns. Rewording one of these log lines in the app breaks the tests here.
const std::string HEADS = "loading: restoring the saved heads";
const std::string VIDEO = "loading: opening the frame source";
const std::string SCREENS = "loading: building the positioning screen and the video player";
const std::string FINISH = "loading: finishing once this frame's advance is over";
const std::string MODALS = "loading: building the modal layer";

}

// Nothing is stored beforehand, so this pins the defaults: five empty slots, the home screen, and
// a settings file written without any action by the user.
TEST_F(AppTest, FirstLaunchShowsTheHomeScreenAndSavesAnEmptyCasting)
{
    launch();
    EXPECT_EQ(activeName(), "HomeScreen");
    // An empty slot is -1, and the saved form joins the five numbers with percent signs.
    EXPECT_EQ(AppConstants::casting, (std::array<int, 5> { -1, -1, -1, -1, -1 }));
    EXPECT_EQ(SettingsManager::getSetting("latestCasting"), "-1%-1%-1%-1%-1");
    // The exact size pins the stored encoding, so a change of format shows here even if the app
    // can still read back what it wrote.
    EXPECT_EQ(std::filesystem::file_size(CacheManager::pathFor("app-settings")), 34u);
    EXPECT_EQ(logged("loading: "), (std::vector<std::string> { HEADS, VIDEO, SCREENS, FINISH, MODALS }));
    EXPECT_EQ(VideoSteamer::videoName, "videos/render-hd-x2.flv");
    // The check is fatal because `front()` on an empty list is undefined.
    ASSERT_FALSE(harness->analyticsViews().empty());
    EXPECT_EQ(harness->analyticsViews().front(), "LaunchImage");

    // The progress bar fades out over half a second, then the layers stand in their order.
    harness->advance(0.6);
    // The bar has to leave the display tree altogether; a bar that is merely transparent would
    // still have a parent.
    EXPECT_EQ(root()->progressBar->parent(), nullptr);
    EXPECT_EQ(layers(),
        (std::vector<std::string> {
            "bg", "background", "HomeScreen", "foreground", "logo", "modalManager" }));
}

// Full width is 288, so 0.5 gives 144 and 0.75 gives 216. Reports closer together than
// `PROGRESS_STEP` are held back, and the newest one replaces the one that is waiting.
TEST_F(AppTest, TheProgressBarMovesAtMostOnceAStepAndShowsTheLatestRatioWhenItIsOver)
{
    launch();
    auto& bar = *root()->progressBar;
    auto fullWidth = [&] { return bar.onWindow()->width; };
    // A whole step passes first, so that a move made during the launch cannot delay the report of
    // 0.5.
    harness->advance(Root::PROGRESS_STEP);
    root()->onProgress(0.5);
    EXPECT_NEAR(fullWidth(), 144, 1e-9) << "a step after the last move: at once";
    // 0.6 would give 172.8, a width that is not seen, because 0.75 overtakes it before the step is
    // over.
    root()->onProgress(0.6);
    root()->onProgress(0.75);
    EXPECT_NEAR(fullWidth(), 144, 1e-9) << "too soon";
    harness->advance(Root::PROGRESS_STEP);
    EXPECT_NEAR(fullWidth(), 216, 1e-9) << "the latest ratio, once the step is over";
    root()->onProgress(0.8);
    // Full progress does not wait for the step. It must also drop the waiting 0.8, or the bar
    // would fall back to 230.4 a step later.
    root()->onProgress(1);
    EXPECT_NEAR(fullWidth(), 288, 1e-9) << "full shows at once";
    harness->advance(Root::PROGRESS_STEP * 2);
    EXPECT_NEAR(fullWidth(), 288, 1e-9) << "and nothing older comes after it";
}

TEST_F(AppTest, SavedHeadsAndCastingOpenTheCastingScreenWithThoseHeadsCast)
{
    // The callback stores the heads and the casting before the app looks for them. Head 1 and head
    // 2 are left out, so the slots restored have a gap between them.
    launch({}, [] {
        ASSERT_TRUE(CacheManager::putInCacheEncodedImage("master-0", headImage(0xFF112233)));
        // The alpha of 0x80 makes this head a test of transparency too: the pixel read back below
        // must have both its alpha and its colour unchanged after encoding and decoding.
        ASSERT_TRUE(CacheManager::putInCacheEncodedImage("master-3", headImage(0x80445566)));
        // The place in the list is the dancer and the number is the head's slot: the first dancer
        // gets head 0, the third gets head 3 and the others stay empty.
        ASSERT_TRUE(SettingsManager::saveSetting("latestCasting", "0%-1%3%-1%-1"));
    });
    EXPECT_EQ(activeName(), "CastingScreen");
    EXPECT_EQ(AppConstants::casting, (std::array<int, 5> { 0, -1, 3, -1, -1 }));
    ASSERT_TRUE(MastersHandler::getUserMaster(0));
    ASSERT_TRUE(MastersHandler::getUserMaster(3));
    EXPECT_EQ(MastersHandler::getUserMaster(3)->getPixel32(17, 400), 0x80445566u);
    EXPECT_TRUE(MastersHandler::getUserMasterTexture(0));
    EXPECT_FALSE(MastersHandler::getUserMaster(1));
    EXPECT_EQ(SettingsManager::getSetting("latestCasting"), "0%-1%3%-1%-1");
}

TEST_F(AppTest, AnUndecodableSettingsFileStartsWithAnEmptyCastingAndIsReplaced)
{
    launch({}, [] {
        // One saved head is enough to open the casting screen, even though the casting itself is
        // lost with the settings.
        ASSERT_TRUE(CacheManager::putInCacheEncodedImage("master-1", headImage(0xFF00FF00)));
        ASSERT_TRUE(
            CacheManager::putInCache("app-settings", std::vector<uint8_t> { 0x0A, 0x0B, 0x01, 0x7F, 'x' }));
    });
    EXPECT_EQ(activeName(), "CastingScreen");
    EXPECT_EQ(AppConstants::casting, (std::array<int, 5> { -1, -1, -1, -1, -1 }));
    EXPECT_FALSE(logged("settings file cannot be decoded").empty());
    // The unreadable file is overwritten with the default casting, so the next launch has
    // something it can decode.
    EXPECT_EQ(SettingsManager::getSetting("latestCasting"), "-1%-1%-1%-1%-1");
}

namespace {

/// A head that differs in every slot and pixel, so that a mixed-up or altered head shows.
platform::Bitmap headOfSlot(int slot)
{
    platform::Bitmap image(MastersHandler::HEAD_WIDTH, MastersHandler::HEAD_HEIGHT);
    // Each value has its own bits: x below bit 9, y from bit 9, the slot from bit 20, under an
    // opaque alpha. Slot 3, row 2, column 5 gives 0xFF300405. The fields stay apart while x is
    // below 512, y below 2048 and the slot below 16.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel32(x, y, 0xFF000000u | uint32_t(slot) << 20 | uint32_t(y) << 9 | uint32_t(x));
    return image;
}

}

TEST_F(AppTest, TheFirstScreenOpensAsSoonAsItsAssetsAreReady)
{
    // Frames on the virtual clock, where the workers take no time: the launch picture is ready in
    // the first frame and the root takes over then, and every packaged file is loaded in the next,
    // which opens the first screen too, at either scale and with ten heads to restore.
    struct Case {
        int width, height, scale, heads;
    };
    // Both screen sizes run with and without heads, since restoring ten heads must not cost an
    // extra frame.
    for (const Case& c : { Case { 480, 320, 1, 0 }, Case { 1136, 640, 2, 0 }, Case { 480, 320, 1, 10 },
             Case { 1136, 640, 2, 10 } }) {
        SCOPED_TRACE(std::to_string(c.scale) + "x, " + std::to_string(c.heads) + " heads");
        support::HarnessConfig config;
        config.screenWidth = c.width;
        config.screenHeight = c.height;
        harness = std::make_unique<support::Harness>(config);
        // The heads are stored before the app starts, so the cache has to point at this harness's
        // own directory by now.
        CacheManager::setStorageDirectory(harness->storageDirectory());
        std::vector<std::vector<uint8_t>> stored;
        for (int slot = 0; slot < c.heads; ++slot) {
            ASSERT_TRUE(
                CacheManager::putInCacheEncodedImage(MastersHandler::fileName(slot), headOfSlot(slot)));
            // The encoded bytes are kept so that the end of the case can tell whether start-up
            // wrote the file again.
            stored.push_back(CacheManager::getFromCache(MastersHandler::fileName(slot)).value());
        }
        harness->start([this](support::Harness&) {
            auto started = std::make_shared<snowtrot::Snowtrot>();
            app = started.get();
            return started;
        });
        // Zero means not seen yet, which is why frames are counted from 1. If the screen does not
        // open within 60 frames, the value stays 0 and the expectations fail instead of the loop
        // running on.
        int rootFrame = 0, loadedFrame = 0, screenFrame = 0;
        for (int frame = 1; frame <= 60 && !screenFrame; ++frame) {
            harness->step();
            if (!rootFrame && root()) rootFrame = frame;
            // `rootFrame` is tested first so that the assets are not asked about before there is a
            // root. All three checks run in the same pass, so the expected 2 also says that
            // loading was still going on at the end of frame 1.
            if (rootFrame && !loadedFrame && !Root::assets().isLoading()) loadedFrame = frame;
            if (root() && root()->activeScreen()) screenFrame = frame;
        }
        EXPECT_EQ(rootFrame, 1);
        EXPECT_EQ(loadedFrame, 2);
        EXPECT_EQ(screenFrame, 2);
        EXPECT_EQ(AppConstants::scaleAssetsRatio, c.scale);
        EXPECT_EQ(activeName(), c.heads ? Root::SCREEN_CASTING : Root::SCREEN_HOME);
        EXPECT_EQ(Root::assets().numQueuedAssets(), 0);
        EXPECT_TRUE(Root::assets().hasTexture("background"));
        for (int slot = 0; slot < c.heads; ++slot) {
            SCOPED_TRACE(slot);
            ASSERT_TRUE(MastersHandler::getUserMaster(slot));
            EXPECT_TRUE(MastersHandler::getUserMaster(slot)->pixels() == headOfSlot(slot).pixels());
            EXPECT_TRUE(MastersHandler::getUserMasterTexture(slot));
            EXPECT_EQ(
                CacheManager::getFromCache(MastersHandler::fileName(slot)).value(), stored[size_t(slot)])
                << "a restored head's file is only read";
        }
        // `app` is a plain pointer that does not keep the application alive, so it is cleared
        // together with the harness before the next case builds its own.
        harness.reset();
        app = nullptr;
    }
}

/// Drives the loading of a bare navigation controller with chosen progress reports.
class LoadingTest : public AppTest {
protected:
    // `stepsAfterEach[i]` is the whole list of loading lines expected after `reports[i]`, not just
    // the new ones, so both lists need the same length. The reports must end with 1, because the
    // checks after the loop expect loading to be complete.
    void run(const std::vector<double>& reports, const std::vector<std::vector<std::string>>& stepsAfterEach)
    {
        harness = std::make_unique<support::Harness>();
        platform::setLogSink(
            [this](platform::LogLevel, std::string_view line) { logLines.emplace_back(line); });
        CacheManager::setStorageDirectory(harness->storageDirectory());
        // No `Snowtrot` object runs here, so the screen metrics and the asset scale are set by
        // hand before `Root` is created.
        AppConstants::computeMetrics(1136, 640);
        AppConstants::scaleAssetsRatio = 2;
        auto& root = static_cast<Root&>(harness->boot([] { return std::make_shared<Root>(); }));
        auto assets = testing_assets::loadAppAssets(harness->installDirectory());
        root.start(
            scene::Texture::fromBitmap(platform::Bitmap(8, 8, 0xFF000000)), { 0, 0, 1136, 640 }, assets);

        for (size_t report = 0; report < reports.size(); ++report) {
            SCOPED_TRACE(reports[report]);
            root.onProgress(reports[report]);
            EXPECT_EQ(logged("loading: "), stepsAfterEach[report]);
        }
        // Finishing waits for the next frame; then the first screen opens.
        EXPECT_FALSE(root.background);
        // The modal layer is built within the report itself, while the background appears only
        // with the next frame.
        EXPECT_TRUE(root.getModalManager());
        harness->step();
        EXPECT_TRUE(root.background);
        EXPECT_EQ(root.activeScreenName(), "HomeScreen");
        // The loader's own last report of 1 changes nothing.
        harness->advance(1);
        EXPECT_EQ(logged("loading: ").size(), 5u);
    }
};

// 0.1 starts nothing, so the single report of 1 has to catch up on all five steps without skipping
// or reordering any.
TEST_F(LoadingTest, AJumpFrom0_1To1RunsEveryStepInOrderInThatReport)
{
    run({ 0.1, 1 }, { {}, { HEADS, VIDEO, SCREENS, FINISH, MODALS } });
}

// The pairs close in on each threshold: 0.2 does not restore the heads but 0.25 does, 0.5 does not
// open the video but 0.55 does, and 0.9 still builds no screens. Reports that cross no threshold
// must leave the list as it was.
TEST_F(LoadingTest, EachStepStartsAboveItsThresholdAndRunsOnce)
{
    run({ 0.2, 0.25, 0.3, 0.5, 0.55, 0.9, 1 },
        { {}, { HEADS }, { HEADS }, { HEADS }, { HEADS, VIDEO }, { HEADS, VIDEO },
            { HEADS, VIDEO, SCREENS, FINISH, MODALS } });
}

namespace {

/// The built install with every folder linked except `textures/2x`, which is copied so that a test
/// may damage one of its files.
void copyInstall(const std::string& from, const std::string& to)
{
    namespace fs = std::filesystem;
    // Links are created straight inside `to`, so that directory must already exist. `textures` is
    // left out here because a link to the whole folder would leave no way to replace one scale in
    // it.
    for (const auto& entry : fs::directory_iterator(from)) {
        if (entry.path().filename() == "textures") continue;
        fs::create_directory_symlink(entry.path(), fs::path(to) / entry.path().filename());
    }
    fs::create_directories(fs::path(to) / "textures");
    for (const auto& entry : fs::directory_iterator(fs::path(from) / "textures")) {
        const auto target = fs::path(to) / "textures" / entry.path().filename();
        // This folder needs real files: writing through a link would damage the built install that
        // other tests share.
        if (entry.path().filename() == "2x")
            fs::copy(entry.path(), target, fs::copy_options::recursive);
        else
            fs::create_directory_symlink(entry.path(), target);
    }
}

}

TEST_F(AppTest, ADamagedPackagedPictureIsLoggedOnceAndDrawnAsAPlaceholder)
{
    support::TempDirectory install("snowtrot-damaged-install");
    copyInstall(SNOWTROT_TEST_ASSET_DIR, install.string());
    for (const char* name : { "background", "btn-add-elf" }) {
        // Truncating replaces the whole picture in the copy, so the file is still found by name
        // and fails only when it is decoded.
        std::ofstream garbage(
            install.file("textures/2x/") + name + ".png", std::ios::binary | std::ios::trunc);
        garbage << "not a picture at all";
    }
    support::HarnessConfig config;
    config.installDirectory = install.string();
    // The saved head leads to the casting screen, so the test goes past the home screen with two
    // pictures missing.
    launch(
        config, [] { ASSERT_TRUE(CacheManager::putInCacheEncodedImage("master-0", headImage(0xFF00FF00))); });
    EXPECT_EQ(activeName(), Root::SCREEN_CASTING);
    harness->advance(2);
    // Two lines for two damaged files. The two seconds before this give repeated drawing time to
    // log more, so the count also proves that a failure is not reported again every frame.
    EXPECT_EQ(logged("assets: cannot decode texture file").size(), 2u);
    for (const char* name : { "background", "btn-add-elf" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(logged(std::string("assets: no texture named \"") + name + "\"").size(), 1u);
    }
    // The rest of the art is there: the casting screen's dance button is drawn from its own picture.
    EXPECT_TRUE(Root::assets().hasTexture("btn-dance"));
}

TEST_F(AppTest, AMissingInstallIsOneClearMessageAndTheAppStillStarts)
{
    // The directory exists but holds nothing, so every packaged file is missing at once.
    support::TempDirectory empty("snowtrot-no-install");
    support::HarnessConfig config;
    config.installDirectory = empty.string();
    launch(config);
    EXPECT_EQ(activeName(), Root::SCREEN_HOME);
    harness->advance(2);
    std::vector<std::string> errors;
    for (const auto& line : logLines)
        if (line.find("assets") != std::string::npos) errors.push_back(line);
    // The list gathers each log line that mentions assets, so comparing it with a single message
    // also rules out one error per missing file.
    EXPECT_EQ(errors,
        std::vector<std::string> { "the app's packaged assets are missing from \"" + empty.string()
            + "\"; it runs with placeholders until it is installed again" });
}
