#include "Stage.h"

namespace scene {

Stage::Stage(double width, double height)
    : widthOfStage(width)
    , heightOfStage(height)
{
}

void Stage::setStageSize(double width, double height)
{
    setChanged(widthOfStage, width);
    setChanged(heightOfStage, height);
}

DisplayObject* Stage::hitTest(Point local, bool forTouch)
{
    if (!canBeHit(forTouch)) return nullptr;
    if (local.x < 0 || local.y < 0 || local.x >= widthOfStage || local.y >= heightOfStage) return nullptr;
    // Open stage area catches what no child takes, so touches there still have a target.
    if (DisplayObject* hit = DisplayObjectContainer::hitTest(local, forTouch)) return hit;
    return this;
}

}
