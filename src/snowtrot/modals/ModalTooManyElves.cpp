/*
 * Warns that there is no room for another head and offers two ways on: closing the modal, or going
 * to the library to delete one. place() sets all positions, in the constructor and again on each
 * opening. Both buttons act on release by dispatching an event, and the change of modal is left to
 * its handler.
 */
#include "ModalTooManyElves.h"

#include "ModalManager.h"

#include <scene/AssetManager.h>
#include <scene/TouchEvent.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/AppEvent.h>
#include <snowtrot/app/Root.h>
#include <snowtrot/utils/Widgets.h>

namespace snowtrot {

ModalTooManyElves::ModalTooManyElves()
{
    boxImage = centredImage("box-delete-head", 0, 0);
    titleImage = centredImage("too-many-elves-text", 0, 0);
    btnClose = centredImage("close-btn", 0, 0);
    btnOk = centredImage("ok-green-btn", 0, 0);
    boxImage->setName("too-many-box");
    titleImage->setName("too-many-title");
    btnClose->setName("too-many-close");
    btnOk->setName("too-many-ok");
    titleImage->setTouchable(false);
    for (auto& element : { boxImage, titleImage, btnClose, btnOk })
        addChild(element);
    place();
}

void ModalTooManyElves::place()
{
    const double bx = AppConstants::screenWidth() / 2, by = AppConstants::screenHeight() / 2;
    boxImage->setPosition(bx, by);
    titleImage->setPosition(bx, by - 30);
    btnClose->setPosition(bx + boxImage->width() / 2, by - boxImage->height() / 2 + 5);
    btnOk->setPosition(bx, by + 30);
}

void ModalTooManyElves::animateIn()
{
    AppModal::animateIn();
    // Takes the screen size afresh, since the modal is kept between openings.
    place();
    Root::assets().playSound("Error");
}

void ModalTooManyElves::onTouch(scene::TouchEvent& touches)
{
    if (touches.getTouch(btnClose.get(), scene::TouchPhase::Ended)) {
        Root::assets().playSound("Back_Arrow");
        AppEvent close(ModalManager::CLOSE_MODAL);
        dispatchEvent(close);
    } else if (touches.getTouch(btnOk.get(), scene::TouchPhase::Ended)) {
        Root::assets().playSound("Add_Elf");
        // Opening by this id makes ModalManager raise mustDeleteHeadBeforeNewOne, and the library
        // then starts in its delete mode.
        AppEvent open(ModalManager::OPEN_MODAL, ModalManager::MODAL_USER_LIBRARY_ERASOR);
        dispatchEvent(open);
    }
}

}
