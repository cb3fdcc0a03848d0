/*
 * Drives the player's control bar with simulated touches and simulated time, then reads the
 * outcome from the screen object and from the static playback state in VideoSteamer. Tests begin
 * with launchCast and then openPlayer, and most let 0.4 s pass so that the bar has finished
 * appearing before it is measured or touched. Visibility of the bar and playback are separate
 * states that one tap can change together, so both are checked after a tap. Button textures,
 * active screen names, sound counts and analytics events show which handler really ran.
 */
#include "VideoPlayerFixture.h"

#include <scene/Button.h>
#include <scene/Image.h>
#include <scene/Texture.h>
#include <snowtrot/modals/ModalManager.h>
#include <snowtrot/utils/VideoEndCard.h>

using namespace snowtrot;
using e2e::VideoPlayerTest;

namespace {

class VideoControlsTest : public VideoPlayerTest {
protected:
    // The name must belong to an existing child of the player, because the lookup result is
    // dereferenced at once.
    scene::DisplayObject& named(const std::string& name) { return *player().getChildByName(name); }
    // Both the up and the down state must match, so a button whose texture was swapped for only
    // one of them does not pass.
    bool showsTexture(const scene::Button& button, const char* texture)
    {
        auto expected = Root::assets().getTexture(texture);
        return button.upState() == expected && button.downState() == expected;
    }
};

}

TEST_F(VideoControlsTest, TheBarShowsOnEntryAndHidesItselfAfterFiveSeconds)
{
    launchCast();
    auto& screen = openPlayer();
    const auto& video = screen.videoRect();
    EXPECT_TRUE(screen.navOpen());
    // The steps add up against the five-second limit: 0.4 + 4.5 = 4.9 s finds the bar still open,
    // and another 0.2 s makes 5.1 s and finds it closed. navOpen turns false when hiding starts,
    // so a further 0.6 s passes before the final alpha and position are read.
    harness->advance(0.4);
    EXPECT_DOUBLE_EQ(screen.nav().alpha(), 1);
    EXPECT_DOUBLE_EQ(screen.nav().y(), video.bottom() - 50);
    EXPECT_DOUBLE_EQ(screen.nav().x(), video.x + 5);
    harness->advance(4.5);
    EXPECT_TRUE(screen.navOpen());
    harness->advance(0.2);
    EXPECT_FALSE(screen.navOpen());
    harness->advance(0.6);
    EXPECT_DOUBLE_EQ(screen.nav().alpha(), 0);
    // Shown, the bar stands 50 above the bottom of the picture; hidden, 10 above it. It therefore
    // slides down 40 units while it fades.
    EXPECT_DOUBLE_EQ(screen.nav().y(), video.bottom() - 10);
    for (const char* button : { "btnPlayerHome", "player-fb-btn", "player-email-btn" }) {
        SCOPED_TRACE(button);
        EXPECT_DOUBLE_EQ(named(button).alpha(), 0);
        EXPECT_FALSE(named(button).touchable());
    }
    // The logo stays.
    EXPECT_DOUBLE_EQ(named("Quibbo-small").alpha(), 1);
}

TEST_F(VideoControlsTest, APlayPauseTapTogglesAndAlsoHidesTheBarATapAnywhereBringsItBack)
{
    launchCast();
    auto& screen = openPlayer();
    harness->advance(0.4);
    EXPECT_TRUE(showsTexture(screen.playPauseButton(), "player-pause-btn"));
    // Taken while the bar is fully shown. The bar moves when it hides, so the later taps reuse
    // this point to strike where the button stood.
    const auto button = centreOf(screen.playPauseButton());

    harness->tap(button);
    EXPECT_FALSE(VideoSteamer::isPlaying);
    EXPECT_TRUE(showsTexture(screen.playPauseButton(), "player-play-btn"));
    EXPECT_FALSE(screen.navOpen());

    harness->advance(0.6);
    // Hidden: the button takes no touch; the tap only brings the bar back.
    harness->tap(button);
    // Still paused: had the hidden button taken this tap, playback would have started again.
    EXPECT_FALSE(VideoSteamer::isPlaying);
    EXPECT_TRUE(screen.navOpen());

    harness->advance(0.4);
    harness->tap(button);
    EXPECT_TRUE(VideoSteamer::isPlaying);
    EXPECT_TRUE(showsTexture(screen.playPauseButton(), "player-pause-btn"));

    // A tap on the picture toggles the bar both ways.
    harness->advance(0.6);
    harness->tap(pictureToDesign(284, 120));
    EXPECT_TRUE(screen.navOpen());
    harness->tap(pictureToDesign(284, 120));
    EXPECT_FALSE(screen.navOpen());
}

TEST_F(VideoControlsTest, HiddenShareAndHomeButtonsOnlyShowTheBar)
{
    launchCast();
    auto& screen = openPlayer();
    screen.hideNav(false);
    for (const char* button : { "player-fb-btn", "player-email-btn", "btnPlayerHome" }) {
        SCOPED_TRACE(button);
        // Each tap brings the bar back, so it has to be hidden again before the next button is
        // tried.
        screen.hideNav(false);
        harness->tap(centreOf(named(button)));
        EXPECT_EQ(activeName(), "VideoPlayerScreen");
        EXPECT_TRUE(screen.navOpen());
    }
    // A share press plays this sound, so a count of zero shows that neither share button acted
    // behind the hidden bar.
    EXPECT_EQ(soundCount("Add_Elf"), 0);
}

TEST_F(VideoControlsTest, TheFacebookButtonActsWhenPressedPausingAtZeroWithTheMakesThumbnail)
{
    {
        const char* button = "player-fb-btn";
        launchCast();
        auto& screen = openPlayer();
        harness->advance(0.4);
        auto& make = *VOHelper::make;
        // The make has no thumbnail until sharing needs one; the press below is what creates it.
        EXPECT_FALSE(make.thumbnailData());
        // There is a press but no release, so the change to UploadingScreen can only come from the
        // touch going down. The home button differs and waits for the release.
        harness->press(centreOf(named(button)));
        harness->step();
        EXPECT_EQ(activeName(), "UploadingScreen");
        EXPECT_FALSE(VideoSteamer::isPlaying);
        EXPECT_TRUE(showsTexture(screen.playPauseButton(), "player-play-btn"));
        ASSERT_TRUE(make.thumbnailData());
        EXPECT_EQ(make.thumbnailData()->width(), 460);
        // The pointer is asserted before use because there may be no event to return.
        const auto* event = lastEvent();
        ASSERT_TRUE(event);
        EXPECT_EQ(event->category, "VideoPlayer");
        EXPECT_EQ(event->action, "Share");
        EXPECT_EQ(soundCount("Add_Elf"), 1);
    }
}

TEST_F(VideoControlsTest, TheEmailButtonSharesLikeTheFacebookButtonAndReusesTheThumbnail)
{
    launchCast();
    auto& screen = openPlayer();
    harness->advance(0.4);
    // Opening the end card creates the thumbnail, which gives the email share something to reuse.
    // It also opens the carousel modal, so both the card and the modal are closed before the bar
    // is used again.
    screen.openEndCard();
    auto thumbnail = VOHelper::make->thumbnailData();
    ASSERT_TRUE(thumbnail);
    screen.closeEndCard();
    root()->getModalManager()->closeModal(0);
    harness->step();
    screen.showNav();
    harness->advance(0.4);
    harness->press(centreOf(named("player-email-btn")));
    harness->step();
    EXPECT_EQ(activeName(), "UploadingScreen");
    EXPECT_EQ(VOHelper::make->thumbnailData(), thumbnail);
    EXPECT_EQ(lastEvent()->action, "Share");
}

TEST_F(VideoControlsTest, HomeActsOnReleaseRewindsAndPauses)
{
    launchCast();
    auto& screen = openPlayer();
    harness->advance(0.4);
    const auto home = centreOf(named("btnPlayerHome"));
    // Press and release are sent as separate steps: after the press the player must still be
    // active, and only the release may leave it.
    harness->press(home);
    harness->step();
    EXPECT_EQ(activeName(), "VideoPlayerScreen");
    harness->release(home);
    harness->step();
    EXPECT_EQ(activeName(), "CastingScreen");
    EXPECT_FALSE(VideoSteamer::isPlaying);
    // Leaving must also stop the screen's rendering, not just pause the video.
    EXPECT_FALSE(screen.isRendering());
}

TEST_F(VideoControlsTest, DraggingTheBallPinsItAtTheEndsAndKeepsTheBarShown)
{
    launchCast();
    auto& screen = openPlayer();
    EXPECT_DOUBLE_EQ(screen.scrollBall().x(), screen.scrollMin());
    harness->advance(0.4);
    auto& bar = screen.nav();
    // The left stop is the slider's x plus 8 with the fraction cut off, so it is a whole number
    // even when the slider's own x is not.
    EXPECT_EQ(screen.scrollMin(), std::trunc(screen.slider().x() + 8));

    // Paused, so that the picture stands where each seek puts it.
    screen.togglePause();
    const auto ball = centreOf(screen.scrollBall());
    const double barLeft = harness->designBounds(bar).x;
    harness->press(ball);
    harness->step();
    // Twenty moves of 40 units carry the finger 800 units to the right, past the end of the
    // slider, and take 20 × 0.5 = 10 s. That is twice the bar's five-second limit, so one loop
    // tests both the pinning of the ball and the bar staying up during a drag.
    for (int i = 1; i <= 20; ++i) {
        harness->move({ ball.x + i * 40, ball.y });
        harness->advance(0.5);
    }
    // Ten seconds of dragging: the bar stays, and the ball stands at the end, on the last frame.
    EXPECT_TRUE(screen.navOpen());
    EXPECT_DOUBLE_EQ(screen.scrollBall().x(), screen.scrollMax());
    // The end of the slider is 61 s, and at twelve frames a second that is frame 61 × 12 = 732.
    // The clip ends only at frame 733, so dragging to the end must not open the end card.
    EXPECT_DOUBLE_EQ(VideoSteamer::position(), 61);
    EXPECT_EQ(VideoSteamer::currentFrame, 732);
    harness->move({ barLeft - 50, ball.y });
    harness->step();
    harness->step();
    EXPECT_DOUBLE_EQ(screen.scrollBall().x(), screen.scrollMin());
    EXPECT_DOUBLE_EQ(VideoSteamer::position(), 0);
    EXPECT_EQ(VideoSteamer::currentFrame, 0);
    harness->release({ barLeft - 50, ball.y });
    harness->step();
    EXPECT_FALSE(VideoSteamer::isPlaying); // seeking leaves paused as it was
    EXPECT_FALSE(screen.endCard().isOpen());
    // The hiding delay counts from the release, not from the start of the drag: the bar is still
    // open after 4.8 s and closed after 5.2 s.
    harness->advance(4.8);
    EXPECT_TRUE(screen.navOpen());
    harness->advance(0.4);
    EXPECT_FALSE(screen.navOpen());

    // And playing as it was: a tap halfway seeks to about 30.5 s and plays on from there.
    screen.togglePause();
    screen.showNav();
    harness->advance(0.4);
    // The clips follow the ball: elapsed up to it, remaining from it.
    harness->tap(platform::Point { barLeft + screen.slider().x() + screen.slider().width() / 2, ball.y });
    EXPECT_TRUE(VideoSteamer::isPlaying);
    // Half of 61 s is 30.5 s, and 30.5 × 12 = 366. The margin of three frames, a quarter of a
    // second, leaves room for playback moving on and for rounding of the ball's position.
    EXPECT_NEAR(VideoSteamer::currentFrame, 366, 3);
    const auto* elapsed = screen.slider().getChildByName("player-slider-bar-clip").get();
    // A dynamic_cast of null gives null, so the assertion below covers a missing child, a child of
    // another type and an absent clip before anything is dereferenced.
    auto* elapsedClip = dynamic_cast<const scene::Sprite*>(elapsed);
    ASSERT_TRUE(elapsedClip && elapsedClip->clipRect());
    EXPECT_DOUBLE_EQ(elapsedClip->clipRect()->width, screen.scrollBall().x() - screen.slider().x());
}

TEST_F(VideoControlsTest, BackFromTheBackgroundThePausedDanceShowsThePlayButton)
{
    launchCast();
    auto& screen = openPlayer();
    // Gives the dance time to leave frame 0, so that reading frame 0 after the return means it was
    // rewound.
    harness->advance(1);
    harness->runtime().sendDeactivate();
    harness->step();
    harness->runtime().sendActivate();
    harness->step();
    EXPECT_FALSE(VideoSteamer::isPlaying);
    EXPECT_EQ(VideoSteamer::currentFrame, 0);
    EXPECT_TRUE(showsTexture(screen.playPauseButton(), "player-play-btn"));
    // The play button takes touches only while the bar is shown, so the bar is brought up before
    // the tap.
    screen.showNav();
    harness->advance(0.4);
    harness->tap(centreOf(screen.playPauseButton()));
    EXPECT_TRUE(VideoSteamer::isPlaying);
    EXPECT_TRUE(showsTexture(screen.playPauseButton(), "player-pause-btn"));
}
