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

    double x() const { return positionX; }
    double y() const { return positionY; }
    double pivotX() const { return originX; }
    double pivotY() const { return originY; }
    double scaleX() const { return stretchX; }
    double scaleY() const { return stretchY; }
    /// Radians, clockwise on screen; stored normalised to [-pi, pi].
    double rotation() const { return angle; }
    double alpha() const { return opacity; }
    bool visible() const { return isVisible; }
    bool touchable() const { return takesTouches; }
    const std::string& name() const { return objectName; }

    void setX(double x) { setChanged(positionX, x); }
    void setY(double y) { setChanged(positionY, y); }
    void setPosition(double x, double y) { setChanged(positionX, x), setChanged(positionY, y); }
    void setPivotX(double pivotX) { setChanged(originX, pivotX); }
    void setPivotY(double pivotY) { setChanged(originY, pivotY); }
    void setPivot(double pivotX, double pivotY) { setChanged(originX, pivotX), setChanged(originY, pivotY); }
    void setScaleX(double scaleX) { setChanged(stretchX, scaleX); }
    void setScaleY(double scaleY) { setChanged(stretchY, scaleY); }
    void setScale(double scale) { setChanged(stretchX, scale), setChanged(stretchY, scale); }
    void setRotation(double radians);
    /// Clamped to 0..1.
    void setAlpha(double alpha);
    void setVisible(bool visible) { setChanged(isVisible, visible); }
    void setTouchable(bool touchable) { takesTouches = touchable; }
    void setName(std::string name) { objectName = std::move(name); }

    /// Size of the bounds in the parent's space.
    double width() const;
    double height() const;
    /// Scales the object so that its bounds in the parent's space get this size.
    void setWidth(double width);
    void setHeight(double height);

    DisplayObjectContainer* parent() const { return parentContainer; }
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
    bool canBeHit(bool forTouch) const { return isVisible && opacity > 0 && (!forTouch || takesTouches); }

private:
    friend class DisplayObjectContainer;
    void setParent(DisplayObjectContainer* parent) { parentContainer = parent; }

    double positionX = 0, positionY = 0;
    double originX = 0, originY = 0;
    double stretchX = 1, stretchY = 1;
    double angle = 0;
    double opacity = 1;
    bool isVisible = true;
    bool takesTouches = true;
    std::string objectName;
    DisplayObjectContainer* parentContainer = nullptr;
};

}
