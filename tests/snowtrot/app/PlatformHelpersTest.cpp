#include <gtest/gtest.h>
#include <platform/scripted/ScriptedRuntime.h>
#include <platform/scripted/ScriptedServices.h>
#include <snowtrot/app/AppTracker.h>
#include <snowtrot/app/FacebookHelper.h>
#include <snowtrot/app/RatePromptHelper.h>
#include <stdexcept>

using namespace snowtrot;

namespace {

/// The scripted services in the bundle, as the app would find them after start-up.
class PlatformHelpersTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setServices(services.bundle(&runtime)); }

    platform::ScriptedRuntime runtime;
    platform::ScriptedServices services;
};

}

TEST_F(PlatformHelpersTest, TrackerSendsLabelAndValueOnlyWhenGivenAndIsASingleton)
{
    AppTracker::initialize();
    AppTracker::trackView("Home");
    AppTracker::trackEvent("Casting", "Dance", "Snowtrot", 0);
    AppTracker::trackEvent("InfoScreen", "FAQ");
    AppTracker::trackEvent("EndScreen", "ContinueToQuibbo", "see-all");
    AppTracker::trackEvent("Email", "Send", "", 3);

    const auto& hits = services.analytics.hits();
    ASSERT_EQ(hits.size(), 5u);
    EXPECT_EQ(hits[0].screen, "Home");
    EXPECT_EQ(hits[1].label, "Snowtrot");
    EXPECT_EQ(hits[1].value, 0);
    EXPECT_EQ(hits[2].label, std::nullopt);
    EXPECT_EQ(hits[2].value, std::nullopt);
    EXPECT_EQ(hits[3].label, "see-all");
    EXPECT_EQ(hits[3].value, std::nullopt);
    EXPECT_EQ(hits[4].label, "");
    EXPECT_EQ(hits[4].value, 3);
    EXPECT_EQ(services.analytics.appName(services.analytics.trackerRequests().at(0)), "Snowtrot");
    EXPECT_EQ(services.analytics.appVersion(services.analytics.trackerRequests().at(0)), "android-1.0.0");

    try {
        AppTracker second;
        FAIL() << "a second tracker was made";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "AppTracker is a Singleton");
    }
}

TEST_F(PlatformHelpersTest, WithoutAnalyticsNothingIsSent)
{
    services.analytics.setSupported(false);
    AppTracker::initialize();
    AppTracker::trackView("Home");
    AppTracker::trackEvent("InfoScreen", "FAQ");
    EXPECT_TRUE(services.analytics.hits().empty());
    EXPECT_TRUE(services.analytics.trackerRequests().empty());
}

TEST_F(PlatformHelpersTest, FacebookLoginCallbacksFollowTheNotices)
{
    FacebookHelper::initialize();
    EXPECT_TRUE(FacebookHelper::ready);
    std::vector<std::pair<bool, bool>> answers;
    auto record = [&](bool success, bool notify) { answers.emplace_back(success, notify); };

    FacebookHelper::loginFacebook(record);
    services.social.loginCancelled.emit({});
    EXPECT_TRUE(answers.empty());
    services.social.readPermissionRefused.emit({ true, "" });
    services.social.failLogin(true);
    services.social.completeLogin("token", false);
    EXPECT_EQ(
        answers, (std::vector<std::pair<bool, bool>> { { false, false }, { false, true }, { true, false } }));
    EXPECT_EQ(runtime.stageQualities().back(), "best");

    // Logged in: the answer comes before the call returns.
    answers.clear();
    FacebookHelper::loginFacebook(record);
    EXPECT_EQ(answers, (std::vector<std::pair<bool, bool>> { { true, true } }));
    FacebookHelper::clearCallBacks();
    services.social.failLogin(true);
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(PlatformHelpersTest, FeedDialogOnlyWhenLoggedInAndPostCodesFromItsNotices)
{
    FacebookHelper::initialize();
    std::vector<int> codes;
    FacebookHelper::showFacebookFeedDialog(
        [&](int code) { codes.push_back(code); }, "http://v/1", "http://t/1");
    EXPECT_TRUE(
        std::none_of(services.social.calls().begin(), services.social.calls().end(), [](const auto& call) {
            return call.kind == platform::ScriptedSocialNetwork::Call::Kind::ShowFeedDialog;
        }));

    services.social.setLoggedIn(true);
    FacebookHelper::showFacebookFeedDialog(
        [&](int code) { codes.push_back(code); }, "http://v/1", "http://t/1");
    const auto& post = services.social.calls().back();
    ASSERT_EQ(post.kind, platform::ScriptedSocialNetwork::Call::Kind::ShowFeedDialog);
    EXPECT_EQ(post.post.title, "You won't believe who's starring in Quibbo's 2013 Snowtrot!");
    EXPECT_EQ(post.post.message, "Headliner\xC2\xAE");
    EXPECT_EQ(post.post.link, "http://v/1");
    services.social.feedDialogFinished.emit({});
    services.social.feedDialogFailed.emit({});
    services.social.feedDialogCancelled.emit({});
    EXPECT_EQ(codes, (std::vector<int> { 0, 1, 2 }));
}

TEST_F(PlatformHelpersTest, FacebookWithoutTheExtensionSubscribesNothing)
{
    services.social.setSupported(false);
    FacebookHelper::initialize();
    EXPECT_FALSE(FacebookHelper::ready);
    EXPECT_FALSE(services.social.initialized());
    EXPECT_TRUE(services.social.loggedIn.empty());
}

TEST_F(PlatformHelpersTest, RatingPromptCountsOnlyOnceCreatedAndIsCreatedOnce)
{
    RatePromptHelper::wakeUp();
    RatePromptHelper::rateNow();
    EXPECT_TRUE(services.ratingPrompt.calls().empty());

    RatePromptHelper::initialize();
    RatePromptHelper::initialize();
    EXPECT_EQ(services.ratingPrompt.createCount(), 1);
    const auto& settings = *services.ratingPrompt.settings();
    EXPECT_EQ(settings.title, "Rate Snowtrot");
    EXPECT_EQ(settings.message,
        "What sweet Holiday moves you have! \xC2\xA0If you like Snowtrot, would you help us by rating it?");
    EXPECT_EQ(settings.neverAgainLabel, "No Thanks\xC2\xA0");
    EXPECT_EQ(settings.minEventsTilPrompt, 1);
    EXPECT_EQ(settings.coolDownDays, 2);

    RatePromptHelper::wakeUp();
    RatePromptHelper::rateNow();
    EXPECT_EQ(services.ratingPrompt.launches(), 1);
    EXPECT_EQ(services.ratingPrompt.significantEvents(), 1);
}
