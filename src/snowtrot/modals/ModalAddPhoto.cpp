/*
 * Offers the supported photo sources as a row of buttons in a box whose artwork depends on how
 * many there are. `layout` rebuilds the row on each opening, because the saved-heads button comes
 * and goes with the user's heads. The buttons are shared objects, so their handlers live in
 * `handlers` only from `animateIn` to `animateOut`. A tap ends in an event that asks for another
 * modal or a photo source; this class opens nothing itself.
 */
#include "ModalAddPhoto.h"

#include "ModalManager.h"

#include <scene/AssetManager.h>
#include <scene/TouchEvent.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppEvent.h>
#include <snowtrot/app/AppTracker.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/utils/Widgets.h>

namespace snowtrot {

namespace {

    // Zero falls to the default just as four does, which is why `layout` stretches the box for
    // those two counts alike.
    const char* boxFor(int buttons)
    {
        switch (buttons) {
        case 1:
            return "add-photo-box-mini";
        case 2:
            return "add-photo-box-small";
        case 3:
            return "add-photo-box-medium";
        default:
            return "add-photo-box";
        }
    }

}

ModalAddPhoto::ModalAddPhoto()
{
    boxImage = std::make_shared<scene::Image>(Root::assets().getTexture("add-photo-box"));
    title = centredImage("add-photo-label", 0, 0);
    closeButton = centredImage("close-btn", 0, 0);
    notSupported = centredImage("label-device-not-supported", 0, 0);
    boxImage->setTouchable(false);
    title->setTouchable(false);
    notSupported->setTouchable(false);
    addChild(boxImage);
    addChild(title);
    addChild(closeButton);
    // Gives the box and buttons a valid arrangement from the start, but without handlers, as the
    // modal is not being shown yet.
    layout(false);
}

bool ModalAddPhoto::isNotSupportedLabelShown() const { return notSupported->parent() == this; }

void ModalAddPhoto::layout(bool attachHandlers)
{
    // Connections from an earlier layout go first; otherwise one tap could run a handler twice.
    handlers.clear();
    for (auto& button : shownButtons) {
        // A shared button may have moved to another container since, and must then be left where
        // it is.
        if (button->parent() == this) button->removeFromParent();
    }

    // The saved heads come last, and lead to the library rather than to a source.
    std::vector<PhotoSource> shown = supportedPhotoSources();
    // The null event is the mark by which the loop below picks `onSavedHeads` instead of
    // `onSource`.
    if (MastersHandler::numUserHeads() > 0)
        shown.push_back({ CommonObjects::getBtnUserHeads(), nullptr, AppTracker::ACTION_SAVED_ELVES });
    shownButtons.clear();
    for (auto& source : shown)
        shownButtons.push_back(source.button);
    const int count = int(shown.size());

    const double width = AppConstants::screenWidth();
    const double height = AppConstants::screenHeight();
    boxName = boxFor(count);
    boxImage->setTexture(Root::assets().getTexture(boxName));
    // The image takes the size of its new texture, and the scale of 1 undoes a stretch left by an
    // earlier opening. The width is set only after both, or it would be lost.
    boxImage->readjustSize();
    boxImage->setScale(1);
    if (count == 4 || count == 0) boxImage->setWidth(width - 60);
    const double boxWidth = boxImage->width(), boxHeight = boxImage->height();
    // The pivot is in the texture's own units, so half the texture centres the box even when its
    // width is stretched.
    boxImage->setPivot(boxImage->texture()->width() / 2, boxImage->texture()->height() / 2);
    boxImage->setPosition(width / 2, height / 2);
    const double centreX = width / 2, centreY = height / 2;

    title->setPosition(centreX, centreY - boxHeight / 3);
    closeButton->setPosition(centreX + boxWidth / 2, centreY - boxHeight / 2 + 5);
    if (count == 0) {
        notSupported->setPosition(centreX, centreY);
        addChild(notSupported);
    } else {
        notSupported->removeFromParent();
    }

    // The box keeps 20 at either side and the rest is split into equal columns. On a screen 480
    // wide with four buttons, the box is 420 and a column is int(380 / 4) = 95, so the first
    // centre is at 20 + 47.5 + 30 = 97.5 and the last at 382.5, even about the middle at 240.
    const int column = count > 0 ? int((boxWidth - 40) / count) : 0;
    for (int i = 0; i < count; ++i) {
        auto& button = shownButtons[i];
        button->setPosition(20 + column / 2.0 + column * i + (width - boxWidth) / 2, centreY + boxHeight / 9);
        addChild(button);
        if (!attachHandlers) continue;
        auto& source = shown[i];
        scene::Listener handler;
        if (source.event) {
            auto event = source.event;
            auto action = source.action;
            handler = [this, event, action](scene::Event&) { onSource(event, action); };
        } else {
            handler = [this](scene::Event&) { onSavedHeads(); };
        }
        handlers.push_back(button->connectScoped(scene::Event::TRIGGERED, std::move(handler)));
    }
    // The close button stays on top of the buttons.
    addChild(closeButton);
}

void ModalAddPhoto::animateIn()
{
    AppModal::animateIn();
    // Must follow the base call, which purges the scheduler: tweens added by `popIn` before it
    // would be cancelled.
    layout(true);
    for (size_t i = 0; i < shownButtons.size(); ++i) {
        popIn(shownButtons[i], 0.8, 0.4 + 0.02 * double(i), &juggler());
    }
    AppTracker::trackView(AppTracker::PAGE_ADD_PHOTO_OVERLAY);
    Root::assets().playSound("Add_Photo_Appear");
}

void ModalAddPhoto::animateOut(double duration)
{
    // The shared buttons answer to this modal only while it is shown.
    handlers.clear();
    AppModal::animateOut(duration);
}

void ModalAddPhoto::onSource(const char* event, const char* action)
{
    // A negative index means no head slot is free, so the prompt opens in place of the source and
    // no source action is tracked.
    if (MastersHandler::getEmptyUserMasterIndex() < 0) {
        AppEvent open(ModalManager::OPEN_MODAL, ModalManager::MODAL_TOO_MANY_ELVES);
        dispatchEvent(open);
    } else {
        AppTracker::trackEvent(AppTracker::CATEGORY_ADD_PHOTO, action);
        AppEvent open(event);
        dispatchEvent(open);
    }
    Root::assets().playSound("Add_Photo_Button");
}

// Needs no free slot, since it leads to heads already saved; hence no check as in `onSource`.
void ModalAddPhoto::onSavedHeads()
{
    AppTracker::trackEvent(AppTracker::CATEGORY_ADD_PHOTO, AppTracker::ACTION_SAVED_ELVES);
    AppEvent open(ModalManager::OPEN_MODAL, ModalManager::MODAL_USER_LIBRARY);
    dispatchEvent(open);
    Root::assets().playSound("Add_Photo_Button");
}

void ModalAddPhoto::onTouch(scene::TouchEvent& touches)
{
    // The close button is a plain image, so its tap is found here by hit test and not through a
    // button's `TRIGGERED` event.
    auto* touch = touches.getTouch(closeButton.get(), scene::TouchPhase::Ended);
    if (!touch) return;
    Root::assets().playSound("Back_Arrow");
    AppEvent close(ModalManager::CLOSE_MODAL);
    dispatchEvent(close);
}

}
