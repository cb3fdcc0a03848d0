#pragma once

#include "Event.h"
#include "Touch.h"

#include <optional>
#include <vector>

namespace scene {

/// The "touch" event: every touch that changed (and the stationary ones) in one frame, dispatched
/// bubbling to each touched target.
class TouchEvent : public Event {
public:
    TouchEvent(std::vector<Touch> touches, bool shiftKey = false, bool ctrlKey = false);

    const std::vector<Touch>& touches() const { return touchList; }
    /// The touches whose target is `target` or lies under it, in the given phase (any when none).
    std::vector<const Touch*> getTouches(
        const DisplayObject* target, std::optional<TouchPhase> phase = std::nullopt) const;
    /// The first such touch (with that id, when one is given).
    const Touch* getTouch(
        const DisplayObject* target, std::optional<TouchPhase> phase = std::nullopt, int id = -1) const;
    /// True when any touch targets `target` or something under it.
    bool interactsWith(const DisplayObject* target) const;

    bool shiftKey() const { return shiftDown; }
    bool ctrlKey() const { return ctrlDown; }

private:
    std::vector<Touch> touchList;
    bool shiftDown;
    bool ctrlDown;
};

}
