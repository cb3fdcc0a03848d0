#include "Button.h"

#include "TouchEvent.h"

#include <cassert>
#include <platform/Log.h>

namespace scene {

Button::Button(std::shared_ptr<Texture> upState, std::shared_ptr<Texture> downState)
    : upTexture(std::move(upState))
    , downTexture(std::move(downState))
    , contents(std::make_shared<Sprite>())
    , background(std::make_shared<Image>(upTexture))
    // A button with its own down picture does not also shrink when pressed.
    , downScale(downTexture ? 1.0 : 0.9)
{
    assert(upTexture && "a Button needs an up texture");
    contents->addChild(background);
    addChild(contents);
    addEventListener(Event::TOUCH, [this](Event& event) { onTouch(event); });
}

void Button::setUpState(std::shared_ptr<Texture> texture)
{
    if (texture == upTexture) return;
    upTexture = std::move(texture);
    if (!pressed || !downTexture) showPicture(upTexture);
}

void Button::setDownState(std::shared_ptr<Texture> texture)
{
    if (texture == downTexture) return;
    downTexture = std::move(texture);
    if (pressed) showPicture(downTexture ? downTexture : upTexture);
}

void Button::setEnabled(bool enabled)
{
    if (enabled == isEnabled) return;
    isEnabled = enabled;
    contents->setAlpha(enabled ? 1.0 : disabledAlpha);
    touchId = -1;
    resetContents();
}

void Button::onTouch(Event& event)
{
    auto* touchEvent = dynamic_cast<TouchEvent*>(&event);
    if (!touchEvent || !isEnabled) return;

    const Touch* touch = touchId >= 0 ? touchEvent->getTouch(this, std::nullopt, touchId) : nullptr;
    if (!touch) {
        // Every event carries all current touches, so a pressing touch that is missing is gone.
        if (touchId >= 0) {
            touchId = -1;
            resetContents();
        }
        const Touch* began = touchEvent->getTouch(this, TouchPhase::Began);
        if (began) {
            touchId = began->id();
            showDown();
        }
        return;
    }
    // Inside means over the picture at its resting size, not the shrunken pressed look.
    const Rectangle area { 0, 0, background->width(), background->height() };
    const bool inside = area.contains(touch->getLocation(this));
    if (touch->phase() == TouchPhase::Moved) {
        // Sliding off lets go of the look; sliding back on presses it again.
        if (inside && !pressed)
            showDown();
        else if (!inside && pressed)
            resetContents();
    } else if (touch->phase() == TouchPhase::Ended) {
        touchId = -1;
        resetContents();
        if (inside) dispatchEventWith(Event::TRIGGERED, true);
    }
}

void Button::showDown()
{
    pressed = true;
    if (downTexture) showPicture(downTexture);
    // Shrinks around the centre so the button stays where it was.
    contents->setScale(downScale);
    contents->setPosition(
        (1 - downScale) / 2 * background->width(), (1 - downScale) / 2 * background->height());
}

void Button::resetContents()
{
    pressed = false;
    showPicture(upTexture);
    contents->setScale(1);
    contents->setPosition(0, 0);
}

void Button::showPicture(const std::shared_ptr<Texture>& texture)
{
    if (background->texture() == texture) return;
    background->setTexture(texture);
    background->readjustSize();
}

}
