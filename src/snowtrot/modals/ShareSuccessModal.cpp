/*
 * Builds the share-success modal from five pictures, lays them out around the box at each opening,
 * and hands control back to the player when either button is released. The constructor only
 * creates, names and stacks the parts; the title, the message and both buttons get their real
 * places in animateIn, so they sit at the origin until it has run. Both buttons end in leave,
 * which differs only in the sound.
 */
#include "ShareSuccessModal.h"

#include <scene/AssetManager.h>
#include <scene/TouchEvent.h>
#include <snowtrot/api/MakeManager.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppEvent.h>
#include <snowtrot/app/AppTracker.h>
#include <snowtrot/app/RatePromptHelper.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/utils/Widgets.h>
#include <snowtrot/vo/VOHelper.h>

namespace snowtrot {

ShareSuccessModal::ShareSuccessModal(
    const std::string& namePrefix, const std::string& messageTexture, double offset)
    : messageOffset(offset)
{
    box = centredImage(
        "share-email-success", AppConstants::screenWidth() / 2, AppConstants::screenHeight() / 2);
    title = centredImage("label-success", 0, 0);
    message = centredImage(messageTexture, 0, 0);
    closeBtn = centredImage("close-btn", 0, 0);
    okBtn = centredImage("close-dark-btn", 0, 0);
    // Centred horizontally, its top edge at the given y.
    okBtn->setPivot(okBtn->width() / 2, 0);
    box->setName(namePrefix + "-box");
    title->setName(namePrefix + "-title");
    message->setName(namePrefix + "-message");
    closeBtn->setName(namePrefix + "-close");
    okBtn->setName(namePrefix + "-ok");
    title->setTouchable(false);
    message->setTouchable(false);
    for (auto& part : { box, title, message, closeBtn, okBtn })
        addChild(part);
}

void ShareSuccessModal::animateIn()
{
    AppModal::animateIn();
    // Everything hangs off the box's position once AppModal::animateIn has run. With the box at
    // (160, 240), the title goes to y 170 and the top edge of okBtn, whose pivot is at its top, to
    // y 280.
    const double bx = box->x(), by = box->y();
    title->setPosition(bx, by - 70);
    message->setPosition(bx, by - messageOffset);
    closeBtn->setPosition(bx + box->width() / 2, by - box->height() / 2 + 5);
    okBtn->setPosition(bx, by + 40);
    popIn(okBtn, 0.8, 0.4, &juggler());
    AppTracker::trackView(viewName());
    // Each saved make is rendered once, after its first successful share.
    if (VOHelper::make && !VOHelper::make->renderRequested()) MakeManager::triggerRenderingFarm();
    Root::assets().playSound("Cast_Success");
}

void ShareSuccessModal::animateOut(double duration)
{
    // A pop-in still under way would wait on the detached scheduler; the next opening starts it again.
    juggler().removeTweens(okBtn.get());
    AppModal::animateOut(duration);
}

void ShareSuccessModal::onTouch(scene::TouchEvent& touches)
{
    // Acts when the finger lifts, not when it presses. The else keeps one touch event from leaving
    // twice if both buttons have an ended touch.
    if (touches.getTouch(closeBtn.get(), scene::TouchPhase::Ended))
        leave("Back_Arrow");
    else if (touches.getTouch(okBtn.get(), scene::TouchPhase::Ended))
        leave("Add_Elf");
}

void ShareSuccessModal::leave(const char* sound)
{
    Root::assets().playSound(sound);
    AppEvent back(Root::EVENT_OPEN_VIDEO_PLAYER_POST_SHARE);
    dispatchEvent(back);
    RatePromptHelper::rateNow();
}

}
