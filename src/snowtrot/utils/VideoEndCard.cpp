/*
 * Lays out a full-screen card once, then shows and hides that same object for each video. Opening
 * copies a thumbnail into the existing texture, starts a delayed fade and announces the card; a
 * finished touch on a button hides it and sends one event that tells the listener what to do next.
 * Visibility is the open state, while alpha serves only the fade. The card itself never navigates
 * or plays the video.
 */
#include "VideoEndCard.h"

#include "ThumbnailGenerator.h"
#include "Widgets.h"

#include <cmath>
#include <platform/Log.h>
#include <scene/AssetManager.h>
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
#include <snowtrot/app/Root.h>

namespace snowtrot {

namespace {

    // The delay comes before the fade, so the card is fully opaque one second after opening.
    constexpr double FADE_DELAY = 0.5;
    constexpr double FADE_DURATION = 0.5;

    std::shared_ptr<scene::Quad> centredQuad(double width, double height, uint32_t rgb, double x, double y)
    {
        auto quad = std::make_shared<scene::Quad>(width, height, rgb);
        quad->setPivot(width / 2, height / 2);
        quad->setPosition(x, y);
        return quad;
    }

}

VideoEndCard::VideoEndCard(const platform::Rectangle& video)
{
    const double width = AppConstants::screenWidth(), height = AppConstants::screenHeight();
    // Whole-number centres keep the layout off half units: a width of 375 gives 187.
    const double cx = std::floor(width / 2), cy = std::floor(height / 2);

    background = std::make_shared<scene::Quad>(width, height, 0xFFFFFF);
    background->setName("endCardBackground");

    frame = centredImage("frame-dotted", cx, cy);
    frame->setName("endCardFrame");
    // The frame is sized from the video but centred on the screen, so its margins are even only
    // when the video is centred too. A video 480 wide gives a frame 440 wide.
    frame->setWidth(video.width - 2 * MARGIN);
    frame->setHeight(video.height - 2 * MARGIN);

    btnHome = std::make_shared<scene::Image>(Root::assets().getTexture("endcard-home-btn"));
    btnHome->setName("endCardHome");
    // No pivot is set here, so this places the button's top-left corner, 13 units inside the
    // video's corner, unlike the centred pieces.
    btnHome->setPosition(video.x + 13, video.y + 13);

    // The grey quad is slightly larger than the 194 x 145.5 thumbnail on the same centre, leaving
    // a border of 3 units at the sides and 2.25 above and below.
    thumbFrame = centredQuad(200, 150, 0xC3C3C3, cx, cy - 30);
    thumbFrame->setName("endCardThumbFrame");

    // One texture for every thumbnail; each opening copies the new picture into it.
    thumbTexture = scene::Texture::fromBitmap(
        platform::Bitmap(ThumbnailGenerator::DEFAULT_WIDTH, ThumbnailGenerator::DEFAULT_HEIGHT, 0xFF000000));
    thumb = std::make_shared<scene::Image>(thumbTexture);
    thumb->setName("endCardThumbnail");
    // The pivot is in the texture's own units, (230, 172.5), and so does not depend on the display
    // size set next.
    thumb->setPivot(thumbTexture->width() / 2, thumbTexture->height() / 2);
    thumb->setWidth(THUMB_WIDTH);
    thumb->setHeight(THUMB_HEIGHT);
    thumb->setPosition(cx, cy - 30);

    blueCover = centredQuad(THUMB_WIDTH, THUMB_HEIGHT, 0x006699, cx, cy - 30);
    blueCover->setName("endCardBlueCover");
    blueCover->setAlpha(0.6);

    btnShare = centredImage("share-video", cx, cy);
    btnShare->setName("endCardShare");
    // The thumbnail ends at cy + 42.75, so this button and the one after it sit below it, while
    // the share button lies on top of it.
    btnReplay = centredImage("replay-blue", cx, cy + 65);
    btnReplay->setName("endCardReplay");
    btnMakeAnother = centredImage("makeanother-blue", cx, cy + 90);
    btnMakeAnother->setName("endCardMakeAnother");

    // Children are drawn in the order they are added: the background has to come first, and the
    // blue cover has to follow the thumbnail to tint it but precede the share button to leave that
    // clear.
    for (const auto& child : std::initializer_list<std::shared_ptr<scene::DisplayObject>> {
             background, frame, btnHome, thumbFrame, thumb, blueCover, btnShare, btnReplay, btnMakeAnother })
        addChild(child);

    // Hidden objects are never hit, so the card hears touches only while it is shown.
    addEventListener(scene::Event::TOUCH, [this](scene::Event& event) {
        if (auto* touches = dynamic_cast<scene::TouchEvent*>(&event)) onTouch(*touches);
    });
    setVisible(false);
    setAlpha(0);
}

void VideoEndCard::openMessage(const platform::Bitmap& bitmapData)
{
    auto& scheduler = scene::globalScheduler();
    // A fade left over from an earlier opening would otherwise drive alpha alongside the new one.
    scheduler.removeTweens(this);
    // isOpen() is true from here on, even while the card is still transparent during the delay.
    setVisible(true);
    setAlpha(0);
    scheduler.tween(sharedFromThis(), FADE_DURATION, scene::Transition::EaseInOut)
        ->setDelay(FADE_DELAY)
        .fadeTo(1);

    // A rejected bitmap does not stop the opening: the card still appears, with the picture from
    // before.
    if (!thumbTexture->uploadBitmap(bitmapData))
        platform::logError("end card: the thumbnail is not 460 x 345; the card keeps the last one");
    thumb->setWidth(THUMB_WIDTH);
    thumb->setHeight(THUMB_HEIGHT);

    AppTracker::trackView(AppTracker::PAGE_ENDSCREEN_OVERLAY);
    send(Root::EVENT_OPEN_MODAL_CAROUSEL);
}

void VideoEndCard::close()
{
    // A fade still running goes on unseen; the next opening starts again from nothing.
    setVisible(false);
    setAlpha(0);
}

void VideoEndCard::send(const char* type)
{
    // The event lives on this stack frame, so a listener must not keep a reference to it after
    // returning.
    AppEvent event(type);
    dispatchEvent(event);
}

// Only the end of a touch counts, and the else-if chain lets one event trigger at most one action.
// Each branch closes the card before sending, so listeners already find isOpen() false and may
// open it again without being overruled.
void VideoEndCard::onTouch(scene::TouchEvent& event)
{
    auto& assets = Root::assets();
    // Home and make-another are one action here: both are tracked as home and send GO_HOME, so a
    // listener cannot tell them apart.
    if (event.getTouch(btnHome.get(), scene::TouchPhase::Ended)
        || event.getTouch(btnMakeAnother.get(), scene::TouchPhase::Ended)) {
        close();
        AppTracker::trackEvent(AppTracker::CATEGORY_END_SCREEN, AppTracker::ACTION_HOME);
        assets.playSound("Back_Arrow");
        send(GO_HOME);
    } else if (event.getTouch(btnReplay.get(), scene::TouchPhase::Ended)) {
        close();
        AppTracker::trackEvent(AppTracker::CATEGORY_END_SCREEN, AppTracker::ACTION_REPLAY);
        // The replay request goes out before the sound starts, whereas the other two branches play
        // their sound first.
        send(REPLAY_VIDEO);
        assets.playSound("Dance");
    } else if (event.getTouch(btnShare.get(), scene::TouchPhase::Ended)) {
        close();
        AppTracker::trackEvent(AppTracker::CATEGORY_END_SCREEN, AppTracker::ACTION_SHARE);
        assets.playSound("Add_Elf");
        send(SHARE_VIDEO);
    }
}

}
