/*
 * Shows three still pictures around the screen's centre and lets touches pass through them.
 */
#include "ModalUploading.h"

#include <snowtrot/app/AppConstants.h>
#include <snowtrot/utils/Widgets.h>

namespace snowtrot {

ModalUploading::ModalUploading()
{
    box = centredImage("user-library-box", AppConstants::screenWidth() / 2, AppConstants::screenHeight() / 2);
    // A box 240 high puts the title 100 above the centre and the caption 100 below.
    title = centredImage("title-uploading", box->x(), box->y() - box->height() / 2.4);
    caption = centredImage("caption-uploading", box->x(), box->y() + box->height() / 2.4);
    box->setName("uploading-box");
    title->setName("uploading-title");
    caption->setName("uploading-caption");
    for (auto& part : { box, title, caption }) {
        part->setTouchable(false);
        addChild(part);
    }
    // Off to the left and transparent until ModalManager slides and fades it in.
    setX(-AppConstants::screenWidth());
    setAlpha(0);
}

}
