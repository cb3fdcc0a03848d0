#pragma once

#include "DisplayObject.h"

#include <memory>

namespace scene {

enum class TouchPhase { Hover, Began, Moved, Stationary, Ended };

/// One finger (or the mouse) at one moment. Locations are kept in stage coordinates and can be
/// read in any object's space.
class Touch {
public:
    explicit Touch(int id)
        : touchId(id)
    {
    }

    int id() const { return touchId; }
    TouchPhase phase() const { return currentPhase; }
    double globalX() const { return stageX; }
    double globalY() const { return stageY; }
    double previousGlobalX() const { return previousStageX; }
    double previousGlobalY() const { return previousStageY; }
    int tapCount() const { return taps; }
    double timestamp() const { return time; }
    /// The object the touch began on (or hovers over); none once that object is gone.
    DisplayObject* target() const { return touchedObject.lock().get(); }

    Point getLocation(const DisplayObject* space) const;
    Point getPreviousLocation(const DisplayObject* space) const;
    /// Location minus previous location, in that space.
    Point getMovement(const DisplayObject* space) const;
    /// True when the touch's target is `object` or lies under it.
    bool isTouching(const DisplayObject* object) const;

    void setPhase(TouchPhase phase) { currentPhase = phase; }
    void setLocation(double x, double y)
    {
        previousStageX = stageX, previousStageY = stageY;
        stageX = x, stageY = y;
    }
    void setPreviousLocation(double x, double y) { previousStageX = x, previousStageY = y; }
    void setTarget(const std::shared_ptr<DisplayObject>& target) { touchedObject = target; }
    void setTapCount(int count) { taps = count; }
    void setTimestamp(double timestamp) { time = timestamp; }

private:
    int touchId;
    TouchPhase currentPhase = TouchPhase::Hover;
    double stageX = 0, stageY = 0;
    double previousStageX = 0, previousStageY = 0;
    int taps = 0;
    double time = 0;
    std::weak_ptr<DisplayObject> touchedObject;
};

}
