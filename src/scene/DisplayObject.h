#pragma once

#include "EventDispatcher.h"
#include "SceneChanges.h"

#include <memory>
#include <platform/Geometry.h>
#include <string>

namespace scene {

using platform::Matrix;
using platform::Point;
using platform::Rectangle;

class DisplayObjectContainer;
class RenderSupport;
class Stage;

/// The axis-aligned bounds of a rectangle after a transform.
Rectangle transformedBounds(const Matrix& matrix, const Rectangle& rectangle);

/// The base of everything in the display tree. Always held by std::shared_ptr (create with
/// std::make_shared): containers own their children, and tweens aimed at an object hold it weakly
/// so that they stop when it goes away. A child keeps a plain pointer to its parent.
class DisplayObject : public EventDispatcher, public std::enable_shared_from_this<DisplayObject> {
public:
    DisplayObject() = default;
    ~DisplayObject() override;

    double x() const { return m_x; }
    double y() const { return m_y; }
    double pivotX() const { return m_pivotX; }
    double pivotY() const { return m_pivotY; }
    double scaleX() const { return m_scaleX; }
    double scaleY() const { return m_scaleY; }
    /// Radians, clockwise on screen; stored normalised to [-pi, pi].
    double rotation() const { return m_rotation; }
    double alpha() const { return m_alpha; }
    bool visible() const { return m_visible; }
    bool touchable() const { return m_touchable; }
    const std::string& name() const { return m_name; }

    void setX(double x) { setChanged(m_x, x); }
    void setY(double y) { setChanged(m_y, y); }
    void setPosition(double x, double y) { setChanged(m_x, x), setChanged(m_y, y); }
    void setPivotX(double pivotX) { setChanged(m_pivotX, pivotX); }
    void setPivotY(double pivotY) { setChanged(m_pivotY, pivotY); }
    void setPivot(double pivotX, double pivotY)
    {
        setChanged(m_pivotX, pivotX), setChanged(m_pivotY, pivotY);
    }
    void setScaleX(double scaleX) { setChanged(m_scaleX, scaleX); }
    void setScaleY(double scaleY) { setChanged(m_scaleY, scaleY); }
    void setScale(double scale) { setChanged(m_scaleX, scale), setChanged(m_scaleY, scale); }
    void setRotation(double radians);
    /// Clamped to 0..1.
    void setAlpha(double alpha);
    void setVisible(bool visible) { setChanged(m_visible, visible); }
    void setTouchable(bool touchable) { m_touchable = touchable; }
    void setName(std::string name) { m_name = std::move(name); }

    /// Size of the bounds in the parent's space.
    double width() const;
    double height() const;
    /// Scales the object so that its bounds in the parent's space get this size.
    void setWidth(double width);
    void setHeight(double height);

    DisplayObjectContainer* parent() const { return m_parent; }
    /// The stage this object is attached under, or none.
    Stage* stage() const;
    /// The topmost ancestor that is not the stage (this object when it has no parent).
    DisplayObject* base();
    bool isOnStage() const { return stage() != nullptr; }

    /// This object's own transform: local coordinates to the parent's.
    Matrix transformationMatrix() const;
    /// Local coordinates to those of `targetSpace`; none means the topmost ancestor's (global) space.
    Matrix getTransformationMatrix(const DisplayObject* targetSpace) const;
    /// The bounds in the coordinates of `targetSpace` (none: global).
    virtual Rectangle getBounds(const DisplayObject* targetSpace) const;
    Point localToGlobal(Point local) const;
    Point globalToLocal(Point global) const;

    /// The object under a point in local coordinates, or none. Invisible objects are never hit;
    /// with `forTouch`, untouchable ones neither.
    virtual DisplayObject* hitTest(Point local, bool forTouch = false);

    void removeFromParent();

    /// Sends draw calls for this object. `parentAlpha` is the alpha multiplied down to the parent.
    virtual void render(RenderSupport& support, double parentAlpha);

    std::shared_ptr<DisplayObject> sharedFromThis() { return shared_from_this(); }

protected:
    EventDispatcher* bubbleParent() const override;
    std::shared_ptr<const void> retainForDispatch() const override { return weak_from_this().lock(); }
    /// Checks visibility, touchability and a clip; subclasses call it first in hitTest.
    bool canBeHit(bool forTouch) const { return m_visible && m_alpha > 0 && (!forTouch || m_touchable); }

private:
    friend class DisplayObjectContainer;
    void setParent(DisplayObjectContainer* parent) { m_parent = parent; }

    double m_x = 0, m_y = 0;
    double m_pivotX = 0, m_pivotY = 0;
    double m_scaleX = 1, m_scaleY = 1;
    double m_rotation = 0;
    double m_alpha = 1;
    bool m_visible = true;
    bool m_touchable = true;
    std::string m_name;
    DisplayObjectContainer* m_parent = nullptr;
};

}
