/*
 * Carries a copy of the touches as a bubbling event and filters them by target, phase and id.
 */
#include "TouchEvent.h"

namespace scene {

TouchEvent::TouchEvent(std::vector<Touch> touches, bool shiftKey, bool ctrlKey)
    : Event(Event::TOUCH, true)
    , m_touches(std::move(touches))
    , m_shiftKey(shiftKey)
    , m_ctrlKey(ctrlKey)
{
}

// The pointers refer into this event's own list, so they must not outlive it. A null target
// matches nothing.
std::vector<const Touch*> TouchEvent::getTouches(
    const DisplayObject* target, std::optional<TouchPhase> phase) const
{
    std::vector<const Touch*> found;
    for (const Touch& touch : m_touches) {
        if ((!phase || touch.phase() == *phase) && touch.isTouching(target)) found.push_back(&touch);
    }
    return found;
}

const Touch* TouchEvent::getTouch(const DisplayObject* target, std::optional<TouchPhase> phase, int id) const
{
    // A negative id accepts any finger, and list order decides between several matches.
    for (const Touch& touch : m_touches) {
        if ((id < 0 || touch.id() == id) && (!phase || touch.phase() == *phase) && touch.isTouching(target))
            return &touch;
    }
    return nullptr;
}

bool TouchEvent::interactsWith(const DisplayObject* target) const { return getTouch(target) != nullptr; }

}
