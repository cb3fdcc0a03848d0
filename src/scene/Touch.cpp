/*
 * Reads a touch's stage coordinates in the space of a chosen object, and tells whether its target
 * lies in a given branch of the display tree.
 */
#include "Touch.h"

#include "DisplayObjectContainer.h"

namespace scene {

namespace {

    Point toSpace(const DisplayObject* space, double globalX, double globalY)
    {
        // With no object given, the point stays in stage coordinates.
        if (!space) return { globalX, globalY };
        return space->globalToLocal({ globalX, globalY });
    }

}

Point Touch::getLocation(const DisplayObject* space) const { return toSpace(space, stageX, stageY); }

Point Touch::getPreviousLocation(const DisplayObject* space) const
{
    return toSpace(space, previousStageX, previousStageY);
}

Point Touch::getMovement(const DisplayObject* space) const
{
    // Both points are converted before subtracting, so the space's rotation and scale count: 10
    // stage units are 5 in a space scaled by 2.
    const Point now = getLocation(space);
    const Point before = getPreviousLocation(space);
    return { now.x - before.x, now.y - before.y };
}

bool Touch::isTouching(const DisplayObject* object) const
{
    if (!object) return false;
    for (const DisplayObject* current = target(); current; current = current->parent()) {
        if (current == object) return true;
    }
    return false;
}

}
