/*
 * Drives a launched app through screen switches, modal openings, back key presses and logins on
 * virtual time, then checks the active screen, the modal layer and what was stored. The tests
 * launch first, because root() and modals() reach into the running app. Input goes in through
 * dispatchFromScreen, root()->showScreen or the harness, and harness->advance lets delays and
 * animations run before animated state is read. Some tests also read or write static state the app
 * works on, such as AppConstants::casting, VOHelper::make and FacebookHelper::onLoginComplete.
 */
#include "AppFixture.h"

#include <algorithm>
#include <snowtrot/app/FacebookHelper.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/modals/ModalManager.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/Foreground.h>
#include <snowtrot/utils/SettingsManager.h>
#include <snowtrot/utils/VideoEndCard.h>
#include <snowtrot/vo/VOHelper.h>

using namespace snowtrot;
using e2e::AppTest;

namespace {

// Passed to launch inside its second argument, so the heads are there when the app picks its first
// screen: with a saved head the app opens on CastingScreen, without one on HomeScreen. Slots may
// have gaps, as in { 0, 4 }. A failed ASSERT_TRUE returns from this helper only; the test is
// marked failed but runs on.
void saveHeads(std::initializer_list<int> slots)
{
    for (int slot : slots)
        ASSERT_TRUE(CacheManager::putInCacheEncodedImage(
            MastersHandler::fileName(slot), platform::Bitmap(400, 600, 0xFF336699)));
}

class NavigationTest : public AppTest {
protected:
    ModalManager& modals() { return *root()->getModalManager(); }
    // A modal object still exists after it has been closed, so modalFor alone proves nothing. It
    // must also hang in the modal layer and be the current one.
    bool modalShown(int id)
    {
        auto modal = modals().modalFor(id);
        return modal && modal->parent() == &modals() && modals().currentModalIndex == id;
    }
    // Closed means transparent and parked two screen widths to the left, so x is -960 on a screen
    // 480 units wide. Both comparisons are exact, so a layer still on its way out counts as open;
    // let the closing animation finish before asking.
    bool layerClosed() { return modals().alpha() == 0 && modals().x() == -2 * AppConstants::screenWidth(); }
    int views(const std::string& name)
    {
        auto all = harness->analyticsViews();
        return int(std::count(all.begin(), all.end(), name));
    }
};

// 1024 x 768 is a 4:3 screen; divided by 2.133 it gives the 480 x 360 design units the first test
// relies on.
support::HarnessConfig ipad()
{
    support::HarnessConfig config;
    config.screenWidth = 1024;
    config.screenHeight = 768;
    config.osDescription = "iPhone OS 8.1 iPad3,1";
    return config;
}

}

TEST_F(NavigationTest, EverySwitchRestoresTheLayersTheFillTheLogoAndClosesTheModal)
{
    // 480 x 360 design units: the video fill differs from the full-screen fill.
    launch(ipad(), [] { saveHeads({ 0 }); });
    const auto full = Foreground::fullScreenSize(), video = Foreground::videoScreenSize();
    // Guards the checks below: if the two fills were about the same height, a wrong fill on the
    // player screen would go unnoticed.
    ASSERT_GT(full.y - video.y, 100);

    // HomeScreen comes twice so that showing the already active screen is held to the same rules
    // as a real switch.
    for (const char* name : { "CastingScreen", "FacebookScreen", "TouchBoardScreen", "VideoPlayerScreen",
             "UploadingScreen", "HomeScreen", "HomeScreen" }) {
        SCOPED_TRACE(name);
        // Opened afresh before each switch, so that the switch has a layer to close; otherwise the
        // closed state could be left over from the round before.
        modals().openModal(ModalManager::MODAL_APP_INFO);
        harness->advance(0.6);
        ASSERT_TRUE(modalShown(ModalManager::MODAL_APP_INFO));

        root()->showScreen(name);
        EXPECT_EQ(activeName(), name);
        // The new screen sits between background and foreground. Exactly six names also means that
        // the previous screen was taken out and no layer was added twice.
        auto names = layers();
        ASSERT_EQ(names.size(), 6u);
        EXPECT_EQ(names,
            (std::vector<std::string> { "bg", "background", name, "foreground", "logo", "modalManager" }));

        // Longer than the logo's 0.6 s delay and 0.8 s growth, 1.4 s together, so on the home
        // screen it has reached full size and alpha.
        harness->advance(1.5);
        const auto expected = std::string(name) == "VideoPlayerScreen" ? video : full;
        EXPECT_NEAR(root()->foreground->width(), expected.x, 1e-6);
        EXPECT_NEAR(root()->foreground->height(), expected.y, 1e-6);
        const bool home = std::string(name) == "HomeScreen";
        EXPECT_DOUBLE_EQ(root()->logo->alpha(), home ? 1 : 0);
        EXPECT_DOUBLE_EQ(root()->logo->scaleX(), home ? 1 : 0);
        // The upload screen opens a modal of its own once its start delay has passed.
        if (std::string(name) != "UploadingScreen") {
            EXPECT_TRUE(layerClosed());
        }
        // Holds for the upload screen too: its own modal may occupy the layer, but the one opened
        // here must be out of it.
        EXPECT_EQ(modals().modalFor(ModalManager::MODAL_APP_INFO)->parent(), nullptr);
    }
}

TEST_F(NavigationTest, LeavingTheHomeScreenWhileTheLogoGrowsLeavesItHidden)
{
    launch();
    ASSERT_EQ(activeName(), "HomeScreen");
    harness->advance(1.0); // 0.6 s of delay, then 0.4 s into the 0.8 s growth
    EXPECT_GT(root()->logo->alpha(), 0);
    EXPECT_LT(root()->logo->alpha(), 1);
    root()->showScreen("TouchBoardScreen");
    EXPECT_DOUBLE_EQ(root()->logo->alpha(), 0);
    // The growth had 0.4 s left at the switch. If it were still running, it would have brought the
    // logo back by now.
    harness->advance(2);
    EXPECT_DOUBLE_EQ(root()->logo->alpha(), 0);
    EXPECT_DOUBLE_EQ(root()->logo->scaleX(), 0);
}

// The count of "PositionFace" analytics views stands for the entrance: a switch that returned
// early for the active screen would leave the count at 1.
TEST_F(NavigationTest, ShowingTheActiveScreenAgainAndDeletingAHeadRunItsEntranceAgain)
{
    launch();
    root()->showScreen("TouchBoardScreen");
    root()->showScreen("TouchBoardScreen");
    EXPECT_EQ(views("PositionFace"), 2);
    // The payload is the head's slot. This test saved no head in slot 3, and the screen is entered
    // again all the same.
    dispatchFromScreen(Root::EVENT_DISPOSE_USER_HEAD, 3);
    EXPECT_EQ(views("PositionFace"), 3);
    EXPECT_EQ(activeName(), "TouchBoardScreen");
}

TEST_F(NavigationTest, BackKeyFromThePositioningScreenGoesHomeAndClosesTheModalLayer)
{
    launch();
    root()->showScreen("TouchBoardScreen");
    dispatchFromScreen(ModalManager::OPEN_MODAL, ModalManager::MODAL_APP_INFO);
    harness->advance(0.6);
    ASSERT_TRUE(modalShown(ModalManager::MODAL_APP_INFO));

    // True means that the app used the key itself, so no quit is requested.
    EXPECT_TRUE(harness->pressBack());
    EXPECT_FALSE(harness->quitRequested());
    EXPECT_EQ(activeName(), "HomeScreen");
    harness->advance(0.6);
    EXPECT_TRUE(layerClosed());
    // Going home stores the casting: five entries joined by %, with -1 for an elf without a head.
    EXPECT_EQ(SettingsManager::getSetting("latestCasting"), "-1%-1%-1%-1%-1");
}

TEST_F(NavigationTest, BackKeyOnTheHomeScreenIsLeftToThePlatform)
{
    launch();
    dispatchFromScreen(ModalManager::OPEN_MODAL, ModalManager::MODAL_APP_INFO);
    harness->advance(0.6);
    // False hands the key to the platform, which quits. The app changes nothing itself: the same
    // screen stays active and the modal stays open.
    EXPECT_FALSE(harness->pressBack());
    EXPECT_TRUE(harness->quitRequested());
    EXPECT_EQ(activeName(), "HomeScreen");
    harness->advance(0.6);
    EXPECT_TRUE(modalShown(ModalManager::MODAL_APP_INFO));
}

TEST_F(NavigationTest, BackKeyOnTheCastingScreenIsLeftToThePlatformEvenWithAModalOpen)
{
    launch({}, [] { saveHeads({ 0 }); });
    ASSERT_EQ(activeName(), "CastingScreen");
    dispatchFromScreen(ModalManager::OPEN_MODAL, ModalManager::MODAL_APP_INFO);
    harness->advance(0.6);
    EXPECT_FALSE(harness->pressBack());
    harness->advance(0.6);
    EXPECT_EQ(activeName(), "CastingScreen");
    EXPECT_TRUE(modalShown(ModalManager::MODAL_APP_INFO));
}

TEST_F(NavigationTest, AppEventsOpenTheirModals)
{
    launch();
    struct Case {
        std::string type;
        std::any payload;
        int modal;
    };
    // OPEN_MODAL takes the modal's id from its payload; for the other types the event itself
    // decides which modal opens.
    const Case cases[] = {
        { Root::EVENT_ERROR_DISPATCH, std::string("no network"), ModalManager::MODAL_NETWORK_ERROR },
        { Root::EVENT_OPEN_MODAL_CAROUSEL, {}, ModalManager::MODAL_MAKE_MORE_CAROUSEL },
        { ModalManager::OPEN_MODAL, ModalManager::MODAL_TOO_MANY_ELVES, ModalManager::MODAL_TOO_MANY_ELVES },
        { Root::EVENT_OPEN_CAMERA_ROLL, {}, ModalManager::MODAL_CAMERA_ROLL },
        { Root::EVENT_OPEN_CAMERA_UI, {}, ModalManager::MODAL_CAMERA_VIEW },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        dispatchFromScreen(c.type, c.payload);
        harness->advance(1.1);
        EXPECT_TRUE(modalShown(c.modal));
        EXPECT_EQ(activeName(), "HomeScreen");
        // Closing between cases gives the next one a closed layer, so it can't pass on the modal
        // of the case before.
        dispatchFromScreen(ModalManager::CLOSE_MODAL);
        harness->advance(0.6);
        EXPECT_TRUE(layerClosed());
        EXPECT_EQ(modals().modalFor(c.modal)->parent(), nullptr);
    }
}

TEST_F(NavigationTest, AppEventsSwitchScreens)
{
    launch();
    dispatchFromScreen(
        Root::EVENT_OPEN_TOUCH_BOARD, std::make_shared<platform::Bitmap>(300, 400, 0xFF808080));
    EXPECT_EQ(activeName(), "TouchBoardScreen");
    dispatchFromScreen(VideoEndCard::SHARE_VIDEO);
    EXPECT_EQ(activeName(), "UploadingScreen");
    dispatchFromScreen(Root::EVENT_OPEN_HOME_SCREEN, std::string("ignored"));
    EXPECT_EQ(activeName(), "HomeScreen");

    // Holding the pointer keeps the closed screen alive, so its parent can be checked and an event
    // can still be sent from it.
    auto home = root()->activeScreen();
    dispatchFromScreen(Root::EVENT_CLOSE_SCREEN);
    EXPECT_FALSE(root()->activeScreen());
    EXPECT_EQ(home->parent(), nullptr);
    // With no screen active the refresh has nowhere to go.
    home->dispatchEventWith(ModalManager::REFRESH_MAIN_VIEW, true);
    // The closed screen has no parent, so its bubbling event can't climb to the root. Sending it
    // on the root as well puts the missing active screen to the test.
    root()->dispatchEventWith(ModalManager::REFRESH_MAIN_VIEW, true);
    EXPECT_FALSE(root()->activeScreen());
}

TEST_F(NavigationTest, TheDanceNeedsEveryElfAndEachDanceFromCastingGetsANewMake)
{
    launch({}, [] { saveHeads({ 0, 4 }); });
    // The index is the elf and the value is a head's slot. One -1 is enough to bring up the
    // autocast modal instead of the player, and no make is created.
    AppConstants::casting = { 0, -1, 4, 0, 0 };
    dispatchFromScreen(Root::EVENT_OPEN_VIDEO_PLAYER);
    harness->advance(0.6);
    EXPECT_EQ(activeName(), "CastingScreen");
    EXPECT_TRUE(modalShown(ModalManager::MODAL_AUTOCAST_ELVES));
    EXPECT_FALSE(VOHelper::make);

    // Head 4 serves two elves: what counts is that no entry is empty, not that the heads differ.
    AppConstants::casting = { 0, 4, 4, 0, 0 };
    dispatchFromScreen(Root::EVENT_OPEN_VIDEO_PLAYER);
    EXPECT_EQ(activeName(), "VideoPlayerScreen");
    // This reference keeps the first make readable after it is replaced, and rules out that the
    // new make gets the same address, which would upset the EXPECT_NE below.
    auto first = VOHelper::make;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->casting(), (std::vector<int> { 0, 4, 4, 0, 0 }));
    first->setExternalMakeKey("make-1");

    // Back from a share: the same make, with what the service returned for it.
    dispatchFromScreen(Root::EVENT_OPEN_VIDEO_PLAYER_POST_SHARE);
    EXPECT_EQ(VOHelper::make, first);
    EXPECT_EQ(first->numRoles(), 5);

    dispatchFromScreen(Root::EVENT_OPEN_VIDEO_PLAYER);
    EXPECT_NE(VOHelper::make, first);
    EXPECT_EQ(first->numRoles(), 0); // disposed
    EXPECT_EQ(first->externalMakeKey(), "make-1");
    EXPECT_EQ(VOHelper::make->externalMakeKey(), "");
}

TEST_F(NavigationTest, PostShareWithoutAMakeMakesOne)
{
    launch({}, [] { saveHeads({ 1 }); });
    // One saved head is enough for a complete casting of five roles.
    AppConstants::casting = { 1, 1, 1, 1, 1 };
    dispatchFromScreen(Root::EVENT_OPEN_VIDEO_PLAYER_POST_SHARE);
    EXPECT_EQ(activeName(), "VideoPlayerScreen");
    ASSERT_TRUE(VOHelper::make);
    EXPECT_EQ(VOHelper::make->numRoles(), 5);
}

TEST_F(NavigationTest, AutoCastFillsTheEmptyElvesAndOpensThePlayerLater)
{
    launch({}, [] {
        saveHeads({ 2, 5 });
        ASSERT_TRUE(SettingsManager::saveSetting("latestCasting", "2%-1%-1%5%-1"));
    });
    dispatchFromScreen(Root::EVENT_OPEN_VIDEO_PLAYER);
    harness->advance(0.6);
    ASSERT_TRUE(modalShown(ModalManager::MODAL_AUTOCAST_ELVES));

    // Elves 0 and 3 keep heads 2 and 5. The empty elves 1, 2 and 4 may get either saved head, so
    // the test accepts both.
    dispatchFromScreen(Root::EVENT_AUTOCAST_MISSING_HEADS);
    EXPECT_EQ(AppConstants::casting[0], 2);
    EXPECT_EQ(AppConstants::casting[3], 5);
    for (int elf : { 1, 2, 4 }) {
        SCOPED_TRACE(elf);
        EXPECT_TRUE(AppConstants::casting[elf] == 2 || AppConstants::casting[elf] == 5);
    }
    // Brackets the delay before the player opens: after 1.4 s the modal is gone but the casting
    // screen is still active, and by 1.6 s the player is there.
    harness->advance(1.4);
    EXPECT_EQ(activeName(), "CastingScreen");
    EXPECT_TRUE(layerClosed());
    harness->advance(0.2);
    EXPECT_EQ(activeName(), "VideoPlayerScreen");
    ASSERT_TRUE(VOHelper::make);
    EXPECT_EQ(VOHelper::make->numRoles(), 5);
    // Saved the next time the main screen opens, not before.
    EXPECT_EQ(SettingsManager::getSetting("latestCasting"), "2%-1%-1%5%-1");
}

TEST_F(NavigationTest, AutoCastWithoutSavedHeadsGoesHome)
{
    launch();
    root()->showScreen("TouchBoardScreen");
    dispatchFromScreen(Root::EVENT_AUTOCAST_MISSING_HEADS);
    EXPECT_EQ(activeName(), "HomeScreen");
    // With no saved head to hand out, the elves stay empty instead of pointing at a missing head.
    EXPECT_EQ(AppConstants::casting, (std::array<int, 5> { -1, -1, -1, -1, -1 }));
}

TEST_F(NavigationTest, FacebookPhotosNeedALogin)
{
    launch();
    auto& social = harness->scripted().social;
    root()->showScreen("TouchBoardScreen");

    // A cancelled login and refused permissions leave the user where they are.
    dispatchFromScreen(Root::EVENT_OPEN_FACEBOOK_PHOTOS);
    ASSERT_FALSE(social.calls().empty());
    EXPECT_EQ(social.calls().back().kind, platform::ScriptedSocialNetwork::Call::Kind::Login);
    EXPECT_EQ(
        social.calls().back().texts, (std::vector<std::string> { "basic_info,user_photos,friends_photos" }));
    social.loginCancelled.emit({});
    social.readPermissionRefused.emit({});
    EXPECT_EQ(activeName(), "TouchBoardScreen");

    // A failure the user should hear of returns to the main screen.
    dispatchFromScreen(Root::EVENT_OPEN_FACEBOOK_PHOTOS);
    // The flag tells whether the user should hear of the failure: false leaves the screen as it
    // is, true leads home. The login is asked for again before each answer, because an answer
    // clears onLoginComplete.
    social.failLogin(false);
    EXPECT_EQ(activeName(), "TouchBoardScreen");
    EXPECT_FALSE(FacebookHelper::onLoginComplete); // cleared by the first answer
    dispatchFromScreen(Root::EVENT_OPEN_FACEBOOK_PHOTOS);
    social.failLogin(true);
    EXPECT_EQ(activeName(), "HomeScreen");
    EXPECT_FALSE(FacebookHelper::onLoginComplete);

    dispatchFromScreen(Root::EVENT_OPEN_FACEBOOK_PHOTOS);
    social.completeLogin();
    EXPECT_EQ(activeName(), "FacebookScreen");
    EXPECT_FALSE(FacebookHelper::onLoginComplete);

    // Logged in already: the photo screen opens at once, without asking the network.
    root()->showScreen("HomeScreen");
    // Emptied so that the check below sees only what the next event causes.
    social.clearCalls();
    dispatchFromScreen(Root::EVENT_OPEN_FACEBOOK_PHOTOS);
    EXPECT_EQ(activeName(), "FacebookScreen");
    EXPECT_TRUE(social.calls().empty());
}

TEST_F(NavigationTest, ACarouselAskedForJustBeforeAScreenSwitchStillSlidesIn)
{
    launch({}, [] {
        saveHeads({ 0 });
        ASSERT_TRUE(SettingsManager::saveSetting("latestCasting", "0%0%0%0%0"));
    });
    // After a share: the success modal is up; the end card asks for the carousel, which waits for
    // the success modal to leave, and the switch to the player closes the layer.
    dispatchFromScreen(ModalManager::OPEN_MODAL, ModalManager::MODAL_FB_POST_SUCCESS);
    harness->advance(1.0);
    ASSERT_TRUE(modalShown(ModalManager::MODAL_FB_POST_SUCCESS));
    // The order matters: the carousel request must already be waiting when the screen switch
    // closes the layer, or the test would miss the case it is about.
    dispatchFromScreen(Root::EVENT_OPEN_MODAL_CAROUSEL);
    dispatchFromScreen(Root::EVENT_OPEN_VIDEO_PLAYER_POST_SHARE);
    EXPECT_EQ(activeName(), "VideoPlayerScreen");
    harness->advance(1.2);
    EXPECT_TRUE(modalShown(ModalManager::MODAL_MAKE_MORE_CAROUSEL));
    EXPECT_FALSE(modals().modalFor(ModalManager::MODAL_FB_POST_SUCCESS)->parent());
    // The open position, the opposite of layerClosed(): the close caused by the switch must not
    // win over the waiting carousel.
    EXPECT_DOUBLE_EQ(modals().x(), 0);
    EXPECT_DOUBLE_EQ(modals().alpha(), 1);
}
