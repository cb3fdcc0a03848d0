/*
 * Covers the bundle of scripted services and three of its members that record calls and send
 * notices on request. The bundle test compares addresses, because code under test must reach the
 * very objects the test holds. The web view, social network and rating prompt tests then make
 * calls as the program would, trigger notices as the outside world would, and compare the recorded
 * history. These notices arrive directly, with no pump or drain in between.
 */
#include <gtest/gtest.h>
#include <platform/scripted/ScriptedServices.h>

using namespace platform;

namespace {

// The bundle carries pointers to members of the scripted object, so that object must outlive any
// use of the bundle. Runtime and fonts stay null until the caller supplies them.
TEST(ScriptedServicesTest, TheBundleHoldsEachScriptedServiceAndLeavesTheOthersToTheCaller)
{
    ScriptedServices scripted;
    Services services = scripted.bundle();
    EXPECT_EQ(services.camera, &scripted.camera);
    EXPECT_EQ(services.faceFinder, &scripted.faceFinder);
    EXPECT_EQ(services.photoLibrary, &scripted.photoLibrary);
    EXPECT_EQ(services.imageLoader, &scripted.imageLoader);
    EXPECT_EQ(services.http, &scripted.http);
    EXPECT_EQ(services.webView, &scripted.webView);
    EXPECT_EQ(services.textInput, &scripted.textInput);
    EXPECT_EQ(services.social, &scripted.social);
    EXPECT_EQ(services.ratingPrompt, &scripted.ratingPrompt);
    EXPECT_EQ(services.analytics, &scripted.analytics);
    EXPECT_EQ(services.runtime, nullptr);
    EXPECT_EQ(services.fonts, nullptr);
}

TEST(ScriptedWebViewTest, RecordsLoadsAndSendsTheNoticesTheTestAsksFor)
{
    ScriptedWebView view;
    std::vector<std::string> heard;
    view.locationChanged.connect([&](const std::string& address) { heard.push_back("location " + address); });
    // Reading the location inside the handler shows that the view has already taken the new
    // address by the time complete is sent.
    view.complete.connect([&] { heard.push_back("complete " + view.location()); });
    view.loadFailed.connect([&](const std::string& reason) { heard.push_back("failed " + reason); });

    view.setViewport({ 0, 20, 568, 300 });
    view.loadUrl("https://picker.test/snowtrot/facebook_photo_picker.html#token");
    // Loading only records the address; no notice goes out until the test asks for one.
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(view.loads(),
        (std::vector<std::string> { "https://picker.test/snowtrot/facebook_photo_picker.html#token" }));
    // One finishLoad gives two notices, the location first and then complete. It may also end on
    // another address than the one loaded, as a redirect would.
    view.finishLoad("https://picker.test/p.html#token");
    view.changeLocation("https://picker.test/p.html#done");
    view.failLoad("offline");
    EXPECT_EQ(heard,
        (std::vector<std::string> { "location https://picker.test/p.html#token",
            "complete https://picker.test/p.html#token", "location https://picker.test/p.html#done",
            "failed offline" }));
    EXPECT_EQ(view.viewport(), (Rectangle { 0, 20, 568, 300 }));
    view.attach();
    EXPECT_TRUE(view.isAttached());
    view.detach();
    EXPECT_FALSE(view.isAttached());
}

TEST(ScriptedSocialNetworkTest, RecordsCallsAndSendsNoticesThatUpdateTheSession)
{
    ScriptedSocialNetwork social;
    std::vector<std::string> heard;
    social.loggedIn.connect(
        [&](const SocialNotice& notice) { heard.push_back(notice.shouldNotifyUser ? "in!" : "in"); });
    social.loginFailed.connect(
        [&](const SocialNotice& notice) { heard.push_back(notice.shouldNotifyUser ? "fail!" : "fail"); });
    social.readPermissionRefused.connect([&](const SocialNotice&) { heard.push_back("refused"); });

    social.initialize("1234567890", "");
    social.login("basic_info,user_photos,friends_photos");
    EXPECT_FALSE(social.isLoggedIn());
    EXPECT_EQ(social.accessToken(), "");
    // The token is set together with the logged-in state, and the later failLogin ends that state
    // again.
    social.completeLogin("token-1", false);
    EXPECT_TRUE(social.isLoggedIn());
    EXPECT_EQ(social.accessToken(), "token-1");
    FeedPost post { "title", "site.test", "message", "description", "http://site.test/v/1" };
    social.showFeedDialog(post);
    social.failLogin(true);
    EXPECT_FALSE(social.isLoggedIn());
    // Emitted straight on the signal, with no call that updates the session.
    social.readPermissionRefused.emit({});

    EXPECT_EQ(heard, (std::vector<std::string> { "in", "fail!", "refused" }));
    // Initialize, login and the feed dialog are recorded; the notices started by the test are not,
    // which keeps this a list of what the program asked for.
    ASSERT_EQ(social.calls().size(), 3u);
    EXPECT_EQ(social.calls()[0].texts, (std::vector<std::string> { "1234567890", "" }));
    EXPECT_EQ(
        social.calls()[1].texts, (std::vector<std::string> { "basic_info,user_photos,friends_photos" }));
    EXPECT_EQ(social.calls()[2].kind, ScriptedSocialNetwork::Call::Kind::ShowFeedDialog);
    EXPECT_EQ(social.calls()[2].post, post);
}

// Two histories are kept apart: the counters start at create, while the call list also holds the
// launch and event made before it. Six calls therefore stand against one launch and two events.
TEST(ScriptedRatingPromptTest, CountsLaunchesAndEventsOnlyOnceCreatedButRecordsEveryCall)
{
    ScriptedRatingPrompt prompt;
    prompt.appLaunched();
    prompt.significantEvent();
    RatingPromptSettings settings { "store-1", "Rate Snowtrot", "message", "Rate It Now", "Maybe Later",
        "No Thanks", 0, 1, 0, 2 };
    prompt.create(settings);
    prompt.appLaunched();
    prompt.significantEvent();
    prompt.significantEvent();
    EXPECT_TRUE(prompt.isCreated());
    EXPECT_EQ(prompt.settings(), settings);
    EXPECT_EQ(prompt.launches(), 1);
    EXPECT_EQ(prompt.significantEvents(), 2);
    EXPECT_EQ(prompt.calls(),
        (std::vector<std::string> { "launch", "event", "create", "launch", "event", "event" }));
}

}
