/*
 * Plays scripted sessions through the app and checks the analytics hits, opened links and log
 * lines they leave behind. The first test walks from the home screen through the info modal, a
 * picked photo, casting, an error and the dance, and the recorded hits must equal a hand-written
 * list in content and order. The second runs a shorter path as an Android device and compares the
 * opened links. Both launch from a temporary folder holding the tracking id and hosts, so it must
 * exist before the launch. Each step builds on the one before, hence the fatal assertions.
 */
#include "AppFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <scene/Button.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/modals/ModalManager.h>
#include <support/TempDirectory.h>

using namespace snowtrot;
using platform::AnalyticsHit;

namespace {

constexpr const char* TOKEN = "EAAB-secret-token-42";
constexpr const char* PAGE = "https://picker.maker.test/snowtrot/facebook_photo_picker.html";

/// The built assets with packaged settings beside them: the hosts of the links and the picker.
class PackagedSettings {
public:
    explicit PackagedSettings(const std::string& built)
    {
        // Top-level entries are linked rather than copied, so a whole asset folder costs one link.
        for (const auto& entry : std::filesystem::directory_iterator(built))
            std::filesystem::create_symlink(
                entry.path(), std::filesystem::path(folder.string()) / entry.path().filename());
        std::ofstream(folder.file("settings.json"))
            << R"({"analyticsTrackingId": "UA-1-1", "webSiteHost": "www.maker.test",
            "helpCentreHost": "help.maker.test", "facebookPickerBase": "https://picker.maker.test"})";
    }
    std::string path() const { return folder.string(); }

private:
    support::TempDirectory folder { "snowtrot-install" };
};

AnalyticsHit view(const std::string& screen)
{
    // The empty braces keep the struct's field order: a view has no category, action, label or
    // value.
    return { AnalyticsHit::Kind::View, "UA-1-1", screen, {}, {}, {}, {} };
}
AnalyticsHit event(const std::string& category, const std::string& action,
    std::optional<std::string> label = std::nullopt, std::optional<int> value = std::nullopt)
{
    return { AnalyticsHit::Kind::Event, "UA-1-1", {}, category, action, std::move(label), value };
}

// Puts a hit on one line so that a failed comparison is readable. An absent label or value is left
// out: the dance hit becomes "event Casting/Dance label=Snowtrot value=1".
std::string describe(const AnalyticsHit& hit)
{
    if (hit.kind == AnalyticsHit::Kind::View) return "view " + hit.screen;
    return "event " + hit.category + "/" + hit.action + (hit.label ? " label=" + *hit.label : "")
        + (hit.value ? " value=" + std::to_string(*hit.value) : "");
}

class SessionAnalytics : public e2e::AppTest {
protected:
    void keepScreenshot(const std::string& name)
    {
        // Nothing is written unless the variable is set, so an ordinary run leaves no pictures.
        if (const char* folder = std::getenv("SNOWTROT_SCREENSHOT_DIR"))
            harness->saveScreenshot(std::string(folder) + "/" + name + ".png");
    }
};

}

TEST_F(SessionAnalytics, ARecordedSessionSendsThePlansViewsAndEvents)
{
    // This harness is never launched; it only tells where the built assets lie.
    support::Harness probe;
    PackagedSettings install(probe.installDirectory());
    support::HarnessConfig config;
    config.installDirectory = install.path();
    launch(config);
    ASSERT_EQ(activeName(), "HomeScreen");
    harness->advance(2.5);

    // Home: the info modal and its FAQ link.
    harness->tap(AppConstants::screenWidth() - 30, 30);
    harness->advance(1.0);
    keepScreenshot("info-modal");
    ASSERT_TRUE(harness->tap("info-faq"));
    EXPECT_EQ(harness->urlsOpened().back(),
        "https://help.maker.test/hc/en-us/categories/200008515?utm_source=Snowtrot");
    ASSERT_TRUE(harness->tap("info-close"));
    harness->advance(1.0);

    // A Facebook photo: login, the picker page, a photo, the positioning screen.
    auto& social = harness->scripted().social;
    ASSERT_TRUE(harness->tap(*CommonObjects::getBtnFacebook()));
    social.completeLogin(TOKEN, false);
    ASSERT_EQ(activeName(), "FacebookScreen");
    // The token rides behind the # of the picker's address, which is why the end of the test looks
    // for it in the log and the hits.
    ASSERT_EQ(harness->webViewLoads().back(), std::string(PAGE) + "#" + TOKEN);
    auto& web = harness->scripted().webView;
    web.finishLoad(harness->webViewLoads().back());
    // The page reports the chosen photo through a second load with the photo's address behind the
    // #. That must start exactly one image load.
    web.finishLoad(std::string(PAGE) + "#http://photos.test/me.jpg");
    auto& images = harness->scripted().imageLoader;
    ASSERT_EQ(images.loads().size(), 1u);
    ASSERT_TRUE(images.complete(images.loads()[0].id, platform::Bitmap(3000, 2000, 0xFFC08060)));
    ASSERT_TRUE(harness->stepUntil([&] { return activeName() == "TouchBoardScreen"; }, 2));
    harness->advance(1.0);
    ASSERT_TRUE(harness->tap("btnNext"));
    ASSERT_TRUE(harness->stepUntil([&] { return activeName() == "CastingScreen"; }, 5));
    EXPECT_EQ(MastersHandler::numUserHeads(), 1);
    harness->advance(3.0);

    // Casting: the privacy link, then a network failure and its way home.
    ASSERT_TRUE(harness->tap("btnInfo"));
    harness->advance(1.0);
    ASSERT_TRUE(harness->tap("info-privacy"));
    // The event is dispatched from the screen by hand, so the error path runs without a request
    // having to fail.
    root()->activeScreen()->dispatchEventWith(Root::EVENT_ERROR_DISPATCH, true, std::string("NETWORK ERROR"));
    harness->advance(1.5);
    keepScreenshot("network-error");
    ASSERT_TRUE(harness->tap("network-error-ok"));
    EXPECT_EQ(activeName(), "CastingScreen");
    harness->advance(3.0);

    // The dance with one elf cast, and the auto-cast prompt closed.
    ASSERT_TRUE(harness->tap("btnDance"));
    harness->advance(1.5);
    ASSERT_TRUE(harness->tap("autocast-close"));
    harness->advance(1.0);

    // Order counts. Casting is viewed twice, on arrival and again after the alert is dismissed,
    // and the dance's value 1 matches the single head cast.
    const std::vector<AnalyticsHit> expected {
        view("LaunchImage"),
        view("Home"),
        view("InfoOverlay"),
        event("InfoScreen", "FAQ"),
        event("AddPhoto", "FacebookPhoto"),
        view("PositionFace"),
        event("PositionFace", "Done"),
        view("Casting"),
        view("InfoOverlay"),
        event("InfoScreen", "ProvacyPolicy"),
        view("AlertOverlay"),
        view("Casting"),
        event("Casting", "Dance", "Snowtrot", 1),
        view("AutocastOverlay"),
        event("AutocastPrompt", "Close"),
    };
    std::vector<std::string> sent, planned;
    for (const auto& hit : harness->analyticsHits())
        sent.push_back(describe(hit));
    for (const auto& hit : expected)
        planned.push_back(describe(hit));
    // The strings come first for a legible difference; the comparison of whole hits after it also
    // covers the tracking id, which the strings omit.
    EXPECT_EQ(sent, planned);
    EXPECT_EQ(harness->analyticsHits(), expected);
    EXPECT_EQ(harness->scripted().analytics.appVersion("UA-1-1"), "ios-" + harness->runtime().appVersion());

    // The access token went to the picker page only.
    for (const auto& line : logLines)
        EXPECT_EQ(line.find(TOKEN), std::string::npos) << line;
    for (const auto& hit : sent)
        EXPECT_EQ(hit.find(TOKEN), std::string::npos) << hit;
}

TEST_F(SessionAnalytics, OnAndroidTheLinksCarryTheAndroidTagAndTheVersionItsName)
{
    support::Harness probe;
    PackagedSettings install(probe.installDirectory());
    auto config = support::HarnessConfig::forDevice("android-800x480");
    config.installDirectory = install.path();
    launch(config);
    harness->advance(2.5);
    harness->tap(AppConstants::screenWidth() - 30, 30);
    harness->advance(1.0);
    ASSERT_TRUE(harness->tap("info-create-more"));
    ASSERT_TRUE(harness->tap("info-terms"));
    // The whole list is compared, so a further link opened, or the two in the other order, would
    // fail as well.
    EXPECT_EQ(harness->urlsOpened(),
        (std::vector<std::string> { "http://www.maker.test/holidays?utm_source=SnowtrotAndroid&utm_medium=App"
                                    "&utm_campaign=InfoScreen&utm_source=SnowtrotAndroid",
            "http://www.maker.test/about/"
            "terms_of_service?utm_source=SnowtrotAndroid&utm_medium=App&utm_campaign=TOS"
            "&utm_source=SnowtrotAndroid" }));
    EXPECT_EQ(
        harness->scripted().analytics.appVersion("UA-1-1"), "android-" + harness->runtime().appVersion());
}
