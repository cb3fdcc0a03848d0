/*
 * Runs the app's tracking, Facebook and rating helpers against scripted platform services. The
 * fixture installs fresh services for each test; a test then calls a helper, emits the notices a
 * real service would send, and checks the recorded calls and the callbacks that came back. The
 * helpers are used through static functions and need `initialize` before they reach their service.
 * Whether a service is supported has to be set before that, as initialisation decides what is
 * created and subscribed.
 */
#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <platform/Log.h>
#include <platform/scripted/ScriptedRuntime.h>
#include <platform/scripted/ScriptedServices.h>
#include <snowtrot/app/AppSettings.h>
#include <snowtrot/app/AppTracker.h>
#include <snowtrot/app/FacebookHelper.h>
#include <snowtrot/app/RatePromptHelper.h>
#include <stdexcept>
#include <support/TempDirectory.h>

using namespace snowtrot;

namespace {

/// The scripted services in the bundle, as the app would find them after start-up.
class PlatformHelpersTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setServices(services.bundle(&runtime)); }

    // Declared before the services, which are given a pointer to it, so it is destroyed after
    // them.
    platform::ScriptedRuntime runtime;
    platform::ScriptedServices services;
};

}

TEST_F(PlatformHelpersTest, TrackerSendsLabelAndValueOnlyWhenGivenAndIsASingleton)
{
    AppTracker::initialize();
    AppTracker::trackView("Home");
    // Zero is a real value and has to arrive as 0, not as a missing one.
    AppTracker::trackEvent("Casting", "Dance", "Snowtrot", 0);
    AppTracker::trackEvent("InfoScreen", "FAQ");
    AppTracker::trackEvent("EndScreen", "ContinueToQuibbo", "see-all");
    // An empty label next to a value is still sent as an empty text, whereas the event with
    // neither has no label at all.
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
        // `initialize` has already made the one tracker, so constructing another by hand must
        // throw.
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
    // No tracker is even requested, so the calls are dropped before they reach the service.
    EXPECT_TRUE(services.analytics.trackerRequests().empty());
}

TEST_F(PlatformHelpersTest, FacebookLoginCallbacksFollowTheNotices)
{
    FacebookHelper::initialize();
    EXPECT_TRUE(FacebookHelper::ready);
    std::vector<std::pair<bool, bool>> answers;
    auto record = [&](bool success, bool notify) { answers.emplace_back(success, notify); };

    // One call registers the callback for all the notices below: it stays in place after each
    // answer, until it is cleared.
    FacebookHelper::loginFacebook(record);
    services.social.loginCancelled.emit({});
    // A cancelled login is not reported to the caller at all.
    EXPECT_TRUE(answers.empty());
    services.social.readPermissionRefused.emit({ true, "" });
    services.social.failLogin(true);
    services.social.completeLogin("token", false);
    // In order: the refusal gives (false, false), the failed login (false, true) and the completed
    // one (true, false). The second flag tells the caller whether to show an error.
    EXPECT_EQ(
        answers, (std::vector<std::pair<bool, bool>> { { false, false }, { false, true }, { true, false } }));
    EXPECT_EQ(runtime.stageQualities().back(), "best");

    // Logged in: the answer comes before the call returns.
    answers.clear();
    FacebookHelper::loginFacebook(record);
    EXPECT_EQ(answers, (std::vector<std::pair<bool, bool>> { { true, true } }));
    FacebookHelper::clearCallBacks();
    // With the callbacks cleared, the failure reaches nobody and the count stays at 1.
    services.social.failLogin(true);
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(PlatformHelpersTest, FeedDialogOnlyWhenLoggedInAndPostCodesFromItsNotices)
{
    FacebookHelper::initialize();
    std::vector<int> codes;
    FacebookHelper::showFacebookFeedDialog(
        [&](int code) { codes.push_back(code); }, "http://v/1", "http://t/1");
    // Without a login the request is dropped: no dialog opens.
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
    // The two escaped bytes are the registered sign in UTF-8.
    EXPECT_EQ(post.post.message, "Headliner\xC2\xAE");
    EXPECT_EQ(post.post.link, "http://v/1");
    services.social.feedDialogFinished.emit({});
    services.social.feedDialogFailed.emit({});
    services.social.feedDialogCancelled.emit({});
    // Finished is 0, failed 1 and cancelled 2; the same callback serves all three notices.
    EXPECT_EQ(codes, (std::vector<int> { 0, 1, 2 }));
}

TEST_F(PlatformHelpersTest, FacebookWithoutTheExtensionSubscribesNothing)
{
    services.social.setSupported(false);
    FacebookHelper::initialize();
    EXPECT_FALSE(FacebookHelper::ready);
    EXPECT_FALSE(services.social.initialized());
    // Without the extension the helper must not listen for notices either.
    EXPECT_TRUE(services.social.loggedIn.empty());
}

TEST_F(PlatformHelpersTest, RatingPromptCountsOnlyOnceCreatedAndIsCreatedOnce)
{
    RatePromptHelper::wakeUp();
    RatePromptHelper::rateNow();
    // Calls made before `initialize` are dropped, and the counts at the end show that they are not
    // made up for later.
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
    // `wakeUp` counts as a launch and `rateNow` as a significant event, each once.
    EXPECT_EQ(services.ratingPrompt.launches(), 1);
    EXPECT_EQ(services.ratingPrompt.significantEvents(), 1);
}

namespace {

/// What the share-ready modal does with its Facebook button: post at once when logged in,
/// otherwise log in and post from the login callback; the post's code picks the next modal.
struct FacebookShare {
    std::vector<std::string> outcome;

    void press(const std::string& url)
    {
        if (FacebookHelper::checkLoggedInFacebook()) {
            post(url);
            return;
        }
        // The callback keeps a pointer to this object, so the object has to live until the login
        // is answered or the callbacks are cleared. The URL is copied for the same delay.
        FacebookHelper::loginFacebook([this, url](bool success, bool notify) {
            // Cleared before posting, so a later login notice can't post a second time.
            FacebookHelper::clearCallBacks();
            if (success)
                post(url);
            else if (notify)
                outcome.push_back("network error");
        });
    }
    void post(const std::string& url)
    {
        FacebookHelper::showFacebookFeedDialog(
            [this](int code) {
                // Any code other than success and cancel counts as a network error.
                outcome.push_back(code == FacebookHelper::POST_SUCCESS ? "posted"
                        : code == FacebookHelper::POST_CANCEL          ? "share ready"
                                                                       : "network error");
            },
            url, "http://thumbs.test/1.jpg");
    }
};

int feedDialogs(const platform::ScriptedSocialNetwork& social)
{
    return int(std::count_if(social.calls().begin(), social.calls().end(), [](const auto& call) {
        return call.kind == platform::ScriptedSocialNetwork::Call::Kind::ShowFeedDialog;
    }));
}

}

TEST_F(PlatformHelpersTest, SharingOnFacebookLogsInWhenNeededAndEndsAsTheNoticesSay)
{
    support::TempDirectory settings;
    // The app id is a JSON number here, yet the network must receive it as the text "1234567890".
    std::ofstream(settings.file("settings.json"))
        << R"({"webSiteHost": "www.maker.test", "facebookAppId": 1234567890})";
    AppSettings::load(settings.string());
    std::vector<std::string> logLines;
    // Installed before `initialize`, so the search for the token at the end covers the start-up
    // lines too.
    platform::setLogSink([&](platform::LogLevel, std::string_view line) { logLines.emplace_back(line); });
    FacebookHelper::initialize();
    auto& social = services.social;
    ASSERT_EQ(social.calls().at(0).texts, (std::vector<std::string> { "1234567890", "" }));

    struct Case {
        const char* what;
        bool loggedIn;
        // An empty function means the step does not occur in that row, and the loop tests for this
        // before calling it.
        std::function<void()> answerLogin; // none when logged in
        std::function<void()> answerDialog; // none when no dialog opens
        std::vector<std::string> outcome;
    } cases[] = {
        { "logged in, posted", true, {}, [&] { social.feedDialogFinished.emit({}); }, { "posted" } },
        { "logged out, logs in, then posts", false, [&] { social.completeLogin("SECRET-TOKEN-1", false); },
            [&] { social.feedDialogFinished.emit({}); }, { "posted" } },
        { "dialog cancelled", true, {}, [&] { social.feedDialogCancelled.emit({}); }, { "share ready" } },
        { "dialog failed", true, {}, [&] { social.feedDialogFailed.emit({}); }, { "network error" } },
        { "login cancelled", false, [&] { social.loginCancelled.emit({}); }, {}, {} },
        { "login failed", false, [&] { social.failLogin(true); }, {}, { "network error" } },
        { "read permissions refused", false,
            [&] {
                social.readPermissionRefused.emit({ true, "user refused SECRET-TOKEN-1" });
            },
            {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The callbacks of the last round point to a share that no longer exists, so they go
        // before the login state changes.
        FacebookHelper::clearCallBacks();
        social.setLoggedIn(c.loggedIn, "SECRET-TOKEN-1");
        // Must come after the login state is set, so that the record holds just what the press
        // causes.
        social.clearCalls();
        FacebookShare share;
        share.press("http://www.maker.test/v/abc");
        if (c.answerLogin) {
            // While the login is unanswered it is the sole call: no dialog may open yet.
            ASSERT_EQ(social.calls().size(), 1u);
            EXPECT_EQ(social.calls()[0].kind, platform::ScriptedSocialNetwork::Call::Kind::Login);
            EXPECT_EQ(social.calls()[0].texts,
                (std::vector<std::string> { "basic_info,user_photos,friends_photos" }));
            c.answerLogin();
        }
        // Checked after the login answer, so it shows both that a successful login leads to one
        // dialog and that a refused or failed one leads to none.
        EXPECT_EQ(feedDialogs(social), c.answerDialog ? 1 : 0);
        if (c.answerDialog) {
            // The five texts in the dialog's order; the thumbnail is not passed on.
            const auto& post = social.calls().back().post;
            EXPECT_EQ(post,
                (platform::FeedPost { "You won't believe who's starring in Quibbo's 2013 Snowtrot!",
                    "www.maker.test", "Headliner\xC2\xAE",
                    "Cast up to 5 friends in Quibbo's brand new Elf-stravaganza. Twerk lovers will have "
                    "nothing on "
                    "you!",
                    "http://www.maker.test/v/abc" }));
            c.answerDialog();
        }
        // Cancelling the login and refusing permissions both leave this empty: the user is shown
        // no error.
        EXPECT_EQ(share.outcome, c.outcome);
    }
    platform::setLogSink({});
    // With an empty log the search below would pass without having checked anything.
    ASSERT_FALSE(logLines.empty());
    // The shared start of the token is enough to find it. The refusal notice also carries the
    // token in its message, so that text must not be logged as it stands.
    for (const auto& line : logLines)
        EXPECT_EQ(line.find("SECRET-TOKEN"), std::string::npos) << "the token reached the log: " << line;
}

TEST_F(PlatformHelpersTest, OnADeviceWithoutFacebookNothingIsAskedOfTheNetwork)
{
    // The extension exists but Facebook does not: not ready, notices still heard.
    services.social.setFacebookSupported(false);
    FacebookHelper::initialize();
    EXPECT_FALSE(FacebookHelper::ready);
    EXPECT_FALSE(services.social.initialized());
    // Unlike the case with no extension, the subscriptions are made here although the helper is
    // not ready.
    EXPECT_FALSE(services.social.loggedIn.empty());

    // No extension at all: logging in and posting do nothing and call nobody back.
    services.social.setSupported(false);
    // Drops what was recorded so far, so that the empty list below speaks for the next three calls
    // alone.
    services.social.clearCalls();
    int answers = 0;
    FacebookHelper::loginFacebook([&](bool, bool) { ++answers; });
    FacebookHelper::showFacebookFeedDialog([&](int) { ++answers; }, "http://v/1", "http://t/1");
    FacebookHelper::logoutFacebook();
    EXPECT_TRUE(services.social.calls().empty());
    // The callers get no answer, not even a failure, so code that waits for one would wait for
    // ever.
    EXPECT_EQ(answers, 0);
    EXPECT_FALSE(FacebookHelper::checkLoggedInFacebook());
}
