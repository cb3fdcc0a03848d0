#include "Button.h"

#include "TouchEvent.h"

#include <cassert>
#include <platform/Log.h>

namespace scene {

Button::Button(std::shared_ptr<Texture> upState, std::shared_ptr<Texture> downState)
    : m_upState(std::move(upState))
    , m_downState(std::move(downState))
    , contents(std::make_shared<Sprite>())
    , m_background(std::make_shared<Image>(m_upState))
    // A button with its own down picture does not also shrink when pressed.
    , m_scaleWhenDown(m_downState ? 1.0 : 0.9)
{
    assert(m_upState && "a Button needs an up texture");
    contents->addChild(m_background);
    addChild(contents);
    addEventListener(Event::TOUCH, [this](Event& event) { onTouch(event); });
}

void Button::setUpState(std::shared_ptr<Texture> texture)
{
    if (texture == m_upState) return;
    m_upState = std::move(texture);
    if (!m_isDown || !m_downState) showPicture(m_upState);
}

void Button::setDownState(std::shared_ptr<Texture> texture)
{
    if (texture == m_downState) return;
    m_downState = std::move(texture);
    if (m_isDown) showPicture(m_downState ? m_downState : m_upState);
}

void Button::setEnabled(bool enabled)
{
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    contents->setAlpha(enabled ? 1.0 : m_alphaWhenDisabled);
    touchId = -1;
    resetContents();
}

void Button::onTouch(Event& event)
{
    auto* touchEvent = dynamic_cast<TouchEvent*>(&event);
    if (!touchEvent || !m_enabled) return;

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
    const Rectangle area { 0, 0, m_background->width(), m_background->height() };
    const bool inside = area.contains(touch->getLocation(this));
    if (touch->phase() == TouchPhase::Moved) {
        // Sliding off lets go of the look; sliding back on presses it again.
        if (inside && !m_isDown)
            showDown();
        else if (!inside && m_isDown)
            resetContents();
    } else if (touch->phase() == TouchPhase::Ended) {
        touchId = -1;
        resetContents();
        if (inside) dispatchEventWith(Event::TRIGGERED, true);
    }
}

void Button::showDown()
{
    m_isDown = true;
    if (m_downState) showPicture(m_downState);
    // Shrinks around the centre so the button stays where it was.
    contents->setScale(m_scaleWhenDown);
    contents->setPosition((1 - m_scaleWhenDown) / 2 * m_background->width(),
        (1 - m_scaleWhenDown) / 2 * m_background->height());
}

void Button::resetContents()
{
    m_isDown = false;
    showPicture(m_upState);
    contents->setScale(1);
    contents->setPosition(0, 0);
}

void Button::showPicture(const std::shared_ptr<Texture>& texture)
{
    if (m_background->texture() == texture) return;
    m_background->setTexture(texture);
    m_background->readjustSize();
}

}
