/*
 * Plays the dance video with the cast heads placed on it frame by frame, under a control bar that
 * hides itself. While the screen is in, each ENTER_FRAME event runs renderFrame, which advances
 * VideoSteamer, uploads its picture, places the heads from the "render" table and moves the
 * slider. Touches, keys and the end card steer VideoSteamer, and the next renderFrame picks up the
 * result. lastFrameShown keeps one frame from being composed twice, and clipEndArmed keeps the end
 * card from opening again after a seek. animateIn must load the heads and reset that state before
 * rendering starts, and animateOut undoes it.
 */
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
#include <platform/TextInput.h>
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
#include <snowtrot/modals/ModalManager.h>
#include <snowtrot/utils/ThumbnailGenerator.h>
#include <snowtrot/utils/VideoEndCard.h>
#include <snowtrot/utils/VideoSteamer.h>
#include <snowtrot/vo/VOHelper.h>

namespace snowtrot {

namespace {

    constexpr double NAV_SHOW_DURATION = 0.3;
    constexpr double NAV_HIDE_DURATION = 0.5;
    constexpr double BUTTON_FADE_DURATION = 0.3;

    std::shared_ptr<scene::Image> imageAt(const char* texture, double x, double y)
    {
        auto image = std::make_shared<scene::Image>(Root::assets().getTexture(texture));
        image->setName(texture);
        image->setPosition(x, y);
        return image;
    }

    // Does nothing where the platform offers no runtime service.
    void setKeepAwake(bool keepAwake)
    {
        if (auto* runtime = platform::services().runtime) runtime->setKeepAwake(keepAwake);
    }

}

ScreenVideoPlayer::ScreenVideoPlayer()
{
    const double width = AppConstants::screenWidth(), height = AppConstants::screenHeight();
    // The smaller ratio lets the whole picture fit. On a screen 1136 wide and 1.5 times the
    // video's height, the ratios are 2 and 1.5, so the 568 wide picture is drawn 852 wide and
    // pictureRect starts at x = (1136 - 852) / 2 = 142.
    pictureScale = std::min(width / VIDEO_WIDTH, height / VIDEO_HEIGHT);
    const double videoWidth = VIDEO_WIDTH * pictureScale, videoHeight = VIDEO_HEIGHT * pictureScale;
    pictureRect = { width / 2 - videoWidth / 2, height / 2 - videoHeight / 2, videoWidth, videoHeight };

    background = std::make_shared<scene::Quad>(width, height, 0x000000);
    background->setName("videoBackground");
    addChild(background);

    // The order of the calls down to the end card is the stacking order. fg2, which carries the
    // video, lies over the heads, so a head shows where the video picture is transparent. The
    // black lines come next and cover heads that reach outside the picture, then the controls, and
    // the end card on top of everything.
    createRenderer();
    createActors();
    addChild(fg);
    addChild(headLayer);
    addChild(fg2);
    addBlackLines();
    addMenu();

    endCardView = std::make_shared<VideoEndCard>(pictureRect);
    endCardView->setName("endCard");
    addChild(endCardView);
    endCardView->addEventListener(VideoEndCard::REPLAY_VIDEO, [this](scene::Event&) {
        closeEndCard();
        playAt(0);
    });
    endCardView->addEventListener(
        VideoEndCard::GO_HOME, [this](scene::Event&) { sendAppEvent(*this, Root::EVENT_OPEN_HOME_SCREEN); });
    closeEndCard();
}

ScreenVideoPlayer::~ScreenVideoPlayer()
{
    stopRendering();
    // The timer's callback holds a bare this, so it must not outlive the screen.
    if (hideTimer) hideTimer->cancel();
}

void ScreenVideoPlayer::createRenderer()
{
    const double width = AppConstants::screenWidth(), height = AppConstants::screenHeight();
    // Both images start on this one blank texture; makeVideoTexture later gives fg2 its own.
    auto blank = scene::Texture::fromBitmap(platform::Bitmap(VIDEO_WIDTH, VIDEO_HEIGHT));
    fg = std::make_shared<scene::Image>(blank);
    fg->setName("fg");
    // Pivot in picture units and position at the screen's centre, so the scale grows the picture
    // evenly around the middle. fg2 and headLayer use the same centre, which keeps the layers
    // aligned.
    fg->setPivot(VIDEO_WIDTH / 2.0, VIDEO_HEIGHT / 2.0);
    fg->setPosition(width / 2, height / 2);
    fg->setScale(pictureScale);
    fg->setTouchable(false);

    fg2 = std::make_shared<scene::Image>(blank);
    fg2->setName("fg2");
    fg2->setPivot(VIDEO_WIDTH / 2.0, VIDEO_HEIGHT / 2.0);
    fg2->setPosition(width / 2, height / 2);
    fg2->setScale(pictureScale);
    fg2->setTouchable(false);
    // If no frame exists yet, renderFrame makes the texture when the first one arrives.
    const auto& frame = VideoSteamer::fullFrame;
    if (frame && !frame->isEmpty()) makeVideoTexture(frame->width(), frame->height());
}

void ScreenVideoPlayer::makeVideoTexture(int pixelWidth, int pixelHeight)
{
    // The canvas is drawn at 568 picture pixels wide whatever its own resolution, so a 2x canvas
    // shows at its full sharpness on a 2x screen.
    const double scale = double(pixelWidth) / VIDEO_WIDTH;
    // A canvas 1136 pixels wide gives a scale of 1136 / 568 = 2, so the texture still measures 568
    // units across. renderFrame uploads into videoTexture, while fg2 shows videoPicture, the part
    // of it that is the size of the video.
    videoTexture = scene::Texture::fromBitmap(platform::Bitmap(pixelWidth, pixelHeight), scale);
    videoPicture = scene::Texture::fromTexture(videoTexture, { 0, 0, VIDEO_WIDTH, VIDEO_HEIGHT });
    fg2->setTexture(videoPicture);
    fg2->readjustSize();
}

void ScreenVideoPlayer::createActors()
{
    const double width = AppConstants::screenWidth(), height = AppConstants::screenHeight();
    headLayer = std::make_shared<scene::Sprite>();
    headLayer->setName("actorSprite");
    // This layer shares the picture's centre but is not scaled. renderFrame therefore puts
    // pictureScale into each head's position and size itself.
    headLayer->setPivot(VIDEO_WIDTH / 2.0, VIDEO_HEIGHT / 2.0);
    headLayer->setPosition(width / 2, height / 2);
    headLayer->setTouchable(false);
    // The OR sets the alpha byte, making the colour opaque. animateIn shows this block for a part
    // that has no head to wear.
    placeholderTexture = scene::Texture::fromBitmap(platform::Bitmap(
        MastersHandler::HEAD_WIDTH, MastersHandler::HEAD_HEIGHT, 0xFF000000 | PLACEHOLDER_COLOR));
    auto empty = scene::Texture::fromBitmap(
        platform::Bitmap(MastersHandler::HEAD_WIDTH, MastersHandler::HEAD_HEIGHT));
    for (int k = 0; k < NUM_PARTS; ++k) {
        auto& part = headImages[k];
        part = std::make_shared<scene::Image>(empty);
        part->setName("part" + std::to_string(k));
        part->setPivot(HEAD_PIVOT_X, HEAD_PIVOT_Y);
        // A part stays hidden until a frame's placements name it.
        part->setVisible(false);
        headLayer->addChild(part);
    }
}

void ScreenVideoPlayer::addBlackLines()
{
    const double width = AppConstants::screenWidth(), height = AppConstants::screenHeight();
    const double videoWidth = VIDEO_WIDTH * pictureScale, videoHeight = VIDEO_HEIGHT * pictureScale;
    // The fit is computed in floating point: a picture that fills the width does so to within rounding.
    if (std::abs(videoWidth - width) < 1e-9) {
        const double barHeight = (height - videoHeight) / 2;
        blackLines[0] = std::make_shared<scene::Quad>(width, barHeight, 0x000000);
        blackLines[1] = std::make_shared<scene::Quad>(width, barHeight, 0x000000);
        // The extra 1 makes the lower bar overlap the picture by one unit. With a height of 400
        // and bars of 40, the picture ends at 360 and this bar starts at 359.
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
    const double left = pictureRect.left(), top = pictureRect.top();
    const double right = pictureRect.right(), bottom = pictureRect.bottom();

    controlBar = std::make_shared<scene::Sprite>();
    controlBar->setName("nav");
    // The bar slides 40 units between these two heights while it fades; showNav and hideNav tween
    // to them.
    navShownY = bottom - 50;
    navHiddenY = bottom - 10;
    controlBar->setPosition(left + 5, navShownY);

    navBackground = std::make_shared<scene::Quad>(width, 60, 0xFFFFFF);
    navBackground->setName("navBackground");
    navBackground->setAlpha(0.5);
    controlBar->addChild(navBackground);

    // Both states use one texture; setPlayTexture swaps the two together.
    btnPlayPause = std::make_shared<scene::Button>(
        assets.getTexture("player-pause-btn"), assets.getTexture("player-pause-btn"));
    btnPlayPause->setName("btnPlayPause");
    btnPlayPause->setPosition(15, -2);
    btnPlayPause->addEventListener(scene::Event::TRIGGERED, [this](scene::Event&) { togglePause(); });
    controlBar->addChild(btnPlayPause);

    logo = imageAt("Quibbo-small", right - 85, bottom - 65);
    logo->setTouchable(false);

    auto barTexture = assets.getTexture("player-slider-bar");
    // The logo and the play button must exist by now, since the slider gets the width they leave.
    // With a picture 568 wide, a button of 40 and a logo of 80, it is 568 - 40 - 80 - 45 = 403.
    sliderWidth = pictureRect.width - btnPlayPause->width() - logo->width() - 45;
    sliderHeight = barTexture->height();
    sliderTrack = std::make_shared<scene::Sprite>();
    sliderTrack->setName("slider");
    sliderTrack->setPosition(70, 15);
    // Stretches a texture to the slider's size and wraps it in a sprite of its own. Both wrapped
    // images lie in the same place, and moveScrollBall clips the two sprites so that each shows on
    // its own side of the ball.
    auto stretched = [&](const char* texture, std::shared_ptr<scene::Sprite>& holder) {
        auto image = std::make_shared<scene::Image>(assets.getTexture(texture));
        image->setName(texture);
        image->setWidth(sliderWidth);
        image->setHeight(sliderHeight);
        holder = std::make_shared<scene::Sprite>();
        holder->setName(std::string(texture) + "-clip");
        holder->addChild(image);
        sliderTrack->addChild(holder);
    };
    stretched("player-slider-bar", sliderBar);
    stretched("player-slider-gage", sliderGage);
    controlBar->addChild(sliderTrack);

    sliderBall = std::make_shared<scene::Image>(assets.getTexture("player-slider-btn"));
    sliderBall->setName("scrollBall");
    sliderBall->setPivot(
        std::trunc(sliderBall->texture()->width() / 2), std::trunc(sliderBall->texture()->height() / 2));
    // The ball is a child of the control bar and not of the track, so the track's own position is
    // added here and in the limits below.
    sliderBall->setY(sliderTrack->y() + 5);
    controlBar->addChild(sliderBall);
    // Range of the ball's centre, one radius in from either end of the track. With a track at 70,
    // a width of 403 and a radius of 10, it runs from 80 to 463.
    sliderMin = std::trunc(sliderTrack->x() + SCROLL_BALL_RADIUS);
    sliderMax = std::trunc(sliderTrack->x() + sliderWidth - SCROLL_BALL_RADIUS);
    // Needs the limits and both clipped sprites, so it comes after them.
    moveScrollBall(sliderMin);

    btnHome = std::make_shared<scene::Button>(
        assets.getTexture("player-home-btn"), assets.getTexture("player-home-btn"));
    btnHome->setName("btnPlayerHome");
    btnHome->setPosition(left + 8, top + 8);
    btnHome->addEventListener(scene::Event::TRIGGERED, [this](scene::Event&) { handleBackClick(); });
    // These two are plain images without listeners; onTouch tests for presses on them.
    btnFacebook = imageAt("player-fb-btn", right - 100, top + 14);
    btnEmail = imageAt("player-email-btn", right - 55, top + 14);

    for (const auto& child : std::initializer_list<std::shared_ptr<scene::DisplayObject>> {
             controlBar, logo, btnHome, btnFacebook, btnEmail })
        addChild(child);

    // Starts hidden without a tween. All three buttons must exist, as hideNav reaches for each of
    // them.
    hideNav(false);
    hideTimer = scene::globalScheduler().delayCall([this] { hideNav(); }, HIDE_NAV_DELAY);
}

void ScreenVideoPlayer::moveScrollBall(double x)
{
    x = std::clamp(x, sliderMin, sliderMax);
    sliderBall->setX(x);
    // Distance of the ball from the track's left edge. With the track at 70 and the ball at 270
    // the split is 200: the bar texture shows from 0 to 200 and the gage texture from there to the
    // end.
    const double split = x - sliderTrack->x();
    sliderBar->setClipRect(platform::Rectangle { 0, 0, split, sliderHeight });
    sliderGage->setClipRect(platform::Rectangle { split, 0, sliderWidth - split, sliderHeight });
}

void ScreenVideoPlayer::setPlayTexture(bool playing)
{
    // Remembered so that renderFrame can tell when the button no longer matches
    // VideoSteamer::isPlaying.
    showsPause = playing;
    auto texture = Root::assets().getTexture(playing ? "player-pause-btn" : "player-play-btn");
    btnPlayPause->setUpState(texture);
    btnPlayPause->setDownState(texture);
}

void ScreenVideoPlayer::renderFrame()
{
    // A pause from outside the player (the app sent to the background) shows on the button too.
    if (VideoSteamer::isPlaying != showsPause) setPlayTexture(VideoSteamer::isPlaying);
    // Runs before currentFrame and fullFrame are read, so that the number, the picture and the
    // heads below belong together.
    VideoSteamer::steamFrame();
    const int lastClipFrame = VideoSteamer::VIDEO_CLIP_DURATION * FRAME_RATE;
    // A seek disarms the clip's end until a frame of the clip shows; that frame may be the one
    // already composed (a seek to the very end shows 732 again), so this comes before the early out.
    if (VideoSteamer::currentFrame >= 0 && VideoSteamer::currentFrame <= lastClipFrame) clipEndArmed = true;
    // A negative frame number counts as frame 0. As n is never below 0, a lastFrameShown of -1
    // always forces a fresh composition.
    const int n = std::max(0, VideoSteamer::currentFrame);
    if (n == lastFrameShown) return;

    const auto& frame = VideoSteamer::fullFrame;
    if (frame && !frame->isEmpty()) {
        // A canvas of another pixel size needs a new texture before the upload. An empty frame
        // skips this block and leaves the last picture standing.
        if (!videoTexture || videoTexture->nativeWidth() != frame->width()
            || videoTexture->nativeHeight() != frame->height())
            makeVideoTexture(frame->width(), frame->height());
        (void)videoTexture->uploadBitmap(*frame);
    }

    // A frame need not place every head; one left out of its list must not linger from the frame
    // before.
    for (auto& part : headImages)
        part->setVisible(false);

    const nlohmann::json* table = Root::hasAssets() ? Root::assets().getObject("render") : nullptr;
    const auto placements = placementsAt(table, n, NUM_PARTS, [n](const nlohmann::json& entry) {
        platform::logWarning("renderFrame(): frame " + std::to_string(n)
            + " has a placement that is not [part, x, y, scale, rotation]; skipped: " + entry.dump());
    });
    if (!placements) {
        platform::logError("ERROR renderFrame()");
        // The heads of an earlier frame must not stay baked in: the frame shows the video alone.
        headLayer->flatten();
        // Leaving early keeps lastFrameShown as it was, so the next ENTER_FRAME tries this frame
        // number again.
        return;
    }

    for (const auto& placement : *placements) {
        auto& part = headImages[placement.part];
        // Bottom of the layer: the list's first placement ends on top.
        headLayer->setChildIndex(part.get(), 0);
        part->setVisible(true);
        // The table gives degrees and the scene takes radians: 90 becomes about 1.571.
        part->setRotation(placement.rotation * std::numbers::pi / 180);
        part->setScaleX(placement.scale * pictureScale * STRETCH_X);
        part->setScaleY(placement.scale * pictureScale * STRETCH_Y);
        // The margin makes up for the layer being unscaled. With a width of 568 and a scale of 2
        // it is (568 - 1136) / 2 = -284, so a head at the picture's middle, 284, lands on 568 -
        // 284 = 284, the layer's pivot and thus the screen's centre.
        part->setX((placement.x + offset.x) * pictureScale + (VIDEO_WIDTH - VIDEO_WIDTH * pictureScale) / 2);
        part->setY(
            (placement.y + offset.y) * pictureScale + (VIDEO_HEIGHT - VIDEO_HEIGHT * pictureScale) / 2);
    }
    // Bakes the heads as they now stand, so it must follow the last change to a part.
    headLayer->flatten();

    // A copy taken before the seek below: in the pass that ends the clip, the ratio still comes
    // from the last frame and the ball stands at the end of the track.
    const int current = VideoSteamer::currentFrame;
    if (current > lastClipFrame && clipEndArmed) {
        // Cleared first, so frames past the end that still come in do not open the card again.
        clipEndArmed = false;
        VideoSteamer::pause();
        setPlayTexture(false);
        VideoSteamer::seek(0);
        openEndCard();
    }

    // Frame number to seconds to a share of the clip. Halfway through, the ratio is 0.5 and a ball
    // that runs from 80 to 463 stands at 271.5. Frames past the end are held at 1.
    const double ratio
        = std::clamp(double(current) / FRAME_RATE / VideoSteamer::VIDEO_CLIP_DURATION, 0.0, 1.0);
    moveScrollBall(sliderMin + (sliderMax - sliderMin) * ratio);
    lastFrameShown = n;
}

void ScreenVideoPlayer::openEndCard()
{
    // A reference, so a make created here becomes the current one for the whole app. The thumbnail
    // is composed just when the make has none, and stays with the make for later use.
    auto& make = VOHelper::make;
    if (!make) make = std::make_shared<VOMake>(AppConstants::casting);
    if (!make->thumbnailData()) make->setThumbnailData(ThumbnailGenerator::cast(make->casting()));
    endCardView->openMessage(*make->thumbnailData());
    // A drag that began on the slider before the card came ends here: it would seek under the card.
    sliderDragEnded = true;
}

void ScreenVideoPlayer::closeEndCard() { endCardView->close(); }

void ScreenVideoPlayer::playAt(double at)
{
    VideoSteamer::seek(at);
    // VideoSteamer may still report a frame past the end just after the seek. Disarmed,
    // renderFrame does not take it for the end of the clip; it arms again at the first frame
    // inside the clip.
    clipEndArmed = false;
    VideoSteamer::resume();
    setPlayTexture(true);
}

void ScreenVideoPlayer::animateIn()
{
    // The end card and the share button need the make's thumbnail: it is composed meanwhile.
    const auto& make = VOHelper::make;
    if (!make)
        ThumbnailGenerator::prepare(VOMake::castSlotsOf(AppConstants::casting));
    else if (!make->thumbnailData())
        ThumbnailGenerator::prepare(make->casting());
    for (int k = 0; k < NUM_PARTS; ++k) {
        const int slot = AppConstants::casting[k];
        std::shared_ptr<scene::Texture> texture;
        // A slot outside the range, such as -1, and a slot without a texture both end in the
        // placeholder.
        if (slot >= 0 && slot < MastersHandler::NUM_SLOTS)
            texture = MastersHandler::getUserMasterTexture(slot);
        auto& part = headImages[k];
        part->setTexture(texture ? texture : placeholderTexture);
        // The new texture may differ in size from the last one, so the size is refreshed and the
        // pivot set again.
        part->readjustSize();
        part->setPivot(HEAD_PIVOT_X, HEAD_PIVOT_Y);
    }
    // The first picture of this visit may carry the number last composed on the previous one;
    // it is composed again, with this visit's heads.
    lastFrameShown = -1;

    // A make that already has a key was uploaded before; the player then opens paused under the
    // end card instead of dancing.
    const bool postShare = VOHelper::make && !VOHelper::make->externalMakeKey().empty();
    // A card left open when the player was left another way gives way to the dance.
    if (!postShare) closeEndCard();

    playAt(0);
    // Composes the first picture at once, before the listener exists, so the screen does not show
    // the previous visit's picture. In the case of a shared make it is also what lies behind the
    // card.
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
    // The parts let go of the users' heads, and unflatten drops the baked picture of them.
    // animateIn fetches them anew.
    auto empty = CommonObjects::getEmptyTexture();
    for (auto& part : headImages)
        part->setTexture(empty);
    headLayer->unflatten();
    stopRendering();
    VideoSteamer::seek(0);
    VideoSteamer::pause();
    setKeepAwake(false);
}

void ScreenVideoPlayer::startRendering()
{
    // Drops an earlier listener first, so calling this twice does not compose twice per frame.
    stopRendering();
    enterFrameListener
        = addEventListener(scene::Event::ENTER_FRAME, [this](scene::Event&) { renderFrame(); });
}

void ScreenVideoPlayer::stopRendering()
{
    if (enterFrameListener) removeEventListener(scene::Event::ENTER_FRAME, enterFrameListener);
    // Zero stands for no listener, which makes a second call do nothing.
    enterFrameListener = 0;
}

void ScreenVideoPlayer::showNav()
{
    controlsShown = true;
    auto& scheduler = scene::globalScheduler();
    // A hide still under way would pull the bar's alpha and height against this tween. The timer
    // is replaced as well, so the full delay counts from the latest show.
    scheduler.removeTweens(controlBar.get());
    if (hideTimer) hideTimer->cancel();
    hideTimer = scheduler.delayCall([this] { hideNav(); }, HIDE_NAV_DELAY);
    scheduler.tween(controlBar, NAV_SHOW_DURATION, scene::Transition::EaseIn)
        ->fadeTo(1)
        .animate(scene::TweenProperty::Y, navShownY);
    for (auto* button :
        std::initializer_list<scene::DisplayObject*> { btnHome.get(), btnEmail.get(), btnFacebook.get() }) {
        // A hide still fading must not outlast the show.
        scheduler.removeTweens(button);
        scheduler.tween(button->sharedFromThis(), BUTTON_FADE_DURATION, scene::Transition::EaseIn)->fadeTo(1);
        // Touchable from the start of the fade, not from its end.
        button->setTouchable(true);
    }
    controlBar->setTouchable(true);
}

void ScreenVideoPlayer::hideNav(bool animated)
{
    controlsShown = false;
    auto& scheduler = scene::globalScheduler();
    scheduler.removeTweens(controlBar.get());
    const std::initializer_list<scene::DisplayObject*> buttons { btnHome.get(), btnEmail.get(),
        btnFacebook.get() };
    if (animated) {
        scheduler.tween(controlBar, NAV_HIDE_DURATION, scene::Transition::EaseIn)
            ->fadeTo(0)
            .animate(scene::TweenProperty::Y, navHiddenY);
    } else {
        // The constructor's path: sets at once the values that the tween would reach.
        controlBar->setAlpha(0);
        controlBar->setY(navHiddenY);
    }
    for (auto* button : buttons) {
        scheduler.removeTweens(button);
        if (animated)
            scheduler.tween(button->sharedFromThis(), BUTTON_FADE_DURATION, scene::Transition::EaseIn)
                ->fadeTo(0);
        else
            button->setAlpha(0);
        // Touches are refused as soon as the hide begins, while the button is still fading.
        button->setTouchable(false);
    }
    controlBar->setTouchable(false);
}

void ScreenVideoPlayer::onTouch(scene::TouchEvent& event)
{
    for (const scene::Touch* touch : event.getTouches(this)) {
        // The end card answers its own touches.
        if (touch->isTouching(endCardView.get())) continue;
        // A hovering mouse is no finger: it presses nothing, but while it moves over the dance the
        // controls stay up, as a desktop player's do.
        if (touch->phase() == scene::TouchPhase::Hover) {
            if (!endCardView->isOpen()) keepNavShown();
            continue;
        }
        if (touch->isTouching(sliderTrack.get()) || touch->isTouching(sliderBall.get())) {
            // A new press lifts the block that openEndCard sets. A finger held down since before
            // the card opened stays ignored, even after the card has closed.
            if (touch->phase() == scene::TouchPhase::Began) sliderDragEnded = false;
            if (sliderDragEnded || endCardView->isOpen()) continue;
            // Measured in the control bar's units, as sliderMin and sliderMax are. A touch at
            // 271.5 in a range of 80 to 463 gives 0.5, and one beyond either end counts as that
            // end.
            const double x = std::clamp(touch->getLocation(controlBar.get()).x, sliderMin, sliderMax);
            seekToRatio((x - sliderMin) / (sliderMax - sliderMin));
            continue;
        }
        // The slider above follows a moving finger; from here on a touch counts once, when it goes
        // down.
        if (touch->phase() != scene::TouchPhase::Began) continue;
        if (touch->isTouching(btnFacebook.get()) || touch->isTouching(btnEmail.get())) {
            handleShareClick();
        } else if (controlsShown) {
            hideNav();
        } else {
            showNav();
        }
    }
}

void ScreenVideoPlayer::seekToRatio(double ratio)
{
    moveScrollBall(sliderMin + (sliderMax - sliderMin) * std::clamp(ratio, 0.0, 1.0));
    // Read back from the ball, so the video goes where the ball really stands. A ratio of 1.2 puts
    // the ball at sliderMax and seeks to 1.
    VideoSteamer::seekRatio((sliderBall->x() - sliderMin) / (sliderMax - sliderMin));
    clipEndArmed = false;
    showNav();
}

void ScreenVideoPlayer::seekBy(double seconds)
{
    // Counts from the frame on show, with a negative number taken as 0. From 10 seconds into a 60
    // second clip, a step of 5 gives 15 / 60 = 0.25; seekToRatio clamps steps past either end.
    const double shown = std::max(0, VideoSteamer::currentFrame) / double(FRAME_RATE);
    seekToRatio((shown + seconds) / VideoSteamer::VIDEO_CLIP_DURATION);
}

void ScreenVideoPlayer::keepNavShown()
{
    if (!controlsShown) {
        showNav();
        return;
    }
    // Restarts just the timer. Calling showNav for each mouse move would start its tweens over
    // every time.
    if (hideTimer) hideTimer->cancel();
    hideTimer = scene::globalScheduler().delayCall([this] { hideNav(); }, HIDE_NAV_DELAY);
}

void ScreenVideoPlayer::addListeners()
{
    auto* runtime = platform::services().runtime;
    // Without a runtime there are no keys, and keyListener stays unconnected.
    if (!runtime) return;
    keyListener
        = runtime->keyDown.connectScoped([this](platform::KeyDownNotice& notice) { handleKey(notice); });
}

void ScreenVideoPlayer::removeListeners() { keyListener.disconnect(); }

void ScreenVideoPlayer::handleKey(platform::KeyDownNotice& notice)
{
    const int key = notice.keyCode();
    if (key != platform::KEY_SPACE && key != platform::KEY_LEFT && key != platform::KEY_RIGHT) return;
    // The keys belong to the dance only: not to the end card, a modal over the player, or a text field.
    if (endCardView->isOpen()) return;
    // Climbs to the Root to ask about modals. A modal counts as open while it has a parent; with
    // no Root above, the check passes.
    for (auto* above = parent(); above; above = above->parent()) {
        if (auto* root = dynamic_cast<Root*>(above)) {
            const auto& modals = root->getModalManager();
            if (modals && modals->currentModal && modals->currentModal->parent()) return;
        }
    }
    if (auto* text = platform::services().textInput; text && text->focusedField()) return;
    // Reached once every check has passed, so a key the player does not use keeps its default
    // effect.
    notice.preventDefault();
    if (key == platform::KEY_SPACE) {
        togglePause();
        showNav();
    } else {
        // No showNav here: seekBy ends in seekToRatio, which calls it.
        seekBy(key == platform::KEY_RIGHT ? KEY_SEEK_SECONDS : -KEY_SEEK_SECONDS);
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
    // Rendering stops first, so the rewind is not composed while the home screen is being opened.
    stopRendering();
    VideoSteamer::seek(0);
    VideoSteamer::pause();
    sendAppEvent(*this, Root::EVENT_OPEN_HOME_SCREEN, std::string("classic"));
}

void ScreenVideoPlayer::handleShareClick()
{
    VideoSteamer::pause();
    setPlayTexture(false);
    VideoSteamer::seek(0);
    auto& make = VOHelper::make;
    // The make and its thumbnail are in place before the share event goes out, so whoever handles
    // it finds both.
    if (!make) make = std::make_shared<VOMake>(AppConstants::casting);
    if (!make->thumbnailData()) make->setThumbnailData(ThumbnailGenerator::cast(make->casting()));
    AppTracker::trackEvent(AppTracker::CATEGORY_VIDEO_PLAYER, AppTracker::ACTION_SHARE);
    Root::assets().playSound("Add_Elf");
    sendAppEvent(*this, VideoEndCard::SHARE_VIDEO);
}

}
