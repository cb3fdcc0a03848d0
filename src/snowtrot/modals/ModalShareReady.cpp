/*
 * Offers the ways to share a finished make and turns each press into an event for whoever listens
 * above, never opening another modal itself. Opening takes hold of the current make, lays the
 * parts out around the box and connects the buttons; closing undoes those connections and stops
 * the pop-ins. The Facebook path may pass through a login before it posts, and the result of the
 * post picks the modal asked for next. The e-mail path only tracks the press and asks for the
 * form.
 */
#include "ModalShareReady.h"

#include "ModalManager.h"

#include <platform/Services.h>
#include <platform/SocialNetwork.h>
#include <scene/AssetManager.h>
#include <scene/TouchEvent.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppEvent.h>
#include <snowtrot/app/AppTracker.h>
#include <snowtrot/app/FacebookHelper.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/utils/Widgets.h>
#include <snowtrot/vo/VOHelper.h>

namespace snowtrot {

namespace {

    // Gives null both when there is no social service and when it reports itself unsupported, so
    // callers need one check.
    platform::SocialNetwork* supportedSocial()
    {
        auto* social = platform::services().social;
        return social && social->isSupported() ? social : nullptr;
    }

}

ModalShareReady::ModalShareReady()
{
    box = centredImage("box-share-now", AppConstants::screenWidth() / 2, AppConstants::screenHeight() / 2);
    title = centredImage("label-share-now", 0, 0);
    closeBtn = centredImage("close-btn", 0, 0);
    // Decided once, at construction: without support btnFacebook stays null, which is why later
    // uses test it first.
    if (supportedSocial()) {
        btnFacebook = centredButton("btn-facebook-it", 0, 0);
        btnFacebook->setName("share-ready-facebook");
    }
    btnEmail = centredButton("btn-email-it", 0, 0);
    box->setName("share-ready-box");
    title->setName("share-ready-title");
    closeBtn->setName("share-ready-close");
    btnEmail->setName("share-ready-email");
    title->setTouchable(false);
    addChild(box);
    addChild(title);
    addChild(closeBtn);
    if (btnFacebook) addChild(btnFacebook);
    addChild(btnEmail);
}

void ModalShareReady::animateIn()
{
    AppModal::animateIn();
    openedFor = VOHelper::make;
    // Everything hangs off the box centre. With a box 300 high centred at y 400, the title lands
    // at 300 and the close button at 255.
    const double bx = box->x(), by = box->y();
    title->setPosition(bx, by - box->height() / 3);
    closeBtn->setPosition(bx + box->width() / 2, by - box->height() / 2 + 5);
    btnEmail->setPosition(bx, by + 10);
    popIn(btnEmail, 0.8, 0.4, &juggler());
    if (btnFacebook) {
        // Alone, the e-mail button is centred; as a pair they sit 50 either side, so a centre of
        // 160 gives 110 and 210.
        btnEmail->setX(bx - 50);
        btnFacebook->setPosition(bx + 50, by + 10);
        popIn(btnFacebook, 0.8, 0.5, &juggler());
        facebookTriggered
            = btnFacebook->connectScoped(scene::Event::TRIGGERED, [this](scene::Event&) { onFacebook(); });
    }
    emailTriggered = btnEmail->connectScoped(scene::Event::TRIGGERED, [this](scene::Event&) { onEmail(); });
    AppTracker::trackView(AppTracker::PAGE_SHARE_OVERLAY);
    Root::assets().playSound("Cast_Success");
}

void ModalShareReady::animateOut(double duration)
{
    facebookTriggered.disconnect();
    emailTriggered.disconnect();
    // A pop-in still under way would wait on the detached scheduler; the next opening starts it again.
    juggler().removeTweens(btnEmail.get());
    if (btnFacebook) juggler().removeTweens(btnFacebook.get());
    AppModal::animateOut(duration);
}

void ModalShareReady::onTouch(scene::TouchEvent& touches)
{
    if (!touches.getTouch(closeBtn.get(), scene::TouchPhase::Ended)) return;
    Root::assets().playSound("Back_Arrow");
    AppEvent back(Root::EVENT_OPEN_VIDEO_PLAYER_POST_SHARE);
    dispatchEvent(back);
}

void ModalShareReady::onFacebook()
{
    Root::assets().playSound("Add_Photo_Button");
    auto* social = supportedSocial();
    // Support is asked for again at each press; without it the press ends after the sound.
    if (!social) return;
    if (social->isLoggedIn()) {
        post();
        return;
    }
    // A failed login that need not be notified leaves this modal as it is.
    FacebookHelper::loginFacebook([this](bool success, bool shouldNotifyUser) {
        FacebookHelper::clearCallBacks();
        if (success)
            post();
        else if (shouldNotifyUser)
            open(ModalManager::MODAL_NETWORK_ERROR);
    });
}

void ModalShareReady::post()
{
    AppTracker::trackEvent(AppTracker::CATEGORY_SHARE_OVERLAY, AppTracker::ACTION_FACEBOOK);
    const auto make = openedFor;
    // Any result other than success or cancel counts as a network error. Without a make, both
    // addresses are passed as empty strings.
    FacebookHelper::showFacebookFeedDialog(
        [this](int result) {
            if (result == FacebookHelper::POST_SUCCESS)
                open(ModalManager::MODAL_FB_POST_SUCCESS);
            else if (result == FacebookHelper::POST_CANCEL)
                open(ModalManager::MODAL_SHARE_READY);
            else
                open(ModalManager::MODAL_NETWORK_ERROR);
        },
        make ? make->viewUrl() : std::string(), make ? make->thumbnailUrl() : std::string());
}

void ModalShareReady::onEmail()
{
    Root::assets().playSound("Add_Photo_Button");
    AppTracker::trackEvent(AppTracker::CATEGORY_SHARE_OVERLAY, AppTracker::ACTION_EMAIL);
    open(ModalManager::MODAL_EMAIL_FORM);
}

void ModalShareReady::open(int modalId)
{
    AppEvent event(ModalManager::OPEN_MODAL, modalId);
    dispatchEvent(event);
}

}
