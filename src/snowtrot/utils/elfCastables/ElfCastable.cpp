#include "ElfCastable.h"

#include <scene/AssetManager.h>
#include <scene/Renderer.h>
#include <scene/Texture.h>
#include <snowtrot/app/AppConstants.h>

namespace snowtrot {

ElfCastable::ElfCastable(const scene::AssetManager& assets, const Art& art)
    : headAt(art.headAt)
{
    defaultTexture = assets.getTexture("happy-face");

    back = std::make_shared<scene::Image>(assets.getTexture(art.body));
    back->setName("back");
    back->setTouchable(false);

    userHeadHolder = std::make_shared<scene::Sprite>();
    userHeadHolder->setName("userHeadHolder");
    userHead = std::make_shared<scene::Image>(defaultTexture);
    userHead->setName("userHead");
    userHead->setPosition(art.headAt.x, art.headAt.y);
    userHead->setRotation(art.headRotation);
    showHeadTexture(defaultTexture);
    userHeadHolder->addChild(userHead);

    // Everything of the head above the clip's top is cut away; the hat covers that edge. The box
    // is the rotated head's, so the clip reaches as far right and down as the head does.
    const auto headBox = userHead->getBounds(userHeadHolder.get());
    userHeadHolder->setClipRect(platform::Rectangle {
        0, art.clipTop, art.headAt.x + headBox.width, art.headAt.y + headBox.height - 34 });

    front = std::make_shared<scene::Image>(assets.getTexture(art.hat));
    front->setName("front");
    front->setPosition(art.hatAt.x, art.hatAt.y);

    eraseBtn = std::make_shared<scene::Button>(assets.getTexture("close-btn"));
    eraseBtn->setName("eraseBtn");
    eraseBtn->setPivot(eraseBtn->width() / 2, eraseBtn->height() / 2);
    eraseBtn->setScale(0);

    addChild(back);
    addChild(userHeadHolder);
    addChild(front);

    // The casting screen stands each elf on this point at the bottom edge of the screen.
    setPivot(back->width() / 2, back->height() - AppConstants::remainderHeight / 2.0);
}

void ElfCastable::showHeadTexture(std::shared_ptr<scene::Texture> texture)
{
    // Sized while upright, so the size is the head's own and not that of its rotated box.
    const double rotation = userHead->rotation();
    userHead->setRotation(0);
    userHead->setTexture(std::move(texture));
    userHead->readjustSize();
    userHead->setWidth(HEAD_WIDTH);
    userHead->setHeight(HEAD_HEIGHT);
    userHead->setRotation(rotation);
}

void ElfCastable::setMode(int requested)
{
    auto& scheduler = scene::globalScheduler();
    mode = requested;
    eraseBtn->setPosition(headAt.x + 10, headAt.y + 30);
    // A newer mode wins over a grow or shrink still under way.
    scheduler.removeTweens(eraseBtn.get());
    if (casted && mode == MODE_ERASOR) {
        scheduler.tween(eraseBtn, 0.4, scene::Transition::EaseOutElastic)->scaleTo(1);
    } else {
        mode = MODE_SELECTOR;
        scheduler.tween(eraseBtn, 0.2, scene::Transition::EaseIn)->scaleTo(0);
    }
    addChild(eraseBtn);
}

void ElfCastable::updateHeadTexture(std::shared_ptr<scene::Texture> texture)
{
    casted = true;
    showHeadTexture(std::move(texture));
    auto& scheduler = scene::globalScheduler();
    scheduler.removeTweens(userHeadHolder.get());
    userHeadHolder->setAlpha(0);
    scheduler.tween(userHeadHolder, 0.3, scene::Transition::EaseOut)->fadeTo(1);
}

void ElfCastable::unCast()
{
    showHeadTexture(defaultTexture);
    casted = false;
    scene::globalScheduler().removeTweens(userHeadHolder.get());
    userHeadHolder->setAlpha(0);
}

scene::DisplayObject* ElfCastable::hitTest(platform::Point local, bool forTouch)
{
    if (auto* hit = Sprite::hitTest(local, forTouch)) return hit;
    if (!canBeHit(forTouch) || !userHeadHolder->visible() || (forTouch && !userHeadHolder->touchable()))
        return nullptr;
    const auto inHolder = userHeadHolder->transformationMatrix().inverted().transformPoint(local);
    if (!userHeadHolder->clipRect()->contains(inHolder)) return nullptr;
    const auto inHead = userHead->transformationMatrix().inverted().transformPoint(inHolder);
    return userHead->getBounds(userHead.get()).contains(inHead) ? userHead.get() : nullptr;
}

}
