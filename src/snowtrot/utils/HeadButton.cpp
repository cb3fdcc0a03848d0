/*
 * Builds a button from three layers and swaps the picture in the middle one, keeping the casted
 * flag in step with what is shown.
 */
#include "HeadButton.h"

#include <scene/AssetManager.h>
#include <scene/Texture.h>
#include <snowtrot/app/Root.h>

namespace snowtrot {

HeadButton::HeadButton()
{
    auto& assets = Root::assets();
    back = std::make_shared<scene::Image>(assets.getTexture("head-btn-back"));
    holder = std::make_shared<scene::Sprite>();
    // The head's box spans y 12 to 87 and the window 34 to 87, so the top 22 units are hidden.
    holder->setClipRect(CLIP_RECT);
    head = std::make_shared<scene::Image>(assets.getTexture("happy-face"));
    head->setPosition(HEAD_X, HEAD_Y);
    front = std::make_shared<scene::Image>(assets.getTexture("head-btn-front"));
    holder->addChild(head);
    addChild(back);
    addChild(holder);
    addChild(front);
    rollBack();
}

// Every texture ends up 50 x 75, whatever its own size.
void HeadButton::showInBox(std::shared_ptr<scene::Texture> texture)
{
    head->setTexture(std::move(texture));
    head->readjustSize();
    head->setScale(1);
    head->setWidth(HEAD_WIDTH);
    head->setHeight(HEAD_HEIGHT);
}

void HeadButton::updateHeadTexture(std::shared_ptr<scene::Texture> texture)
{
    // A null texture means no saved head, so the placeholder returns.
    if (!texture) {
        rollBack();
        return;
    }
    showInBox(std::move(texture));
    casted = true;
}

void HeadButton::rollBack()
{
    showInBox(Root::assets().getTexture("happy-face"));
    casted = false;
}

}
