#pragma once

#include "DisplayObjectContainer.h"

namespace scene {

/// The top of the display tree: its size is the renderer's logical stage size. A point on the
/// stage that hits no child hits the stage itself.
class Stage : public DisplayObjectContainer {
public:
    Stage(double width, double height);

    double stageWidth() const { return m_stageWidth; }
    double stageHeight() const { return m_stageHeight; }
    void setStageSize(double width, double height);
    uint32_t color() const { return m_color; }
    void setColor(uint32_t rgb) { setChanged(m_color, rgb); }

    DisplayObject* hitTest(Point local, bool forTouch = false) override;

private:
    double m_stageWidth;
    double m_stageHeight;
    uint32_t m_color = 0x000000;
};

}
