/*
 * Carries one frame's touches and filters them by target branch, phase and id, leaving the branch
 * test to Touch::isTouching. A null target therefore matches nothing.
 */
#include "TouchEvent.h"

namespace scene {

TouchEvent::TouchEvent(std::vector<Touch> touches, bool shiftKey, bool ctrlKey)
    : Event(Event::TOUCH, true)
    , touchList(std::move(touches))
    , shiftDown(shiftKey)
    , ctrlDown(ctrlKey)
{
}

std::vector<const Touch*> TouchEvent::getTouches(
    const DisplayObject* target, std::optional<TouchPhase> phase) const
{
    // The pointers lead into this event's own list, so they must not be kept longer than the
    // event.
    std::vector<const Touch*> found;
    for (const Touch& touch : touchList) {
        if ((!phase || touch.phase() == *phase) && touch.isTouching(target)) found.push_back(&touch);
    }
    return found;
}

const Touch* TouchEvent::getTouch(const DisplayObject* target, std::optional<TouchPhase> phase, int id) const
{
    for (const Touch& touch : touchList) {
        // Any negative id means every finger, which is what the default of -1 relies on.
        if ((id < 0 || touch.id() == id) && (!phase || touch.phase() == *phase) && touch.isTouching(target))
            return &touch;
    }
    return nullptr;
}

bool TouchEvent::interactsWith(const DisplayObject* target) const { return getTouch(target) != nullptr; }

}
