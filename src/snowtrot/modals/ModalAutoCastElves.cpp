/*
 * Prompts the user to fill the empty elves and turns the answer into an event. `place` sets the
 * positions from the current screen metrics, once at construction and again at each opening.
 * `onTouch` tells the buttons apart by finished touches; for a new photo it first records the
 * target elf in the shared `selectedThumb`, then asks for the add-photo modal. The casting itself
 * is left to whoever handles `EVENT_AUTOCAST_MISSING_HEADS`.
 */
#include "ModalAutoCastElves.h"

#include "ModalManager.h"

#include <scene/AssetManager.h>
#include <scene/TouchEvent.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppEvent.h>
#include <snowtrot/app/AppTracker.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/utils/Widgets.h>

namespace snowtrot {

ModalAutoCastElves::ModalAutoCastElves()
{
    boxImage = centredImage("share-email-success", 0, 0);
    titleImage = centredImage("autocast-prompt-title", 0, 0);
    btnClose = centredImage("close-btn", 0, 0);
    btnAutoCast = centredImage("autocast-btn", 0, 0);
    btnAddElf = centredImage("small-add-elf-btn", 0, 0);
    boxImage->setName("autocast-box");
    titleImage->setName("autocast-title");
    btnClose->setName("autocast-close");
    btnAutoCast->setName("autocast-button");
    btnAddElf->setName("autocast-add-elf");
    titleImage->setTouchable(false);
    for (auto& element : { boxImage, titleImage, btnClose, btnAutoCast, btnAddElf })
        addChild(element);
    place();
}

void ModalAutoCastElves::place()
{
    const double bx = AppConstants::screenWidth() / 2, by = AppConstants::screenHeight() / 2;
    boxImage->setPosition(bx, by);
    titleImage->setPosition(bx, by - 50);
    // Sits on the box's right edge, 5 below its top, so it follows the size of the artwork.
    btnClose->setPosition(bx + boxImage->width() / 2, by - boxImage->height() / 2 + 5);
    btnAutoCast->setPosition(bx, by + 6);
    btnAddElf->setPosition(bx, by + 50);
}

void ModalAutoCastElves::animateIn()
{
    // The base call purges the modal's scheduler, so it has to come before the `popIn` tweens are
    // added.
    AppModal::animateIn();
    place();
    popIn(btnAddElf, 0.8, 0.4, &juggler());
    popIn(btnAutoCast, 0.8, 0.5, &juggler());
    AppTracker::trackView(AppTracker::PAGE_AUTOCAST_OVERLAY);
    Root::assets().playSound("Cast_Success");
}

void ModalAutoCastElves::onTouch(scene::TouchEvent& touches)
{
    if (touches.getTouch(btnClose.get(), scene::TouchPhase::Ended)) {
        Root::assets().playSound("Back_Arrow");
        AppTracker::trackEvent(AppTracker::CATEGORY_AUTOCAST_PROMPT, AppTracker::ACTION_CLOSE);
        AppEvent close(ModalManager::CLOSE_MODAL);
        dispatchEvent(close);
    } else if (touches.getTouch(btnAddElf.get(), scene::TouchPhase::Ended)) {
        Root::assets().playSound("Elf_Add");
        // Picks the first elf whose casting is -1. With a casting that begins 3, -1, 5, -1, the
        // loop stops at index 1 and the second elf is chosen. If no elf is empty, the -1 set here
        // remains, so an earlier choice does not linger.
        AppConstants::selectedThumb = -1;
        for (int elf = 0; elf < AppConstants::NUM_ELVES; ++elf) {
            if (AppConstants::casting[size_t(elf)] == -1) {
                AppConstants::selectedThumb = elf;
                break;
            }
        }
        AppEvent open(ModalManager::OPEN_MODAL, ModalManager::MODAL_ADD_PHOTO);
        dispatchEvent(open);
    } else if (touches.getTouch(btnAutoCast.get(), scene::TouchPhase::Ended)) {
        Root::assets().playSound("Elf_Add");
        AppTracker::trackEvent(AppTracker::CATEGORY_AUTOCAST_PROMPT, AppTracker::ACTION_AUTOCAST);
        // Sends no close event of its own, unlike the close button.
        AppEvent autoCast(Root::EVENT_AUTOCAST_MISSING_HEADS);
        dispatchEvent(autoCast);
    }
}

}
