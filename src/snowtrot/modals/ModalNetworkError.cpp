/*
 * Shows an alert box with a message and two buttons that do the same thing. The constructor
 * centres the box and leaves the other parts at 0, 0; animateIn places them around the box, tracks
 * the view and plays the error sound. A touch released on either button dispatches the event for
 * the home screen, not a close event.
 */
#include "ModalNetworkError.h"

#include <scene/AssetManager.h>
#include <scene/TouchEvent.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppEvent.h>
#include <snowtrot/app/AppTracker.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/utils/Widgets.h>

namespace snowtrot {

ModalNetworkError::ModalNetworkError()
{
    box = centredImage(
        "box-network-error", AppConstants::screenWidth() / 2, AppConstants::screenHeight() / 2);
    title = centredImage("network-error-message", 0, 0);
    closeBtn = centredImage("close-btn", 0, 0);
    closeDarkBtn = centredImage("close-dark-btn", 0, 0);
    box->setName("network-error-box");
    title->setName("network-error-message");
    closeBtn->setName("network-error-close");
    closeDarkBtn->setName("network-error-ok");
    title->setTouchable(false);
    // The box goes in first so that the message and both buttons are drawn over it.
    for (auto& part : { box, title, closeBtn, closeDarkBtn })
        addChild(part);
}

void ModalNetworkError::animateIn()
{
    AppModal::animateIn();
    const double cx = box->x(), cy = box->y();
    title->setPosition(cx, cy - 30);
    closeBtn->setPosition(cx + box->width() / 2, cy - box->height() / 2 + 5);
    closeDarkBtn->setPosition(cx, cy + 20);
    AppTracker::trackView(AppTracker::PAGE_ALERT_OVERLAY);
    Root::assets().playSound("Error");
}

void ModalNetworkError::animateOut(double duration) { AppModal::animateOut(duration); }

void ModalNetworkError::onTouch(scene::TouchEvent& touches)
{
    // Touches elsewhere on the modal, the box included, do nothing.
    if (!touches.getTouch(closeBtn.get(), scene::TouchPhase::Ended)
        && !touches.getTouch(closeDarkBtn.get(), scene::TouchPhase::Ended))
        return;
    Root::assets().playSound("Back_Arrow");
    // The screen switch this leads to closes the modal.
    AppEvent home(Root::EVENT_OPEN_HOME_SCREEN);
    dispatchEvent(home);
}

}
