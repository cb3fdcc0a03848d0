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
        : m_id(id)
    {
    }

    int id() const { return m_id; }
    TouchPhase phase() const { return m_phase; }
    double globalX() const { return m_globalX; }
    double globalY() const { return m_globalY; }
    double previousGlobalX() const { return m_previousGlobalX; }
    double previousGlobalY() const { return m_previousGlobalY; }
    int tapCount() const { return m_tapCount; }
    double timestamp() const { return m_timestamp; }
    /// The object the touch began on (or hovers over); none once that object is gone.
    DisplayObject* target() const { return m_target.lock().get(); }

    Point getLocation(const DisplayObject* space) const;
    Point getPreviousLocation(const DisplayObject* space) const;
    /// Location minus previous location, in that space.
    Point getMovement(const DisplayObject* space) const;
    /// True when the touch's target is `object` or lies under it.
    bool isTouching(const DisplayObject* object) const;

    void setPhase(TouchPhase phase) { m_phase = phase; }
    void setLocation(double x, double y)
    {
        m_previousGlobalX = m_globalX, m_previousGlobalY = m_globalY;
        m_globalX = x, m_globalY = y;
    }
    void setPreviousLocation(double x, double y) { m_previousGlobalX = x, m_previousGlobalY = y; }
    void setTarget(const std::shared_ptr<DisplayObject>& target) { m_target = target; }
    void setTapCount(int count) { m_tapCount = count; }
    void setTimestamp(double timestamp) { m_timestamp = timestamp; }

private:
    int m_id;
    TouchPhase m_phase = TouchPhase::Hover;
    double m_globalX = 0, m_globalY = 0;
    double m_previousGlobalX = 0, m_previousGlobalY = 0;
    int m_tapCount = 0;
    double m_timestamp = 0;
    std::weak_ptr<DisplayObject> m_target;
};

}
