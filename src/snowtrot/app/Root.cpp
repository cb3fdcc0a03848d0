#include "Root.h"

#include "AppConstants.h"
#include "AppTracker.h"
#include "CommonObjects.h"
#include "FacebookHelper.h"
#include "MastersHandler.h"
#include "RatePromptHelper.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <platform/Input.h>
#include <platform/Log.h>
#include <platform/Runtime.h>
#include <platform/Services.h>
#include <scene/AssetManager.h>
#include <scene/DelayedCall.h>
#include <scene/Renderer.h>
#include <scene/Texture.h>
#include <snowtrot/modals/ModalManager.h>
#include <snowtrot/screens/Screen.h>
#include <snowtrot/utils/Foreground.h>
#include <snowtrot/utils/ProgressBar.h>
#include <snowtrot/utils/SettingsManager.h>
#include <snowtrot/utils/VideoEndCard.h>
#include <snowtrot/utils/VideoSteamer.h>
#include <snowtrot/vo/VOHelper.h>

namespace snowtrot {

namespace {

    platform::Runtime& runtime()
    {
        auto* runtime = platform::services().runtime;
        assert(runtime && "the service bundle needs a runtime before Root is created");
        return *runtime;
    }

}

Root::Root()
{
    setName("root");
    listen(EVENT_ERROR_DISPATCH,
        [this](scene::Event&) { modalManager->openModal(ModalManager::MODAL_NETWORK_ERROR); });
    listen(EVENT_CLOSE_SCREEN, [this](scene::Event&) { showScreen(); });
    listen(EVENT_OPEN_CAMERA_ROLL,
        [this](scene::Event&) { modalManager->openModal(ModalManager::MODAL_CAMERA_ROLL); });
    listen(EVENT_OPEN_CAMERA_UI,
        [this](scene::Event&) { modalManager->openModal(ModalManager::MODAL_CAMERA_VIEW); });
    listen(EVENT_OPEN_FACEBOOK_PHOTOS, [this](scene::Event&) {
        FacebookHelper::loginFacebook(
            [this](bool success, bool notify) { handleFacebookLogin(success, notify); });
    });
    listen(EVENT_OPEN_TOUCH_BOARD,
        [this](scene::Event& event) { showScreen(SCREEN_TOUCH_BOARD, event.data()); });
    listen(EVENT_OPEN_HOME_SCREEN, [this](scene::Event&) { onOpenHomeScreen(); });
    listen(EVENT_OPEN_VIDEO_PLAYER, [this](scene::Event&) { onOpenVideoPlayer(); });
    listen(EVENT_OPEN_VIDEO_PLAYER_POST_SHARE, [this](scene::Event&) { openVideoPlayerPostShare(); });
    listen(EVENT_DISPOSE_USER_HEAD, [this](scene::Event&) { refreshActiveScene(); });
    listen(VideoEndCard::SHARE_VIDEO, [this](scene::Event&) { showScreen(SCREEN_UPLOADING); });
    listen(EVENT_OPEN_MODAL_CAROUSEL, [this](scene::Event&) {
        // The player's post-share entry opens its end card while it is being shown; the carousel
        // comes after the switch has closed the modal layer, or that close would take it away.
        if (switchingScreens)
            carouselAfterSwitch = true;
        else
            modalManager->openModal(ModalManager::MODAL_MAKE_MORE_CAROUSEL);
    });
    listen(EVENT_AUTOCAST_MISSING_HEADS, [this](scene::Event&) { onAutoCastMissingHeads(); });
    listen(ModalManager::OPEN_MODAL, [this](scene::Event& event) {
        // The user went on to something else before the auto-cast dance began.
        cancelAutoCastOpening();
        modalManager->openModal(event.dataAs<int>(-1), ModalManager::DEFAULT_DURATION);
    });
    listen(ModalManager::CLOSE_MODAL,
        [this](scene::Event&) { modalManager->closeModal(ModalManager::DEFAULT_DURATION); });
    listen(ModalManager::REFRESH_MAIN_VIEW, [this](scene::Event&) {
        if (currentScreen) currentScreen->refreshViewState();
    });
}

Root::~Root() = default;

// The type pointer is kept and read again for the log, so pass a string that lives as long as the
// listener, as the class constants do.
void Root::listen(const char* type, std::function<void(scene::Event&)> handler)
{
    addEventListener(type, [this, type, handler = std::move(handler)](scene::Event& event) {
        // The modal layer exists from the end of loading on; earlier app events have nowhere to go.
        if (!modalManager) {
            platform::logWarning(std::string("app event before start-up finished, ignored: ") + type);
            return;
        }
        handler(event);
    });
}

scene::AssetManager& Root::assets()
{
    assert(assetManager && "Root::assets is set by Root::start");
    return *assetManager;
}

bool Root::hasAssets() { return assetManager != nullptr; }

void Root::start(std::shared_ptr<scene::Texture> texture, const platform::Rectangle& pixels,
    std::shared_ptr<scene::AssetManager> manager)
{
    // Set first because assets() is static and reads it from here on.
    assetManager = std::move(manager);
    const double scale = AppConstants::scaleToScreen;

    // Exactly over the launch picture the platform showed until now.
    bg = std::make_shared<scene::Image>(std::move(texture));
    bg->setName("bg");
    bg->setPivot(0, 0);
    // The rectangle is in pixels while children are measured in units of the scaled root, hence
    // the division: at scale 2 a picture 640 pixels wide becomes 320 units and is drawn at 640
    // pixels again once setScale runs below.
    bg->setWidth(pixels.width / scale);
    bg->setHeight(pixels.height / scale);
    bg->setPosition(pixels.x / scale, pixels.y / scale);
    addChild(bg);

    setScale(scale);

    progressBar = CommonObjects::getProgressBar(AppConstants::scaleAssetsRatio);
    progressBar->setName("progressBar");
    // Adding half the leftover height keeps the bar in place relative to a centred safe area: with
    // 88 units left over, y is 44 + 293.33 = 337.33.
    progressBar->setPosition(
        AppConstants::screenWidth() / 2, AppConstants::remainderHeight / 2.0 + PROGRESS_BAR_Y);
    addChild(progressBar);

    // Comes last, since each report uses the progress bar.
    assetManager->loadQueue([this](double ratio) { onProgress(ratio); });
}

void Root::onProgress(double ratio)
{
    showProgress(ratio);
    if (!mastersRestored && ratio > 0.2) {
        mastersRestored = true;
        platform::logDebug("loading: restoring the saved heads");
        // On the picture workers, beside the packaged pictures still decoding.
        MastersHandler::startRestoringMasters(assetManager.get());
    }
    if (!videoOpened && ratio > 0.5) {
        videoOpened = true;
        platform::logDebug("loading: opening the frame source");
        VideoSteamer::initialize(
            "videos/render-hd-x" + std::to_string(AppConstants::scaleAssetsRatio) + ".flv");
    }
    if (!loadingFinished && ratio == 1) {
        loadingFinished = true;
        MastersHandler::finishRestoringMasters();
        platform::logDebug("loading: building the positioning screen and the video player");
        CommonObjects::initializeTouchBoardScreen();
        CommonObjects::initializeVideoPlayer();
        // Loading reports from inside the scheduler's advance: the rest waits until the advance is
        // over, but not for the next frame, so that the first screen is drawn in this one.
        platform::logDebug("loading: finishing once this frame's advance is over");
        appReadyListener = addEventListener(scene::Event::ENTER_FRAME, [this](scene::Event&) {
            removeEventListener(scene::Event::ENTER_FRAME, appReadyListener);
            finnishAppready();
        });
        platform::logDebug("loading: building the modal layer");
        modalManager = ModalManager::create();
    }
}

void Root::showProgress(double ratio)
{
    auto& scheduler = scene::globalScheduler();
    const double now = scheduler.elapsedTime();
    const double wait = progressShownAt < 0 || ratio >= 1 ? 0 : progressShownAt + PROGRESS_STEP - now;
    if (wait <= 1e-9) {
        if (progressMove) scheduler.remove(progressMove.get());
        progressMove.reset();
        progressBar->ratio(ratio);
        progressShownAt = now;
        return;
    }
    // Too soon after the last move: the latest ratio shows once the step is over.
    progressPending = ratio;
    if (progressMove) return;
    progressMove = scheduler.delayCall(
        sharedFromThis(),
        [this] {
            progressMove.reset();
            showProgress(progressPending);
        },
        wait);
}

void Root::finnishAppready()
{
    restoreSettings();

    std::weak_ptr<ProgressBar> fading = progressBar;
    scene::globalScheduler()
        .tween(progressBar, 0.5, scene::Transition::EaseInOut)
        ->fadeTo(0)
        .setOnComplete([fading] {
            // Kept alive: the upload screen shows it again.
            if (auto bar = fading.lock()) bar->removeFromParent();
        });

    const double width = AppConstants::screenWidth(), height = AppConstants::screenHeight();
    background = std::make_shared<scene::Image>(assets().getTexture("background"));
    background->setName("background");
    background->setPivot(background->texture()->width() / 2, background->texture()->height() / 2);
    background->setPosition(width / 2, height / 2);
    background->setWidth(AppConstants::CANVAS_WIDTH * width / AppConstants::CANVAS_SAFE_WIDTH);
    background->setHeight(AppConstants::CANVAS_HEIGHT * height / AppConstants::CANVAS_SAFE_HEIGHT);
    addChild(background);

    foreground = std::make_shared<Foreground>(assets().getTexture("foreground"));
    foreground->setName("foreground");
    addChild(foreground);
    foreground->filFullScreen();

    logo = std::make_shared<scene::Image>(assets().getTexture("quibbo-logo"));
    logo->setName("logo");
    const double logoHeight = logo->texture()->height();
    logo->setPivot(std::floor(logo->texture()->width() / 2), std::floor(logoHeight / 2));
    logo->setPosition(std::floor((478 + AppConstants::remainderWidth) / 2.0), logoHeight / 2 + 2);
    logo->setAlpha(0);
    logo->setScale(0);
    addChild(logo);

    addChild(modalManager);
    onOpenHomeScreen();
    // The first clipped drawing read back costs a software renderer several milliseconds that
    // later ones do not. One is done in the next frame, while the first screen's entrance plays,
    // so that the head cut, which draws and reads the head's box when Next is tapped, does not
    // pay it.
    scene::globalScheduler().delayCall(
        sharedFromThis(),
        [] {
            if (auto* renderer = scene::Renderer::current())
                (void)renderer->drawToBitmap(platform::Rectangle { 0, 0, 2, 2 });
        },
        0);

    keyListener = runtime().keyDown.connectScoped(
        [this](platform::KeyDownNotice& notice) { handleBackButton(notice); });
    RatePromptHelper::initialize();
}

void Root::restoreSettings()
{
    const std::string setting = SettingsManager::getSetting(SettingsManager::SETTING_LATEST_CASTING);
    if (setting.empty()) return;
    // A damaged value leaves every elf empty, as on a first launch.
    if (!AppConstants::restoreCasting(setting))
        platform::logError("stored casting \"" + setting + "\" is not five head slots; elves left empty");
}

void Root::onOpenHomeScreen()
{
    showScreen(MastersHandler::numUserHeads() > 0 ? SCREEN_CASTING : SCREEN_HOME);
    (void)SettingsManager::saveSetting(
        SettingsManager::SETTING_LATEST_CASTING, MastersHandler::castingSetting());
}

void Root::showScreen(const std::string& name, const std::any& parameter)
{
    // Leaving the casting screen leaves its auto-cast dance behind.
    cancelAutoCastOpening();
    if (currentScreen) {
        currentScreen->animateOut();
        currentScreen->stopTouches();
        currentScreen->removeListeners();
        currentScreen->removeFromParent();
    }
    if (name.empty()) {
        currentScreen.reset();
        currentScreenName.clear();
        return;
    }
    if (foreground) {
        if (name == SCREEN_VIDEO_PLAYER)
            foreground->filVideoScreen();
        else
            foreground->filFullScreen();
    }
    currentScreen = CommonObjects::getScreen(name);
    currentScreenName = currentScreen ? name : std::string();
    if (!currentScreen) platform::logError("no screen is called " + name);
    resizeStage();
    if (currentScreen) {
        if (parameter.has_value()) currentScreen->updateScreen(parameter);
        addChild(currentScreen);
        currentScreen->addListeners();
        currentScreen->startTouches();
        switchingScreens = true;
        carouselAfterSwitch = false;
        currentScreen->animateIn();
        switchingScreens = false;
    }
    if (foreground) addChild(foreground);
    if (logo) {
        addChild(logo);
        toggleLogo(name == SCREEN_HOME);
    }
    modalManager->closeModal(ModalManager::DEFAULT_DURATION);
    addChild(modalManager);
    if (carouselAfterSwitch) {
        carouselAfterSwitch = false;
        modalManager->openModal(ModalManager::MODAL_MAKE_MORE_CAROUSEL);
    }
}

void Root::toggleLogo(bool show)
{
    auto& scheduler = scene::globalScheduler();
    // Old tweens go first, or one still waiting out its 0.6 seconds would fade the logo in over
    // the next screen.
    scheduler.removeTweens(logo.get());
    logo->setAlpha(0);
    logo->setScale(0);
    if (show) {
        scheduler.tween(logo, 0.8, scene::Transition::EaseOut)->setDelay(0.6).fadeTo(1).scaleTo(1);
    }
}

void Root::refreshActiveScene()
{
    // Replays the entry animation without taking the screen down or attaching its listeners again.
    if (currentScreen) currentScreen->animateIn();
}

void Root::resizeStage()
{
    auto& device = runtime();
    const double stageWidth = device.stageWidth(), stageHeight = device.stageHeight();
    platform::Rectangle viewport { 0, 0, stageWidth, stageHeight };
    // Below the iOS 7 status bar; the logical stage keeps its size, so the scene is squeezed a little.
    if (AppConstants::isIOS7(device.manufacturer(), device.osDescription())) {
        const double shift = 20.0 * AppConstants::scaleAssetsRatio;
        viewport.y += shift;
        viewport.height -= shift;
    }
    if (auto* renderer = scene::Renderer::current()) {
        renderer->setViewport(viewport);
        renderer->setStageSize(stageWidth, stageHeight);
    }
    AppConstants::computeMetrics(stageWidth, stageHeight);
    // Layouts are made in the design units of these metrics, so the layer follows them.
    setScale(AppConstants::scaleToScreen);
}

void Root::onOpenVideoPlayer()
{
    // One empty elf is enough to offer the automatic casting instead of the player, so a make
    // started below has a slot for every elf.
    if (std::any_of(AppConstants::casting.begin(), AppConstants::casting.end(),
            [](int slot) { return slot == -1; })) {
        modalManager->openModal(ModalManager::MODAL_AUTOCAST_ELVES, ModalManager::DEFAULT_DURATION);
        return;
    }
    // The previous make is disposed before it is replaced; the new one is built from the casting
    // as it stands now.
    if (VOHelper::make) VOHelper::make->disposeVO();
    VOHelper::make = std::make_shared<VOMake>(AppConstants::casting);
    showScreen(SCREEN_VIDEO_PLAYER);
}

void Root::openVideoPlayerPostShare()
{
    // The make that was just shared stays current, with everything the service returned for it.
    if (!VOHelper::make) VOHelper::make = std::make_shared<VOMake>(AppConstants::casting);
    showScreen(SCREEN_VIDEO_PLAYER);
}

void Root::onAutoCastMissingHeads()
{
    if (MastersHandler::numUserHeads() == 0) {
        onOpenHomeScreen();
        return;
    }
    for (int& slot : AppConstants::casting) {
        if (slot == -1) slot = MastersHandler::getRandomUserHeadIndex();
    }
    modalManager->closeModal(ModalManager::DEFAULT_DURATION);
    if (currentScreen) currentScreen->refreshViewState();
    cancelAutoCastOpening();
    const auto autoCast = AppConstants::casting;
    autoCastOpening = scene::globalScheduler().delayCall(
        sharedFromThis(),
        [this, autoCast] {
            autoCastOpening.reset();
            // A head removed in the meantime: the user is changing the casting, not waiting for the dance.
            if (AppConstants::casting != autoCast) return;
            onOpenVideoPlayer();
        },
        AUTOCAST_PLAYER_DELAY);
}

void Root::cancelAutoCastOpening()
{
    if (!autoCastOpening) return;
    autoCastOpening->cancel();
    autoCastOpening.reset();
}

void Root::handleFacebookLogin(bool success, bool shouldNotifyUser)
{
    // Cleared first, so a later login notice cannot switch screens again. A failure that need not
    // be told, (false, false), then leaves the current screen as it is.
    FacebookHelper::clearCallBacks();
    if (success)
        showScreen(SCREEN_FACEBOOK);
    else if (shouldNotifyUser)
        onOpenHomeScreen();
}

void Root::handleBackButton(platform::KeyDownNotice& notice)
{
    if (notice.keyCode() != platform::KEY_BACK) return;
    // On the main screens the platform's own back action runs, even with a modal open.
    if (currentScreenName == SCREEN_CASTING || currentScreenName == SCREEN_HOME) return;
    // Elsewhere, including when no screen is active, the platform's back action is held off and
    // the key leads home.
    notice.preventDefault();
    notice.stopImmediatePropagation();
    onOpenHomeScreen();
}

}
