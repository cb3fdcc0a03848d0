#include "Stage.h"

namespace scene {

Stage::Stage(double width, double height)
    : m_stageWidth(width)
    , m_stageHeight(height)
{
}

void Stage::setStageSize(double width, double height)
{
    setChanged(m_stageWidth, width);
    setChanged(m_stageHeight, height);
}

DisplayObject* Stage::hitTest(Point local, bool forTouch)
{
    if (!canBeHit(forTouch)) return nullptr;
    if (local.x < 0 || local.y < 0 || local.x >= m_stageWidth || local.y >= m_stageHeight) return nullptr;
    // Open stage area catches what no child takes, so touches there still have a target.
    if (DisplayObject* hit = DisplayObjectContainer::hitTest(local, forTouch)) return hit;
    return this;
}

}
