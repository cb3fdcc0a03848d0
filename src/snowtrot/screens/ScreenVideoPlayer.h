#pragma once

#include "Screen.h"

#include <array>
#include <memory>
#include <platform/Geometry.h>
#include <platform/Signal.h>
#include <scene/EventDispatcher.h>

namespace platform {
class KeyDownNotice;
}

namespace scene {
class Button;
class DelayedCall;
class Image;
class Quad;
class Texture;
class TouchEvent;
}

namespace snowtrot {

class VideoEndCard;

/// The screen that plays the dance: the five cast heads under the alpha video, placed frame by
/// frame by the placement table, with the player controls and the end card on top. Built once
/// while the app loads and kept.
class ScreenVideoPlayer : public Screen {
public:
    static constexpr int NUM_PARTS = 5;
    static constexpr int VIDEO_WIDTH = 568;
    static constexpr int VIDEO_HEIGHT = 320;
    /// The head-image point that the placement table positions.
    static constexpr double HEAD_PIVOT_X = 189;
    static constexpr double HEAD_PIVOT_Y = 450;
    /// Added to every placement's picture point.
    static constexpr platform::Point offset { 4, 0 };
    /// Heads are stretched a little beyond the table's scale to fill the face holes.
    static constexpr double STRETCH_X = 1.08;
    static constexpr double STRETCH_Y = 1.03;
    static constexpr uint32_t PLACEHOLDER_COLOR = 0xCCCCCC;
    static constexpr double HIDE_NAV_DELAY = 5;
    static constexpr int SCROLL_BALL_RADIUS = 8;
    /// Frames per second of the video's numbering.
    static constexpr int FRAME_RATE = 12;
    /// How far Left and Right move the dance.
    static constexpr double KEY_SEEK_SECONDS = 5;

    ScreenVideoPlayer();
    ~ScreenVideoPlayer() override;

    /// Gives the heads this casting's textures, plays from 0, shows the controls, starts the
    /// per-frame step and keeps the screen awake; a make that was shared already opens straight
    /// onto the end card.
    void animateIn() override;
    /// Lets go of the head textures, stops the per-frame step, rewinds and pauses, lets the
    /// screen sleep again.
    void animateOut() override;

    /// One display frame: capture, and when the frame number changed, the new picture, the heads
    /// placed by the table, the end of the clip and the progress.
    void renderFrame();
    /// Composes the make's thumbnail when it has none and opens the end card with it.
    void openEndCard();
    void closeEndCard();
    /// Seeks to `at` seconds and plays.
    void playAt(double at);
    /// The slider's seek: the ball to `ratio` of the clip (kept within 0 and 1), the video after
    /// it, the controls shown.
    void seekToRatio(double ratio);
    /// Seeks `seconds` on from the picture shown, as the slider would.
    void seekBy(double seconds);

    void showNav();
    void hideNav(bool animated = true);
    void togglePause();
    void handleBackClick();
    void handleShareClick();

    double renderScale() const { return pictureScale; }
    /// The picture's rectangle on screen, in design units.
    const platform::Rectangle& videoRect() const { return pictureRect; }
    int lastIndex() const { return lastFrameShown; }
    bool navOpen() const { return controlsShown; }
    bool isRendering() const { return enterFrameListener != 0; }
    /// Head image k shows the head cast on elf k + 1.
    const std::array<std::shared_ptr<scene::Image>, NUM_PARTS>& parts() const { return headImages; }
    scene::Sprite& actorSprite() const { return *headLayer; }
    VideoEndCard& endCard() const { return *endCardView; }
    scene::Sprite& nav() const { return *controlBar; }
    scene::Image& scrollBall() const { return *sliderBall; }
    scene::Sprite& slider() const { return *sliderTrack; }
    scene::Button& playPauseButton() const { return *btnPlayPause; }
    /// The ball's travel in the bar's coordinates.
    double scrollMin() const { return sliderMin; }
    double scrollMax() const { return sliderMax; }

private:
    void createRenderer();
    void createActors();
    void addBlackLines();
    void addMenu();
    void makeVideoTexture(int pixelWidth, int pixelHeight);
    /// Places the ball (bar coordinates, kept within its travel) and lets the slider's clips follow.
    void moveScrollBall(double x);
    void setPlayTexture(bool playing);
    void startRendering();
    void stopRendering();
    void onTouch(scene::TouchEvent& event) override;
    void addListeners() override;
    void removeListeners() override;
    /// Space, Left and Right while the dance shows with nothing over it.
    void handleKey(platform::KeyDownNotice& notice);
    /// A moving mouse keeps the controls up: shows them, or restarts their idle timer.
    void keepNavShown();

    double pictureScale = 1;
    platform::Rectangle pictureRect;
    int lastFrameShown = -1;
    // A picture numbered past the clip ends it only once this visit or seek has shown one within
    // the clip, so a picture left from before a rewind cannot end the dance at once.
    bool clipEndArmed = false;
    /// Set when the end card opens over a slider drag; the next touch that begins clears it.
    bool sliderDragEnded = false;

    std::shared_ptr<scene::Quad> background;
    std::shared_ptr<scene::Image> fg;
    std::shared_ptr<scene::Sprite> headLayer;
    std::array<std::shared_ptr<scene::Image>, NUM_PARTS> headImages;
    std::shared_ptr<scene::Texture> placeholderTexture;
    std::shared_ptr<scene::Image> fg2;
    // The capture's whole canvas on the GPU; the video layer shows only its picture rows.
    std::shared_ptr<scene::Texture> videoTexture;
    std::shared_ptr<scene::Texture> videoPicture;
    std::array<std::shared_ptr<scene::Quad>, 2> blackLines;

    std::shared_ptr<scene::Sprite> controlBar;
    std::shared_ptr<scene::Quad> navBackground;
    std::shared_ptr<scene::Button> btnPlayPause;
    std::shared_ptr<scene::Sprite> sliderTrack;
    std::shared_ptr<scene::Sprite> sliderBar;
    std::shared_ptr<scene::Sprite> sliderGage;
    std::shared_ptr<scene::Image> sliderBall;
    std::shared_ptr<scene::Image> logo;
    std::shared_ptr<scene::Button> btnHome;
    std::shared_ptr<scene::Image> btnFacebook;
    std::shared_ptr<scene::Image> btnEmail;
    double sliderMin = 0;
    double sliderMax = 0;
    double sliderWidth = 0;
    double sliderHeight = 0;
    double navShownY = 0;
    double navHiddenY = 0;
    bool controlsShown = false;
    bool showsPause = true;
    std::shared_ptr<scene::DelayedCall> hideTimer;

    std::shared_ptr<VideoEndCard> endCardView;

    scene::ListenerId enterFrameListener = 0;
    platform::ScopedConnection keyListener;
};

}
