/*
 * Plays the web page, the download and the logged-in user against the Facebook picker screen and
 * checks what comes out: app events, image loads, sounds and log lines. The fixture puts settings
 * and a login in place and shows the screen; a test then finishes a page load whose fragment is
 * the answer. "#done" and "#error" lead to the home screen, while a photo address starts a
 * download whose bitmap travels with the event that opens the touch board. Showing the screen
 * again takes a leave() first, since the constructor has already shown it once.
 */
#include <fstream>
#include <gtest/gtest.h>
#include <platform/Log.h>
#include <scene/Renderer.h>
#include <snowtrot/app/AppSettings.h>
#include <snowtrot/screens/ScreenFacebook.h>
#include <snowtrot/utils/ImageOrientation.h>
#include <support/TempDirectory.h>
#include <support/ViewFixture.h>

using namespace snowtrot;

namespace {

// The host must match the facebookPickerBase the fixture writes to its settings, as the first test
// compares the whole loaded address.
constexpr const char* PAGE = "https://picker.maker.test/snowtrot/facebook_photo_picker.html";

struct FacebookPicker : testing_views::ViewFixture {
    support::TempDirectory settings;
    std::shared_ptr<ScreenFacebook> screen;
    std::vector<std::string> logLines;

    FacebookPicker()
    {
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // load() reads it.
        std::ofstream(settings.file("settings.json"))
            << R"({"facebookPickerBase": "https://picker.maker.test"})";
        AppSettings::load(settings.string());
        harness.scripted().social.setLoggedIn(true, "TOKEN-a1b2c3");
        platform::setLogSink(
            [this](platform::LogLevel, std::string_view line) { logLines.emplace_back(line); });
        // Created after the settings, login and log sink, so all three are in place whenever the
        // screen first uses them.
        screen = std::make_shared<ScreenFacebook>();
        show();
    }
    // The sink captures this fixture and appends to logLines, so it is taken out before the
    // members are destroyed.
    ~FacebookPicker() { platform::setLogSink({}); }

    /// As the navigation controller shows it.
    void show()
    {
        root->addChild(screen);
        screen->addListeners();
        screen->startTouches();
        screen->animateIn();
    }
    // Undoes show() in reverse order. The fixture keeps its own pointer, so the same screen object
    // can be shown again.
    void leave()
    {
        screen->animateOut();
        screen->stopTouches();
        screen->removeListeners();
        screen->removeFromParent();
    }

    platform::ScriptedWebView& web() { return harness.scripted().webView; }
    platform::ScriptedImageLoader& images() { return harness.scripted().imageLoader; }
};

}

TEST(ScreenFacebookTest, TheTokenOnlyLoadShowsThePageAndNothingElse)
{
    FacebookPicker picker;
    EXPECT_EQ(
        picker.harness.webViewLoads(), (std::vector<std::string> { std::string(PAGE) + "#TOKEN-a1b2c3" }));
    const auto viewport = picker.web().viewport();
    EXPECT_EQ(viewport.x, 0);
    EXPECT_EQ(viewport.y, 0);
    EXPECT_EQ(viewport.width, 480);
    EXPECT_EQ(viewport.height, 320);
    EXPECT_FALSE(picker.web().isAttached()) << "hidden while the page loads";
    EXPECT_TRUE(picker.screen->loadingLabel()->visible());

    picker.web().finishLoad(std::string(PAGE) + "#TOKEN-a1b2c3");
    EXPECT_TRUE(picker.web().isAttached());
    // Moving about on the page changes nothing until a load completes.
    picker.web().changeLocation(std::string(PAGE) + "#done");
    picker.harness.advance(0.2);
    EXPECT_TRUE(picker.web().isAttached());
    EXPECT_TRUE(picker.appEvents.empty());
    EXPECT_TRUE(picker.images().loads().empty());
}

TEST(ScreenFacebookTest, DoneErrorAFailedPageAndTheBackButtonLeadHome)
{
    FacebookPicker picker;
    struct Case {
        const char* what;
        std::function<void(FacebookPicker&)> act;
    } cases[] = {
        { "done", [](FacebookPicker& p) { p.web().finishLoad(std::string(PAGE) + "#done"); } },
        { "error", [](FacebookPicker& p) { p.web().finishLoad(std::string(PAGE) + "#error"); } },
        { "page failed", [](FacebookPicker& p) { p.web().failLoad("no network"); } },
        { "back button",
            [](FacebookPicker& p) {
                p.web().finishLoad(std::string(PAGE) + "#TOKEN-a1b2c3");
                // A failed ASSERT returns only from this lambda; the checks in the loop below
                // still run.
                ASSERT_TRUE(p.harness.tap(*p.screen->backButton()));
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared before leave(), so an event sent by leaving or showing would also fail the
        // comparison below.
        picker.appEvents.clear();
        // The list keeps earlier loads, the constructor's included: the first case goes from 1 to
        // 2, the second from 2 to 3.
        const size_t loads = picker.harness.webViewLoads().size();
        picker.leave();
        picker.show();
        EXPECT_EQ(picker.harness.webViewLoads().size(), loads + 1) << "each showing loads the page again";
        c.act(picker);
        EXPECT_FALSE(picker.web().isAttached());
        EXPECT_EQ(picker.appEvents, (std::vector<std::string> { "eventOpenHomeScreen" }));
        EXPECT_TRUE(picker.harness.soundsPlayed().empty());
    }
    EXPECT_TRUE(picker.images().loads().empty());
    EXPECT_TRUE(picker.harness.analyticsHits().empty());
}

TEST(ScreenFacebookTest, APhotoAddressIsDownloadedLimitedTo2048AndHandedOn)
{
    FacebookPicker picker;
    // A leftover from some earlier photo, so the zero checked further down proves that this path
    // resets it.
    ImageOrientation::latestLoaded = 90;
    // Only the text before a second "#" is the address.
    picker.web().finishLoad(std::string(PAGE) + "#http://photos.test/elf.jpg#page-state");
    EXPECT_FALSE(picker.web().isAttached());
    ASSERT_EQ(picker.images().loads().size(), 1u);
    EXPECT_EQ(picker.images().loads()[0].url, "http://photos.test/elf.jpg");
    EXPECT_EQ(picker.images().loads()[0].fitSide, 2048) << "decoded toward the photo limit, never whole";
    EXPECT_TRUE(picker.screen->loadingLabel()->visible());
    // A late page event is not the user's answer.
    picker.web().finishLoad(std::string(PAGE) + "#done");
    EXPECT_TRUE(picker.appEvents.empty());

    ASSERT_TRUE(
        picker.images().complete(picker.images().loads()[0].id, platform::Bitmap(3000, 2000, 0xFF224466)));
    picker.harness.step();
    ASSERT_EQ(picker.appEvents, (std::vector<std::string> { "eventOpenTouchBoard" }));
    // The cast throws unless the event carries exactly this shared pointer type.
    auto photo = std::any_cast<std::shared_ptr<platform::Bitmap>>(picker.appEventData[0]);
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->width(), 2048);
    // The longer side sets the scale: 2000 * 2048 / 3000 = 1365.33, which becomes 1365.
    EXPECT_EQ(photo->height(), 1365);
    // The source is one flat colour, so scaling must leave any pixel exactly as it was.
    EXPECT_EQ(photo->getPixel32(1000, 700), 0xFF224466u);
    EXPECT_EQ(ImageOrientation::latestLoaded, 0) << "no orientation on this path";
    EXPECT_FALSE(picker.screen->loadingLabel()->visible());

    // A small photo goes on as it is.
    picker.appEvents.clear();
    // Emptied together with appEvents, so that index 0 is again the data of the first event.
    picker.appEventData.clear();
    picker.leave();
    picker.show();
    picker.web().finishLoad(std::string(PAGE) + "#https://photos.test/small.png");
    // The loader keeps finished loads, so the second download is at index 1.
    ASSERT_TRUE(picker.images().complete(picker.images().loads()[1].id, platform::Bitmap(800, 600)));
    picker.harness.step();
    ASSERT_EQ(picker.appEvents, (std::vector<std::string> { "eventOpenTouchBoard" }));
    EXPECT_EQ(std::any_cast<std::shared_ptr<platform::Bitmap>>(picker.appEventData[0])->width(), 800);

    // Covers everything logged since before the screen was created, including two page loads with
    // the token in their address.
    for (const auto& line : picker.logLines)
        EXPECT_EQ(line.find("TOKEN-a1b2c3"), std::string::npos)
            << "the access token reached the log: " << line;
}

TEST(ScreenFacebookTest, AFailedDownloadGoesHomeAndLeavingDropsAPendingOne)
{
    FacebookPicker picker;
    picker.web().finishLoad(std::string(PAGE) + "#http://photos.test/gone.jpg");
    ASSERT_TRUE(picker.images().fail(picker.images().loads()[0].id, "404"));
    picker.harness.step();
    EXPECT_EQ(picker.appEvents, (std::vector<std::string> { "eventOpenHomeScreen" }));

    picker.appEvents.clear();
    picker.leave();
    picker.show();
    picker.web().finishLoad(std::string(PAGE) + "#http://photos.test/slow.jpg");
    picker.leave();
    EXPECT_EQ(picker.images().loads()[1].state, platform::ScriptedImageLoader::Load::State::Cancelled);
    // A cancelled load refuses its bitmap, so a late answer cannot open the touch board after the
    // user has left.
    EXPECT_FALSE(picker.images().complete(picker.images().loads()[1].id, platform::Bitmap(10, 10)));
    picker.harness.step();
    EXPECT_TRUE(picker.appEvents.empty());
}

TEST(ScreenFacebookTest, TheWebViewLeavesRoomForTheStatusBar)
{
    FacebookPicker picker;
    picker.leave();
    // The top 40 of 320 units are taken, which leaves 280. It is set between leave() and show(),
    // so the web view is placed anew.
    picker.harness.renderer().setViewport({ 0, 40, 480, 280 });
    picker.show();
    const auto viewport = picker.web().viewport();
    EXPECT_EQ(viewport.y, 40);
    EXPECT_EQ(viewport.width, 480);
    EXPECT_EQ(viewport.height, 280);
}
