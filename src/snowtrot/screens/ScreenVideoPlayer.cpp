#include "ScreenVideoPlayer.h"

#include "PlacementTable.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <platform/Json.h>
#include <platform/Log.h>
#include <platform/Runtime.h>
#include <platform/Services.h>
#include <scene/AssetManager.h>
#include <scene/Button.h>
#include <scene/DelayedCall.h>
#include <scene/Image.h>
#include <scene/Quad.h>
#include <scene/Renderer.h>
#include <scene/Scheduler.h>
#include <scene/Texture.h>
#include <scene/TouchEvent.h>
#include <scene/Transitions.h>
#include <scene/Tween.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppEvent.h>
#include <snowtrot/app/AppTracker.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/utils/ThumbnailGenerator.h>
#include <snowtrot/utils/VideoEndCard.h>
#include <snowtrot/utils/VideoSteamer.h>
#include <snowtrot/vo/VOHelper.h>

namespace snowtrot {

namespace {

    constexpr double NAV_SHOW_DURATION = 0.3;
    constexpr double NAV_HIDE_DURATION = 0.5;
    constexpr double BUTTON_FADE_DURATION = 0.3;

    void dispatchApp(scene::DisplayObject& from, const char* type, std::any data = {})
    {
        AppEvent event(type, std::move(data));
        from.dispatchEvent(event);
    }

    std::shared_ptr<scene::Image> imageAt(const char* texture, double x, double y)
    {
        auto image = std::make_shared<scene::Image>(Root::assets().getTexture(texture));
        image->setName(texture);
        image->setPosition(x, y);
        return image;
    }

    void setKeepAwake(bool keepAwake)
    {
        if (auto* runtime = platform::services().runtime) runtime->setKeepAwake(keepAwake);
    }

}

ScreenVideoPlayer::ScreenVideoPlayer()
{
    const double width = AppConstants::screenWidth(), height = AppConstants::screenHeight();
    m_renderScale = std::min(width / VIDEO_WIDTH, height / VIDEO_HEIGHT);
    const double videoWidth = VIDEO_WIDTH * m_renderScale, videoHeight = VIDEO_HEIGHT * m_renderScale;
    m_videoRect = { width / 2 - videoWidth / 2, height / 2 - videoHeight / 2, videoWidth, videoHeight };

    background = std::make_shared<scene::Quad>(width, height, 0x000000);
    background->setName("videoBackground");
    addChild(background);

    createRenderer();
    createActors();
    addChild(fg);
    addChild(m_actorSprite);
    addChild(fg2);
    addBlackLines();
    addMenu();

    m_endCard = std::make_shared<VideoEndCard>(m_videoRect);
    m_endCard->setName("endCard");
    addChild(m_endCard);
    m_endCard->addEventListener(VideoEndCard::REPLAY_VIDEO, [this](scene::Event&) {
        closeEndCard();
        playAt(0);
    });
    m_endCard->addEventListener(
        VideoEndCard::GO_HOME, [this](scene::Event&) { dispatchApp(*this, Root::EVENT_OPEN_HOME_SCREEN); });
    closeEndCard();
}

ScreenVideoPlayer::~ScreenVideoPlayer()
{
    stopRendering();
    if (hideTimer) hideTimer->cancel();
}

void ScreenVideoPlayer::createRenderer()
{
    const double width = AppConstants::screenWidth(), height = AppConstants::screenHeight();
    auto blank = scene::Texture::fromBitmap(platform::Bitmap(VIDEO_WIDTH, VIDEO_HEIGHT));
    fg = std::make_shared<scene::Image>(blank);
    fg->setName("fg");
    fg->setPivot(VIDEO_WIDTH / 2.0, VIDEO_HEIGHT / 2.0);
    fg->setPosition(width / 2, height / 2);
    fg->setScale(m_renderScale);
    fg->setTouchable(false);

    fg2 = std::make_shared<scene::Image>(blank);
    fg2->setName("fg2");
    fg2->setPivot(VIDEO_WIDTH / 2.0, VIDEO_HEIGHT / 2.0);
    fg2->setPosition(width / 2, height / 2);
    fg2->setScale(m_renderScale);
    fg2->setTouchable(false);
    const auto& frame = VideoSteamer::fullFrame;
    if (frame && !frame->isEmpty()) makeVideoTexture(frame->width(), frame->height());
}

void ScreenVideoPlayer::makeVideoTexture(int pixelWidth, int pixelHeight)
{
    // The canvas is drawn at 568 picture pixels wide whatever its own resolution, so a 2x canvas
    // shows at its full sharpness on a 2x screen.
    const double scale = double(pixelWidth) / VIDEO_WIDTH;
    videoTexture = scene::Texture::fromBitmap(platform::Bitmap(pixelWidth, pixelHeight), scale);
    videoPicture = scene::Texture::fromTexture(videoTexture, { 0, 0, VIDEO_WIDTH, VIDEO_HEIGHT });
    fg2->setTexture(videoPicture);
    fg2->readjustSize();
}

void ScreenVideoPlayer::createActors()
{
    const double width = AppConstants::screenWidth(), height = AppConstants::screenHeight();
    m_actorSprite = std::make_shared<scene::Sprite>();
    m_actorSprite->setName("actorSprite");
    m_actorSprite->setPivot(VIDEO_WIDTH / 2.0, VIDEO_HEIGHT / 2.0);
    m_actorSprite->setPosition(width / 2, height / 2);
    m_actorSprite->setTouchable(false);
    placeholderTexture = scene::Texture::fromBitmap(platform::Bitmap(
        MastersHandler::HEAD_WIDTH, MastersHandler::HEAD_HEIGHT, 0xFF000000 | PLACEHOLDER_COLOR));
    auto empty = scene::Texture::fromBitmap(
        platform::Bitmap(MastersHandler::HEAD_WIDTH, MastersHandler::HEAD_HEIGHT));
    for (int k = 0; k < NUM_PARTS; ++k) {
        auto& part = m_parts[k];
        part = std::make_shared<scene::Image>(empty);
        part->setName("part" + std::to_string(k));
        part->setPivot(HEAD_PIVOT_X, HEAD_PIVOT_Y);
        part->setVisible(false);
        m_actorSprite->addChild(part);
    }
}

void ScreenVideoPlayer::addBlackLines()
{
    const double width = AppConstants::screenWidth(), height = AppConstants::screenHeight();
    const double videoWidth = VIDEO_WIDTH * m_renderScale, videoHeight = VIDEO_HEIGHT * m_renderScale;
    // The fit is computed in floating point: a picture that fills the width does so to within rounding.
    if (std::abs(videoWidth - width) < 1e-9) {
        const double barHeight = (height - videoHeight) / 2;
        blackLines[0] = std::make_shared<scene::Quad>(width, barHeight, 0x000000);
        blackLines[1] = std::make_shared<scene::Quad>(width, barHeight, 0x000000);
        blackLines[1]->setY(height - barHeight - 1);
    } else {
        const double barWidth = (width - videoWidth) / 2;
        blackLines[0] = std::make_shared<scene::Quad>(barWidth, height, 0x000000);
        blackLines[1] = std::make_shared<scene::Quad>(barWidth, height, 0x000000);
        blackLines[1]->setX(width - barWidth);
    }
    for (int i = 0; i < 2; ++i) {
        blackLines[i]->setName("blackLine" + std::to_string(i));
        addChild(blackLines[i]);
    }
}

void ScreenVideoPlayer::addMenu()
{
    auto& assets = Root::assets();
    const double width = AppConstants::screenWidth();
    const double left = m_videoRect.left(), top = m_videoRect.top();
    const double right = m_videoRect.right(), bottom = m_videoRect.bottom();

    m_nav = std::make_shared<scene::Sprite>();
    m_nav->setName("nav");
    navShownY = bottom - 50;
    navHiddenY = bottom - 10;
    m_nav->setPosition(left + 5, navShownY);

    navBackground = std::make_shared<scene::Quad>(width, 60, 0xFFFFFF);
    navBackground->setName("navBackground");
    navBackground->setAlpha(0.5);
    m_nav->addChild(navBackground);

    btnPlayPause = std::make_shared<scene::Button>(
        assets.getTexture("player-pause-btn"), assets.getTexture("player-pause-btn"));
    btnPlayPause->setName("btnPlayPause");
    btnPlayPause->setPosition(15, -2);
    btnPlayPause->addEventListener(scene::Event::TRIGGERED, [this](scene::Event&) { togglePause(); });
    m_nav->addChild(btnPlayPause);

    logo = imageAt("Quibbo-small", right - 85, bottom - 65);
    logo->setTouchable(false);

    auto barTexture = assets.getTexture("player-slider-bar");
    sliderWidth = m_videoRect.width - btnPlayPause->width() - logo->width() - 45;
    sliderHeight = barTexture->height();
    m_slider = std::make_shared<scene::Sprite>();
    m_slider->setName("slider");
    m_slider->setPosition(70, 15);
    auto stretched = [&](const char* texture, std::shared_ptr<scene::Sprite>& holder) {
        auto image = std::make_shared<scene::Image>(assets.getTexture(texture));
        image->setName(texture);
        image->setWidth(sliderWidth);
        image->setHeight(sliderHeight);
        holder = std::make_shared<scene::Sprite>();
        holder->setName(std::string(texture) + "-clip");
        holder->addChild(image);
        m_slider->addChild(holder);
    };
    stretched("player-slider-bar", sliderBar);
    stretched("player-slider-gage", sliderGage);
    m_nav->addChild(m_slider);

    m_scrollBall = std::make_shared<scene::Image>(assets.getTexture("player-slider-btn"));
    m_scrollBall->setName("scrollBall");
    m_scrollBall->setPivot(
        std::trunc(m_scrollBall->texture()->width() / 2), std::trunc(m_scrollBall->texture()->height() / 2));
    m_scrollBall->setY(m_slider->y() + 5);
    m_nav->addChild(m_scrollBall);
    m_scrollMin = std::trunc(m_slider->x() + SCROLL_BALL_RADIUS);
    m_scrollMax = std::trunc(m_slider->x() + sliderWidth - SCROLL_BALL_RADIUS);
    moveScrollBall(m_scrollMin);

    btnHome = std::make_shared<scene::Button>(
        assets.getTexture("player-home-btn"), assets.getTexture("player-home-btn"));
    btnHome->setName("btnPlayerHome");
    btnHome->setPosition(left + 8, top + 8);
    btnHome->addEventListener(scene::Event::TRIGGERED, [this](scene::Event&) { handleBackClick(); });
    btnFacebook = imageAt("player-fb-btn", right - 100, top + 14);
    btnEmail = imageAt("player-email-btn", right - 55, top + 14);

    for (const auto& child : std::initializer_list<std::shared_ptr<scene::DisplayObject>> {
             m_nav, logo, btnHome, btnFacebook, btnEmail })
        addChild(child);

    hideNav(false);
    hideTimer = scene::globalScheduler().delayCall([this] { hideNav(); }, HIDE_NAV_DELAY);
}

void ScreenVideoPlayer::moveScrollBall(double x)
{
    x = std::clamp(x, m_scrollMin, m_scrollMax);
    m_scrollBall->setX(x);
    const double split = x - m_slider->x();
    sliderBar->setClipRect(platform::Rectangle { 0, 0, split, sliderHeight });
    sliderGage->setClipRect(platform::Rectangle { split, 0, sliderWidth - split, sliderHeight });
}

void ScreenVideoPlayer::setPlayTexture(bool playing)
{
    showsPause = playing;
    auto texture = Root::assets().getTexture(playing ? "player-pause-btn" : "player-play-btn");
    btnPlayPause->setUpState(texture);
    btnPlayPause->setDownState(texture);
}

void ScreenVideoPlayer::renderFrame()
{
    // A pause from outside the player (the app sent to the background) shows on the button too.
    if (VideoSteamer::isPlaying != showsPause) setPlayTexture(VideoSteamer::isPlaying);
    VideoSteamer::steamFrame();
    const int n = std::max(0, VideoSteamer::currentFrame);
    if (n == m_lastIndex) return;

    const auto& frame = VideoSteamer::fullFrame;
    if (frame && !frame->isEmpty()) {
        if (!videoTexture || videoTexture->nativeWidth() != frame->width()
            || videoTexture->nativeHeight() != frame->height())
            makeVideoTexture(frame->width(), frame->height());
        (void)videoTexture->uploadBitmap(*frame);
    }

    for (auto& part : m_parts)
        part->setVisible(false);

    const nlohmann::json* table = Root::hasAssets() ? Root::assets().getObject("render") : nullptr;
    const auto placements = placementsAt(table, n, NUM_PARTS, [n](const nlohmann::json& entry) {
        platform::logWarning("renderFrame(): frame " + std::to_string(n)
            + " has a placement that is not [part, x, y, scale, rotation]; skipped: " + entry.dump());
    });
    if (!placements) {
        platform::logError("ERROR renderFrame()");
        // The heads of an earlier frame must not stay baked in: the frame shows the video alone.
        m_actorSprite->flatten();
        return;
    }

    for (const auto& placement : *placements) {
        auto& part = m_parts[placement.part];
        // Bottom of the layer: the list's first placement ends on top.
        m_actorSprite->setChildIndex(part.get(), 0);
        part->setVisible(true);
        part->setRotation(placement.rotation * std::numbers::pi / 180);
        part->setScaleX(placement.scale * m_renderScale * STRETCH_X);
        part->setScaleY(placement.scale * m_renderScale * STRETCH_Y);
        part->setX(
            (placement.x + offset.x) * m_renderScale + (VIDEO_WIDTH - VIDEO_WIDTH * m_renderScale) / 2);
        part->setY(
            (placement.y + offset.y) * m_renderScale + (VIDEO_HEIGHT - VIDEO_HEIGHT * m_renderScale) / 2);
    }
    m_actorSprite->flatten();

    const int current = VideoSteamer::currentFrame;
    const int lastClipFrame = VideoSteamer::VIDEO_CLIP_DURATION * FRAME_RATE;
    if (current <= lastClipFrame) clipEndArmed = true;
    if (current > lastClipFrame && clipEndArmed) {
        clipEndArmed = false;
        VideoSteamer::pause();
        setPlayTexture(false);
        VideoSteamer::seek(0);
        openEndCard();
    }

    const double ratio
        = std::clamp(double(current) / FRAME_RATE / VideoSteamer::VIDEO_CLIP_DURATION, 0.0, 1.0);
    moveScrollBall(m_scrollMin + (m_scrollMax - m_scrollMin) * ratio);
    m_lastIndex = n;
}

void ScreenVideoPlayer::openEndCard()
{
    auto& make = VOHelper::make;
    if (!make) make = std::make_shared<VOMake>(AppConstants::casting);
    if (!make->thumbnailData()) make->setThumbnailData(ThumbnailGenerator::cast(make->casting()));
    m_endCard->openMessage(*make->thumbnailData());
}

void ScreenVideoPlayer::closeEndCard() { m_endCard->close(); }

void ScreenVideoPlayer::playAt(double at)
{
    VideoSteamer::seek(at);
    clipEndArmed = false;
    VideoSteamer::resume();
    setPlayTexture(true);
}

void ScreenVideoPlayer::animateIn()
{
    for (int k = 0; k < NUM_PARTS; ++k) {
        const int slot = AppConstants::casting[k];
        std::shared_ptr<scene::Texture> texture;
        if (slot >= 0 && slot < MastersHandler::NUM_SLOTS)
            texture = MastersHandler::getUserMasterTexture(slot);
        auto& part = m_parts[k];
        part->setTexture(texture ? texture : placeholderTexture);
        part->readjustSize();
        part->setPivot(HEAD_PIVOT_X, HEAD_PIVOT_Y);
    }
    // The first picture of this visit may carry the number last composed on the previous one;
    // it is composed again, with this visit's heads.
    m_lastIndex = -1;

    const bool postShare = VOHelper::make && !VOHelper::make->externalMakeKey().empty();
    // A card left open when the player was left another way gives way to the dance.
    if (!postShare) closeEndCard();

    playAt(0);
    renderFrame();
    showNav();
    startRendering();
    VideoSteamer::resume();
    if (postShare) {
        VideoSteamer::pause();
        setPlayTexture(false);
        openEndCard();
    }
    AppTracker::trackView(AppTracker::PAGE_VIDEO);
    setKeepAwake(true);
}

void ScreenVideoPlayer::animateOut()
{
    auto empty = CommonObjects::getEmptyTexture();
    for (auto& part : m_parts)
        part->setTexture(empty);
    m_actorSprite->unflatten();
    stopRendering();
    VideoSteamer::seek(0);
    VideoSteamer::pause();
    setKeepAwake(false);
}

void ScreenVideoPlayer::startRendering()
{
    stopRendering();
    enterFrameListener
        = addEventListener(scene::Event::ENTER_FRAME, [this](scene::Event&) { renderFrame(); });
}

void ScreenVideoPlayer::stopRendering()
{
    if (enterFrameListener) removeEventListener(scene::Event::ENTER_FRAME, enterFrameListener);
    enterFrameListener = 0;
}

void ScreenVideoPlayer::showNav()
{
    m_navOpen = true;
    auto& scheduler = scene::globalScheduler();
    scheduler.removeTweens(m_nav.get());
    if (hideTimer) hideTimer->cancel();
    hideTimer = scheduler.delayCall([this] { hideNav(); }, HIDE_NAV_DELAY);
    scheduler.tween(m_nav, NAV_SHOW_DURATION, scene::Transition::EaseIn)
        ->fadeTo(1)
        .animate(scene::TweenProperty::Y, navShownY);
    for (auto* button :
        std::initializer_list<scene::DisplayObject*> { btnHome.get(), btnEmail.get(), btnFacebook.get() }) {
        // A hide still fading must not outlast the show.
        scheduler.removeTweens(button);
        scheduler.tween(button->sharedFromThis(), BUTTON_FADE_DURATION, scene::Transition::EaseIn)->fadeTo(1);
        button->setTouchable(true);
    }
    m_nav->setTouchable(true);
}

void ScreenVideoPlayer::hideNav(bool animated)
{
    m_navOpen = false;
    auto& scheduler = scene::globalScheduler();
    scheduler.removeTweens(m_nav.get());
    const std::initializer_list<scene::DisplayObject*> buttons { btnHome.get(), btnEmail.get(),
        btnFacebook.get() };
    if (animated) {
        scheduler.tween(m_nav, NAV_HIDE_DURATION, scene::Transition::EaseIn)
            ->fadeTo(0)
            .animate(scene::TweenProperty::Y, navHiddenY);
    } else {
        m_nav->setAlpha(0);
        m_nav->setY(navHiddenY);
    }
    for (auto* button : buttons) {
        scheduler.removeTweens(button);
        if (animated)
            scheduler.tween(button->sharedFromThis(), BUTTON_FADE_DURATION, scene::Transition::EaseIn)
                ->fadeTo(0);
        else
            button->setAlpha(0);
        button->setTouchable(false);
    }
    m_nav->setTouchable(false);
}

void ScreenVideoPlayer::onTouch(scene::TouchEvent& event)
{
    for (const scene::Touch* touch : event.getTouches(this)) {
        // The end card answers its own touches; a hovering mouse is no finger.
        if (touch->isTouching(m_endCard.get()) || touch->phase() == scene::TouchPhase::Hover) continue;
        if (touch->isTouching(m_slider.get()) || touch->isTouching(m_scrollBall.get())) {
            moveScrollBall(touch->getLocation(m_nav.get()).x);
            const double ratio = (m_scrollBall->x() - m_scrollMin) / (m_scrollMax - m_scrollMin);
            VideoSteamer::seekRatio(ratio);
            clipEndArmed = false;
            showNav();
            continue;
        }
        if (touch->phase() != scene::TouchPhase::Began) continue;
        if (touch->isTouching(btnFacebook.get()) || touch->isTouching(btnEmail.get())) {
            handleShareClick();
        } else if (m_navOpen) {
            hideNav();
        } else {
            showNav();
        }
    }
}

void ScreenVideoPlayer::togglePause()
{
    if (VideoSteamer::isPlaying) {
        VideoSteamer::pause();
        setPlayTexture(false);
    } else {
        VideoSteamer::resume();
        setPlayTexture(true);
    }
}

void ScreenVideoPlayer::handleBackClick()
{
    stopRendering();
    VideoSteamer::seek(0);
    VideoSteamer::pause();
    dispatchApp(*this, Root::EVENT_OPEN_HOME_SCREEN, std::string("classic"));
}

void ScreenVideoPlayer::handleShareClick()
{
    VideoSteamer::pause();
    setPlayTexture(false);
    VideoSteamer::seek(0);
    auto& make = VOHelper::make;
    if (!make) make = std::make_shared<VOMake>(AppConstants::casting);
    if (!make->thumbnailData()) make->setThumbnailData(ThumbnailGenerator::cast(make->casting()));
    AppTracker::trackEvent(AppTracker::CATEGORY_VIDEO_PLAYER, AppTracker::ACTION_SHARE);
    Root::assets().playSound("Add_Elf");
    dispatchApp(*this, VideoEndCard::SHARE_VIDEO);
}

}
