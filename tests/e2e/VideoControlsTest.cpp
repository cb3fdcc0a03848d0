/*
 * The player's controls are exercised through taps, drags, mouse moves and keys, and checked
 * against the bar, the ball on the slider and the static state of `VideoSteamer`. Each test casts
 * heads, opens the player and then moves the clock by hand, usually waiting 0.4 seconds for the
 * bar to finish appearing before it touches a button. Two numbers run through the checks: the
 * picture has 12 frames a second and the clip lasts 61 seconds, so its last frame is 732. Reaching
 * the end while playing opens the end card, which stops and rewinds the dance.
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
    // Looks among the player's own children and dereferences the result at once, so the name must
    // belong to one of them.
    scene::DisplayObject& named(const std::string& name) { return *player().getChildByName(name); }
    // Both states have to carry the picture, so that pressing the button does not flash the icon
    // of the opposite action.
    bool showsTexture(const scene::Button& button, const char* texture)
    {
        auto expected = Root::assets().getTexture(texture);
        return button.upState() == expected && button.downState() == expected;
    }
};

}

// The checks close in on the five seconds: at 4.9 the bar is open, at 5.1 it has begun to hide.
// Another 0.6 seconds covers the fade, in which the bar also sinks by 40, from 50 to 10 above the
// picture's lower edge.
TEST_F(VideoControlsTest, TheBarShowsOnEntryAndHidesItselfAfterFiveSeconds)
{
    launchCast();
    auto& screen = openPlayer();
    const auto& video = screen.videoRect();
    EXPECT_TRUE(screen.navOpen());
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
    EXPECT_DOUBLE_EQ(screen.nav().y(), video.bottom() - 10);
    // These buttons fade along with the bar and must stop taking touches too, or an invisible
    // button could still be pressed.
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
    // The point is taken while the bar stands in its shown place and is used again for the later
    // taps, when the bar may have moved.
    const auto button = centreOf(screen.playPauseButton());

    harness->tap(button);
    EXPECT_FALSE(VideoSteamer::isPlaying);
    EXPECT_TRUE(showsTexture(screen.playPauseButton(), "player-play-btn"));
    EXPECT_FALSE(screen.navOpen());

    // The fade has to finish first, so that the next tap meets a fully hidden button.
    harness->advance(0.6);
    // Hidden: the button takes no touch; the tap only brings the bar back.
    harness->tap(button);
    EXPECT_FALSE(VideoSteamer::isPlaying);
    EXPECT_TRUE(screen.navOpen());

    harness->advance(0.4);
    harness->tap(button);
    EXPECT_TRUE(VideoSteamer::isPlaying);
    EXPECT_TRUE(showsTexture(screen.playPauseButton(), "player-pause-btn"));

    // A tap on the picture toggles the bar both ways.
    harness->advance(0.6);
    // The tap on the button hid the bar again, so the first tap on the picture opens it and the
    // second closes it.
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
        // Hidden again for every button, because the tap of the previous round brought the bar
        // back.
        screen.hideNav(false);
        harness->tap(centreOf(named(button)));
        EXPECT_EQ(activeName(), "VideoPlayerScreen");
        EXPECT_TRUE(screen.navOpen());
    }
    // The share test below hears this sound once when its button acts, so silence here shows that
    // no button reacted.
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
        // The make starts without a thumbnail, so the one found after the press was made by
        // sharing.
        EXPECT_FALSE(make.thumbnailData());
        // There is no release before the upload screen is expected: the button acts as soon as the
        // finger goes down.
        harness->press(centreOf(named(button)));
        harness->step();
        EXPECT_EQ(activeName(), "UploadingScreen");
        EXPECT_FALSE(VideoSteamer::isPlaying);
        EXPECT_TRUE(showsTexture(screen.playPauseButton(), "player-play-btn"));
        ASSERT_TRUE(make.thumbnailData());
        EXPECT_EQ(make.thumbnailData()->width(), 460);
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
    // Opening the end card gives the make its thumbnail, which the share further down must then
    // find and keep.
    screen.openEndCard();
    auto thumbnail = VOHelper::make->thumbnailData();
    ASSERT_TRUE(thumbnail);
    screen.closeEndCard();
    root()->getModalManager()->closeModal(0);
    harness->step();
    // A hidden button does not share, so the bar is brought back and given time to appear before
    // the press.
    screen.showNav();
    harness->advance(0.4);
    harness->press(centreOf(named("player-email-btn")));
    harness->step();
    EXPECT_EQ(activeName(), "UploadingScreen");
    // This compares with the thumbnail taken earlier, so a share that made a new one would fail
    // even if it looked the same.
    EXPECT_EQ(VOHelper::make->thumbnailData(), thumbnail);
    EXPECT_EQ(lastEvent()->action, "Share");
}

// Unlike the share buttons, home waits for the release: after the press alone the player must
// still be the active screen.
TEST_F(VideoControlsTest, HomeActsOnReleaseRewindsAndPauses)
{
    launchCast();
    auto& screen = openPlayer();
    harness->advance(0.4);
    const auto home = centreOf(named("btnPlayerHome"));
    harness->press(home);
    harness->step();
    EXPECT_EQ(activeName(), "VideoPlayerScreen");
    harness->release(home);
    harness->step();
    EXPECT_EQ(activeName(), "CastingScreen");
    EXPECT_FALSE(VideoSteamer::isPlaying);
    EXPECT_FALSE(screen.isRendering());
}

// Covers one long drag past both ends while paused, then the idle time after the release, then a
// tap on the slider while playing.
TEST_F(VideoControlsTest, DraggingTheBallPinsItAtTheEndsAndKeepsTheBarShown)
{
    launchCast();
    auto& screen = openPlayer();
    EXPECT_DOUBLE_EQ(screen.scrollBall().x(), screen.scrollMin());
    harness->advance(0.4);
    auto& bar = screen.nav();
    // The lowest place of the ball is cut to a whole number, 8 to the right of the slider's left
    // edge.
    EXPECT_EQ(screen.scrollMin(), std::trunc(screen.slider().x() + 8));

    // Paused, so that the picture stands where each seek puts it.
    screen.togglePause();
    const auto ball = centreOf(screen.scrollBall());
    // The slider's own x is relative to the bar, so the bar's left edge in design coordinates is
    // needed to aim at a point on the slider.
    const double barLeft = harness->designBounds(bar).x;
    harness->press(ball);
    harness->step();
    // Twenty moves of 40 go 800 to the right, well past the end, and take ten seconds. That is
    // twice the idle time, so the bar would be gone by now if dragging did not count as activity.
    for (int i = 1; i <= 20; ++i) {
        harness->move({ ball.x + i * 40, ball.y });
        harness->advance(0.5);
    }
    // Ten seconds of dragging: the bar stays, and the ball stands at the end, on the last frame.
    EXPECT_TRUE(screen.navOpen());
    EXPECT_DOUBLE_EQ(screen.scrollBall().x(), screen.scrollMax());
    EXPECT_DOUBLE_EQ(VideoSteamer::position(), 61);
    // 61 seconds at 12 frames a second is 732. Since the dance is paused, standing on the last
    // frame does not open the end card.
    EXPECT_EQ(VideoSteamer::currentFrame, 732);
    // 50 to the left of the bar is beyond the slider's start, so the ball must stop at its lowest
    // place and the position must not go below 0.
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
    // The idle time counts from the release: 4.8 seconds later the bar is up, and by 5.2 it has
    // begun to hide.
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
    // Half of 61 seconds is 30.5, which is frame 366. The dance plays on after the seek, so a few
    // frames of difference are allowed.
    EXPECT_NEAR(VideoSteamer::currentFrame, 366, 3);
    const auto* elapsed = screen.slider().getChildByName("player-slider-bar-clip").get();
    // The child comes back as a general display object, and the clip rectangle is read through
    // `Sprite`, so a child of another type must fail the check below and not be dereferenced.
    auto* elapsedClip = dynamic_cast<const scene::Sprite*>(elapsed);
    ASSERT_TRUE(elapsedClip && elapsedClip->clipRect());
    // The elapsed part is cut off exactly at the ball, measured from the slider's left edge.
    EXPECT_DOUBLE_EQ(elapsedClip->clipRect()->width, screen.scrollBall().x() - screen.slider().x());
}

TEST_F(VideoControlsTest, BackFromTheBackgroundThePausedDanceShowsThePlayButton)
{
    launchCast();
    auto& screen = openPlayer();
    harness->advance(1);
    // Going to the background and back leaves the dance paused on frame 0, and it does not resume
    // by itself. The button must follow, or it would offer to pause a dance that is standing
    // still.
    harness->runtime().sendDeactivate();
    harness->step();
    harness->runtime().sendActivate();
    harness->step();
    EXPECT_FALSE(VideoSteamer::isPlaying);
    EXPECT_EQ(VideoSteamer::currentFrame, 0);
    EXPECT_TRUE(showsTexture(screen.playPauseButton(), "player-play-btn"));
    screen.showNav();
    harness->advance(0.4);
    harness->tap(centreOf(screen.playPauseButton()));
    EXPECT_TRUE(VideoSteamer::isPlaying);
    EXPECT_TRUE(showsTexture(screen.playPauseButton(), "player-pause-btn"));
}

namespace {

// Three ways to bring the ball to the end. They differ in whether the dance is running when it
// gets there, which decides when the card opens.
enum class SeekPath { TapAtTheEndWhilePlaying, DragToTheEndWhilePlaying, DragToTheEndPausedThenPlay };

class SeekToTheEndTest : public VideoControlsTest, public ::testing::WithParamInterface<SeekPath> { };

}

TEST_P(SeekToTheEndTest, TheEndCardOpensAtTheFirstFrameAfterTheClip)
{
    const SeekPath path = GetParam();
    launchCast();
    auto& screen = openPlayer();
    harness->advance(1.0); // some frames composed, so the ball's seek lands on a known index
    // The seek is then made while paused, so the end is reached without the card and `togglePause`
    // below has to set it off.
    if (path == SeekPath::DragToTheEndPausedThenPlay) screen.togglePause();
    const auto ball = centreOf(screen.scrollBall());
    const double right = harness->designBounds(screen.slider()).x + screen.slider().width();
    if (path == SeekPath::TapAtTheEndWhilePlaying)
        harness->tap(platform::Point { right - 1, ball.y }); // on the slider, past the ball's last place
    else
        harness->drag(ball, { right + 20, ball.y });
    // Paused on the last frame the card must stay closed even after half a second; it takes
    // playing on from there to open it.
    if (path == SeekPath::DragToTheEndPausedThenPlay) {
        harness->advance(0.5);
        EXPECT_EQ(VideoSteamer::currentFrame, 732);
        EXPECT_FALSE(screen.endCard().isOpen());
        screen.togglePause();
    }
    // Keeps the highest frame seen while the card was closed. It is read before each step, because
    // opening the card rewinds the dance and would hide how far it got.
    int seen = -1;
    // The limit of 60 frames turns a card that does not open into a failed check and not an
    // endless loop.
    for (int frames = 0; frames < 60 && !screen.endCard().isOpen(); ++frames) {
        seen = std::max(seen, VideoSteamer::currentFrame);
        harness->step();
    }
    ASSERT_TRUE(screen.endCard().isOpen()) << "the dance went on to frame " << VideoSteamer::currentFrame;
    EXPECT_EQ(seen, 732) << "the card opens on the first frame after the clip";
    EXPECT_FALSE(VideoSteamer::isPlaying);
    EXPECT_TRUE(showsTexture(screen.playPauseButton(), "player-play-btn"));
}

INSTANTIATE_TEST_SUITE_P(Paths, SeekToTheEndTest,
    ::testing::Values(SeekPath::TapAtTheEndWhilePlaying, SeekPath::DragToTheEndWhilePlaying,
        SeekPath::DragToTheEndPausedThenPlay),
    [](const ::testing::TestParamInfo<SeekPath>& test) -> std::string {
        switch (test.param) {
        case SeekPath::TapAtTheEndWhilePlaying:
            return "TapAtTheEndWhilePlaying";
        case SeekPath::DragToTheEndWhilePlaying:
            return "DragToTheEndWhilePlaying";
        case SeekPath::DragToTheEndPausedThenPlay:
            return "DragToTheEndPausedThenPlay";
        }
        // Every listed path returns above. This covers a value outside the enum, so that the
        // function returns something in each case.
        return "?";
    });

// The end card opens in the middle of a drag. The finger that is still down must lose its hold on
// the ball, or moving it would undo the rewind behind the card.
TEST_F(VideoControlsTest, ADragHeldWhenTheEndCardOpensSeeksNoMore)
{
    launchCast();
    auto& screen = openPlayer();
    harness->advance(1.0);
    const auto ball = centreOf(screen.scrollBall());
    const double left = harness->designBounds(screen.slider()).x;
    // 20 beyond the slider's right edge, so the ball is pressed against its end and the dance runs
    // out while the finger is held.
    const platform::Point end { left + screen.slider().width() + 20, ball.y };
    harness->press(ball);
    harness->step();
    harness->move(end);
    for (int frames = 0; frames < 60 && !screen.endCard().isOpen(); ++frames)
        harness->step();
    ASSERT_TRUE(screen.endCard().isOpen());
    // Still held, the finger goes back along the slider under the card.
    harness->move({ left + screen.slider().width() / 2, ball.y });
    harness->step();
    harness->release({ left + screen.slider().width() / 2, ball.y });
    harness->step();
    EXPECT_TRUE(screen.endCard().isOpen());
    // A seek to the middle would have left about 30.5 seconds here, so 0 shows that the late moves
    // were ignored.
    EXPECT_EQ(VideoSteamer::position(), 0);
    EXPECT_EQ(screen.scrollBall().x(), screen.scrollMin()) << "the ball stays where the rewind put it";
}

TEST_F(VideoControlsTest, AMovingMouseShowsTheBarKeepsItUpWhileItMovesAndPressesNothing)
{
    launchCast();
    auto& screen = openPlayer();
    harness->advance(6);
    ASSERT_FALSE(screen.navOpen());
    // Paused, so that any change in the frame number could come only from the mouse having moved
    // the slider.
    screen.togglePause();
    const int frame = VideoSteamer::currentFrame;

    harness->hover(pictureToDesign(284, 120));
    harness->step();
    EXPECT_TRUE(screen.navOpen());
    // Over the slider and the play button the mouse presses nothing.
    harness->advance(0.4);
    harness->hover(centreOf(screen.slider()));
    harness->step();
    harness->hover(centreOf(screen.playPauseButton()));
    // With the earlier waits, more than four seconds have passed since the first move. The next
    // 4.9 seconds would run past the limit if the moves in between had not started the count
    // again.
    harness->advance(4);
    harness->hover(centreOf(screen.scrollBall()));
    // Each move starts the idle time again: 4.9 s after the last one the bar is still up.
    harness->advance(4.9);
    EXPECT_TRUE(screen.navOpen());
    EXPECT_FALSE(VideoSteamer::isPlaying);
    EXPECT_EQ(VideoSteamer::currentFrame, frame);
    harness->advance(0.3);
    EXPECT_FALSE(screen.navOpen());

    // So the first click on the mail icon shares, where a finger's first tap only shows the bar.
    harness->advance(0.6);
    const auto mail = centreOf(named("player-email-btn"));
    harness->hover(mail);
    // Moving the mouse onto the icon has already brought the bar up; this gives the button time to
    // become touchable before the press.
    harness->advance(0.4);
    harness->press(mail);
    harness->step();
    EXPECT_EQ(activeName(), "UploadingScreen");
    EXPECT_EQ(lastEvent()->action, "Share");
}

TEST_F(VideoControlsTest, SpacePausesAndTheArrowsSeekFiveSecondsWithTheBall)
{
    launchCast();
    auto& screen = openPlayer();
    // Six seconds let the bar hide itself and bring the dance to about frame 72, which leaves room
    // for one full step of 60 frames back.
    harness->advance(6);
    ASSERT_FALSE(screen.navOpen());
    ASSERT_GT(VideoSteamer::currentFrame, 60);

    // The result of true means that the player took the key. As well as pausing, the key shows the
    // bar.
    EXPECT_TRUE(harness->runtime().sendKeyDown(platform::KEY_SPACE));
    harness->step();
    EXPECT_FALSE(VideoSteamer::isPlaying);
    EXPECT_TRUE(showsTexture(screen.playPauseButton(), "player-play-btn"));
    EXPECT_TRUE(screen.navOpen());
    const int paused = VideoSteamer::currentFrame;

    struct Case {
        int key;
        int frame; // where the picture stands after the key, paused
    };
    // Each row starts where the one before it ended, and one key press is worth 5 seconds, or 60
    // frames. Paused at 72, the frames would be 132, 192, 132, 72, 12 and then 0, since 12 less 60
    // stops at the start. That last row needs `paused` to be at most 120.
    const Case cases[] = {
        { platform::KEY_RIGHT, paused + 60 }, { platform::KEY_RIGHT, paused + 120 },
        { platform::KEY_LEFT, paused + 60 }, { platform::KEY_LEFT, paused },
        { platform::KEY_LEFT, paused - 60 }, { platform::KEY_LEFT, 0 }, // not before the start
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.frame);
        harness->runtime().sendKeyDown(test.key);
        harness->step();
        harness->step();
        EXPECT_EQ(VideoSteamer::currentFrame, test.frame);
        // Turns the frame into seconds and then into a share of the clip: frame 132 is 11 seconds,
        // and 11 of 61 puts the ball about 0.18 of the way along. The tolerance of 1 leaves room
        // for rounding in the ball's place.
        const double ratio = test.frame / 12.0 / VideoSteamer::VIDEO_CLIP_DURATION;
        EXPECT_NEAR(screen.scrollBall().x(),
            screen.scrollMin() + (screen.scrollMax() - screen.scrollMin()) * ratio, 1);
        EXPECT_FALSE(VideoSteamer::isPlaying);
    }

    EXPECT_TRUE(harness->runtime().sendKeyDown(platform::KEY_SPACE));
    harness->advance(1);
    EXPECT_TRUE(VideoSteamer::isPlaying);
    // The last key left the dance at 0, so one second of playing brings it to about frame 12.
    EXPECT_NEAR(VideoSteamer::currentFrame, 12, 1);
    EXPECT_TRUE(showsTexture(screen.playPauseButton(), "player-pause-btn"));

    // Escape is still the back key.
    EXPECT_TRUE(harness->pressBack());
    harness->step();
    EXPECT_NE(activeName(), "VideoPlayerScreen");
    // Off the player the keys move no dance.
    harness->runtime().sendKeyDown(platform::KEY_SPACE);
    // After leaving, a position still at 0 and a stopped dance show that neither key reached the
    // player.
    harness->runtime().sendKeyDown(platform::KEY_RIGHT);
    harness->step();
    EXPECT_FALSE(VideoSteamer::isPlaying);
    EXPECT_DOUBLE_EQ(VideoSteamer::position(), 0);
}

TEST_F(VideoControlsTest, RightNearTheEndEndsTheDanceWithTheEndCard)
{
    launchCast();
    auto& screen = openPlayer();
    harness->advance(0.5);
    // The seek takes a share of the clip, so 58 seconds is divided by its length. Half a second of
    // playing and a step of 5 more would reach about 63.5, past the end at 61.
    screen.seekToRatio(58.0 / VideoSteamer::VIDEO_CLIP_DURATION);
    harness->advance(0.5);
    ASSERT_TRUE(VideoSteamer::isPlaying);
    ASSERT_FALSE(screen.endCard().isOpen());
    harness->runtime().sendKeyDown(platform::KEY_RIGHT);
    // The card is not expected at the key press itself but within the next two seconds, once the
    // dance has played past its last frame.
    EXPECT_TRUE(harness->stepUntil([&] { return screen.endCard().isOpen(); }, 2));
    EXPECT_FALSE(VideoSteamer::isPlaying);
    // The card holds the keys: no seek moves the dance behind it.
    harness->runtime().sendKeyDown(platform::KEY_LEFT);
    // Space would start the dance again behind the card if the player still took keys, so the last
    // check watches for that.
    harness->runtime().sendKeyDown(platform::KEY_SPACE);
    harness->step();
    EXPECT_TRUE(screen.endCard().isOpen());
    EXPECT_FALSE(VideoSteamer::isPlaying);
}
