#pragma once

#include "DisplayObjectContainer.h"

namespace scene {

/// The top of the display tree: its size is the renderer's logical stage size. A point on the
/// stage that hits no child hits the stage itself.
class Stage : public DisplayObjectContainer {
public:
    Stage(double width, double height);

    double stageWidth() const { return widthOfStage; }
    double stageHeight() const { return heightOfStage; }
    void setStageSize(double width, double height);
    uint32_t color() const { return backgroundColour; }
    void setColor(uint32_t rgb) { setChanged(backgroundColour, rgb); }

    DisplayObject* hitTest(Point local, bool forTouch = false) override;

private:
    double widthOfStage;
    double heightOfStage;
    uint32_t backgroundColour = 0x000000;
};

}
