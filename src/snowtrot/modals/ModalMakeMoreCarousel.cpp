/*
 * Lays a title, a gliding strip and two buttons over a box, and ties the strip's running to the
 * modal's entrance and exit. animateIn cancels a waiting stop, places the parts again and starts
 * the strip; animateOut lets it glide until the exit has played. A touch released on a button
 * either dispatches the close event or opens the web site.
 */
#include "ModalMakeMoreCarousel.h"

#include "ModalManager.h"

#include <platform/Runtime.h>
#include <platform/Services.h>
#include <scene/AssetManager.h>
#include <scene/TouchEvent.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppEvent.h>
#include <snowtrot/app/AppTracker.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/utils/Widgets.h>
#include <snowtrot/utils/carousel/Carousel.h>

namespace snowtrot {

ModalMakeMoreCarousel::ModalMakeMoreCarousel()
{
    boxImage = centredImage("carousel-box", 0, 0);
    titleImage = centredImage("carousel-title", 0, 0);
    btnClose = centredImage("close-btn", 0, 0);
    btnSeeAll = centredImage("see-all-btn", 0, 0);
    strip = std::make_shared<Carousel>();
    boxImage->setName("carousel-modal-box");
    titleImage->setName("carousel-modal-title");
    btnClose->setName("carousel-close");
    btnSeeAll->setName("carousel-see-all");
    titleImage->setTouchable(false);
    addChild(boxImage);
    addChild(titleImage);
    addChild(strip);
    addChild(btnClose);
    addChild(btnSeeAll);
    place();
    // Transparent until ModalManager fades it to 1 while sliding it in.
    setAlpha(0);
}

void ModalMakeMoreCarousel::place()
{
    // All five parts are placed from bx, so the 2 shifts the whole group: a 480-wide screen gives
    // 242.
    const double bx = AppConstants::screenWidth() / 2 + 2, by = AppConstants::screenHeight() / 2;
    boxImage->setPosition(bx, by);
    titleImage->setPosition(bx, by - 94);
    btnClose->setPosition(bx + boxImage->width() / 2 - 22, by - boxImage->height() / 2 + 30);
    btnSeeAll->setPosition(bx, by + 110);
    strip->setPosition(bx, by - 12);
}

void ModalMakeMoreCarousel::animateIn()
{
    AppModal::animateIn(); // cancels a stop still waiting from the last exit
    // A handle left set here would make the next animateOut believe a stop is already waiting, and
    // the strip would go on after that exit.
    pendingStop.reset();
    place();
    strip->start();
}

void ModalMakeMoreCarousel::animateOut(double duration)
{
    // Scheduled before the exit's tween so that it runs in the same frame as the detach.
    if (!pendingStop && strip->started())
        pendingStop = juggler().delayCall(
            [this] {
                // Cleared so that a later exit can schedule its own stop.
                pendingStop.reset();
                strip->stop();
            },
            duration);
    AppModal::animateOut(duration);
}

void ModalMakeMoreCarousel::onTouch(scene::TouchEvent& event)
{
    if (event.getTouch(btnClose.get(), scene::TouchPhase::Ended)) {
        Root::assets().playSound("Back_Arrow");
        AppEvent close(ModalManager::CLOSE_MODAL);
        dispatchEvent(close);
    } else if (event.getTouch(btnSeeAll.get(), scene::TouchPhase::Ended)) {
        AppTracker::trackEvent(
            AppTracker::CATEGORY_END_SCREEN, AppTracker::ACTION_CONTINUE_TO_QUIBBO, "see-all");
        // An empty address opens nothing, though the touch has been tracked by then.
        const std::string address = webSiteAddressWithTag(SEE_ALL_LINK);
        if (!address.empty()) platform::services().runtime->openUrl(address);
    }
}

}
