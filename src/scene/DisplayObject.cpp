/*
 * Keeps the placement of one node in the display tree and converts points and bounds between the
 * coordinate spaces of its nodes. Position, pivot, scale and angle are stored apart and combined
 * into a matrix on demand, so no cached matrix can go stale. Conversions walk the plain parent
 * pointers, and sizes are measured from bounds in the parent's space. The base class itself has no
 * extent, draws nothing and is never hit.
 */
#include "DisplayObject.h"

#include "DisplayObjectContainer.h"
#include "Stage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace scene {

// All four corners are needed because a rotation can make any of them the extreme one. A 10 by 20
// rectangle at the origin, turned a quarter clockwise, spans x from -20 to 0 and y from 0 to 10,
// giving { -20, 0, 20, 10 }.
Rectangle transformedBounds(const Matrix& matrix, const Rectangle& rectangle)
{
    const Point corners[4] = {
        matrix.transformPoint({ rectangle.left(), rectangle.top() }),
        matrix.transformPoint({ rectangle.right(), rectangle.top() }),
        matrix.transformPoint({ rectangle.left(), rectangle.bottom() }),
        matrix.transformPoint({ rectangle.right(), rectangle.bottom() }),
    };
    // Starts from a real corner, not from zero, so that a box far from the origin does not grow to
    // include it.
    double left = corners[0].x, right = corners[0].x, top = corners[0].y, bottom = corners[0].y;
    for (const Point& corner : corners) {
        left = std::min(left, corner.x);
        right = std::max(right, corner.x);
        top = std::min(top, corner.y);
        bottom = std::max(bottom, corner.y);
    }
    return { left, top, right - left, bottom - top };
}

DisplayObject::~DisplayObject() = default;

void DisplayObject::setRotation(double radians)
{
    // A tween or a gesture may hand over anything; an angle that is not a number keeps the old one.
    if (!std::isfinite(radians)) return;
    // The remainder picks the nearest whole turn, so 1.5 pi is stored as -0.5 pi.
    setChanged(angle, std::remainder(radians, 2 * std::numbers::pi));
}

void DisplayObject::setAlpha(double alpha)
{
    // Written so that NaN ends up as 0 rather than slipping through a clamp.
    setChanged(opacity, alpha >= 1 ? 1.0 : (alpha > 0 ? alpha : 0.0));
}

double DisplayObject::width() const { return getBounds(parentContainer).width; }

double DisplayObject::height() const { return getBounds(parentContainer).height; }

void DisplayObject::setWidth(double width)
{
    if (!std::isfinite(width)) return;
    const double scale = stretchX;
    double unscaled;
    if (scale == 0) {
        // At scale 0 there is nothing to divide by, so scale 1 is put in just for measuring and
        // taken back before the real change goes through setChanged.
        stretchX = 1;
        unscaled = this->width();
        stretchX = scale;
    } else {
        unscaled = std::fabs(this->width() / scale);
    }
    // Something without size cannot be stretched to a size: the scale stays as it was.
    if (unscaled > 0 && std::isfinite(unscaled))
        setChanged(stretchX, (scale < 0 ? -width : width) / unscaled);
}

void DisplayObject::setHeight(double height)
{
    if (!std::isfinite(height)) return;
    const double scale = stretchY;
    double unscaled;
    if (scale == 0) {
        stretchY = 1;
        unscaled = this->height();
        stretchY = scale;
    } else {
        unscaled = std::fabs(this->height() / scale);
    }
    if (unscaled > 0 && std::isfinite(unscaled))
        setChanged(stretchY, (scale < 0 ? -height : height) / unscaled);
}

Stage* DisplayObject::stage() const
{
    const DisplayObject* top = this;
    while (top->parentContainer)
        top = top->parentContainer;
    return dynamic_cast<Stage*>(const_cast<DisplayObject*>(top));
}

DisplayObject* DisplayObject::base()
{
    DisplayObject* object = this;
    while (object->parentContainer && !dynamic_cast<Stage*>(object->parentContainer))
        object = object->parentContainer;
    return object;
}

Matrix DisplayObject::transformationMatrix() const
{
    // The order matters: the pivot moves to the origin first, so scaling and rotation leave it
    // fixed and it lands on the position. With pivot 10, scale 2 and position 100, local x 10 maps
    // to 100 and 15 to 110.
    Matrix matrix = Matrix::translation(-originX, -originY);
    matrix.scale(stretchX, stretchY);
    if (angle != 0) matrix.rotate(angle);
    matrix.translate(positionX, positionY);
    return matrix;
}

Matrix DisplayObject::getTransformationMatrix(const DisplayObject* targetSpace) const
{
    if (targetSpace == this) return Matrix::identity();
    if (targetSpace && targetSpace == parentContainer) return transformationMatrix();

    // Up from here to the nearest common ancestor, then down into the target space. Objects in
    // different trees (or no target) meet in global space, past every ancestor's own transform.
    const DisplayObject* common = nullptr;
    if (targetSpace) {
        std::vector<const DisplayObject*> ancestors;
        // The list begins with this object, so a target below it meets it here and `up` gets no
        // transforms.
        for (const DisplayObject* object = this; object; object = object->parentContainer)
            ancestors.push_back(object);
        for (const DisplayObject* object = targetSpace; object && !common; object = object->parentContainer) {
            if (std::ranges::find(ancestors, object) != ancestors.end()) common = object;
        }
    }
    Matrix up;
    for (const DisplayObject* object = this; object != common; object = object->parentContainer)
        up = up.concat(object->transformationMatrix());
    if (!targetSpace) return up;
    Matrix down;
    for (const DisplayObject* object = targetSpace; object != common; object = object->parentContainer)
        down = down.concat(object->transformationMatrix());
    // `down` leads from the target up to the common ancestor, so its inverse leads back into the
    // target.
    return up.concat(down.inverted());
}

Rectangle DisplayObject::getBounds(const DisplayObject* targetSpace) const
{
    // A point without size; with it, width() and height() are 0 and setWidth() leaves the scale
    // alone.
    const Point origin = getTransformationMatrix(targetSpace).transformPoint({ 0, 0 });
    return { origin.x, origin.y, 0, 0 };
}

Point DisplayObject::localToGlobal(Point local) const
{
    return getTransformationMatrix(nullptr).transformPoint(local);
}

Point DisplayObject::globalToLocal(Point global) const
{
    return getTransformationMatrix(nullptr).inverted().transformPoint(global);
}

DisplayObject* DisplayObject::hitTest(Point, bool) { return nullptr; }

void DisplayObject::removeFromParent()
{
    if (parentContainer) parentContainer->removeChild(this);
}

void DisplayObject::render(RenderSupport&, double) { }

EventDispatcher* DisplayObject::bubbleParent() const { return parentContainer; }

}
