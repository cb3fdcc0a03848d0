#pragma once

#include <any>
#include <memory>
#include <platform/Geometry.h>
#include <platform/Signal.h>
#include <scene/DisplayObjectContainer.h>
#include <scene/Image.h>
#include <string>

namespace platform {
class KeyDownNotice;
}

namespace scene {
class AssetManager;
class DelayedCall;
class Texture;
}

namespace snowtrot {

class Foreground;
class ModalManager;
class ProgressBar;
class Screen;

/// The root of the GPU scene and the app's navigation controller: it finishes start-up behind the
/// progress bar, owns the display layers (launch picture, background, active screen, foreground
/// frame, logo, modal layer), keeps exactly one screen active and turns every app event into a
/// screen switch, a modal change or a flow step.
class Root : public scene::Sprite {
public:
    static constexpr const char* EVENT_ERROR_DISPATCH = "eventErrorDispatch";
    static constexpr const char* EVENT_CLOSE_SCREEN = "eventCloseScreen";
    static constexpr const char* EVENT_OPEN_CAMERA_ROLL = "eventOpenCameraRoll";
    static constexpr const char* EVENT_OPEN_CAMERA_UI = "eventOpenCameraUI";
    static constexpr const char* EVENT_OPEN_FACEBOOK_PHOTOS = "eventOpenFacebookPhotos";
    static constexpr const char* EVENT_OPEN_TOUCH_BOARD = "eventOpenTouchBoard";
    static constexpr const char* EVENT_OPEN_HOME_SCREEN = "eventOpenHomeScreen";
    static constexpr const char* EVENT_OPEN_VIDEO_PLAYER = "eventOpenVideoPlayer";
    static constexpr const char* EVENT_OPEN_VIDEO_PLAYER_POST_SHARE = "eventOpenVideoPlayerPostShare";
    static constexpr const char* EVENT_DISPOSE_USER_HEAD = "eventDisposeUserHead";
    static constexpr const char* EVENT_OPEN_MODAL_CAROUSEL = "eventOpenModalCarousel";
    static constexpr const char* EVENT_AUTOCAST_MISSING_HEADS = "eventAutocastMissingHeads";

    static constexpr const char* SCREEN_HOME = "HomeScreen";
    static constexpr const char* SCREEN_CASTING = "CastingScreen";
    static constexpr const char* SCREEN_FACEBOOK = "FacebookScreen";
    static constexpr const char* SCREEN_TOUCH_BOARD = "TouchBoardScreen";
    static constexpr const char* SCREEN_VIDEO_PLAYER = "VideoPlayerScreen";
    static constexpr const char* SCREEN_UPLOADING = "UploadingScreen";

    /// The progress bar's height: eleven twelfths of the safe height down.
    static constexpr double PROGRESS_BAR_Y = 293.33333333333337;
    static constexpr double AUTOCAST_PLAYER_DELAY = 1.5;
    /// While loading the bar moves at most this often, in seconds of frame time: each move redraws
    /// the whole launch picture, and on a phone of two cores that time is the picture decoders'.
    static constexpr double PROGRESS_STEP = 0.05;

    Root();
    ~Root() override;

    /// The asset manager handed over at start; every texture and sound is found through it.
    static scene::AssetManager& assets();
    static bool hasAssets();
    /// Sets the asset manager without a start, for pieces built on their own.
    static void setAssets(std::shared_ptr<scene::AssetManager> manager) { assetManager = std::move(manager); }

    /// Takes over the launch picture (its rectangle in pixels) and starts loading.
    void start(std::shared_ptr<scene::Texture> background, const platform::Rectangle& pixels,
        std::shared_ptr<scene::AssetManager> assetManager);

    /// Takes the active screen down and shows the named one (none for an empty name).
    void showScreen(const std::string& name = {}, const std::any& parameter = {});
    void toggleLogo(bool show = true);
    void refreshActiveScene();
    void resizeStage();
    void restoreSettings();
    void onOpenHomeScreen();
    void onOpenVideoPlayer();
    void onAutoCastMissingHeads();
    void finnishAppready();
    /// One progress report of the loading (0 to 1): the heads are restored above 0.2, the frame
    /// source opened above 0.5, and at 1 the screens and the modal layer are built ahead and
    /// finishing is scheduled for the next frame.
    void onProgress(double ratio);
    /// Moves the progress bar, at most once a `PROGRESS_STEP`; 1 shows at once.
    void showProgress(double ratio);

    const std::shared_ptr<Screen>& activeScreen() const { return currentScreen; }
    const std::string& activeScreenName() const { return currentScreenName; }
    const std::shared_ptr<ModalManager>& getModalManager() const { return modalManager; }

    std::shared_ptr<Screen> currentScreen;
    std::shared_ptr<ProgressBar> progressBar;
    double progressShownAt = -1; // the scheduler's time when the bar last moved
    double progressPending = 0;
    std::shared_ptr<scene::DelayedCall> progressMove; // shows the pending ratio once the step is over
    std::shared_ptr<scene::Image> bg;
    std::shared_ptr<scene::Image> background;
    std::shared_ptr<Foreground> foreground;
    std::shared_ptr<scene::Image> logo;
    std::shared_ptr<ModalManager> modalManager;

private:
    void handleBackButton(platform::KeyDownNotice& notice);
    void handleFacebookLogin(bool success, bool shouldNotifyUser);
    void openVideoPlayerPostShare();
    void listen(const char* type, std::function<void(scene::Event&)> handler);
    /// Drops the player's opening that auto-casting scheduled, when it has not run yet.
    void cancelAutoCastOpening();

    std::string currentScreenName;
    bool mastersRestored = false;
    bool videoOpened = false;
    bool loadingFinished = false;
    /// Finishes the start in the frame loading ended, after the scheduler's advance.
    scene::ListenerId appReadyListener = 0;
    platform::ScopedConnection keyListener;
    /// The player's opening 1.5 s after auto-casting, until it runs or is cancelled.
    std::shared_ptr<scene::DelayedCall> autoCastOpening;
    // While a screen is being shown, and whether it asked for the make-more carousel meanwhile.
    bool switchingScreens = false;
    bool carouselAfterSwitch = false;
    static inline std::shared_ptr<scene::AssetManager> assetManager;
};

}
