#pragma once

#include "DisplayObject.h"

#include <array>
#include <cstdint>

namespace platform {
struct Vertex;
}

namespace scene {

/// A solid rectangle with a colour and alpha per corner. Corners: 0 top-left, 1 top-right,
/// 2 bottom-left, 3 bottom-right.
class Quad : public DisplayObject {
public:
    Quad(double width, double height, uint32_t rgb = 0xFFFFFF);

    uint32_t color() const { return colors[0]; }
    void setColor(uint32_t rgb);
    uint32_t vertexColor(int corner) const { return colors.at(corner); }
    void setVertexColor(int corner, uint32_t rgb) { setChanged(colors.at(corner), rgb); }
    double vertexAlpha(int corner) const { return alphas.at(corner); }
    void setVertexAlpha(int corner, double alpha) { setChanged(alphas.at(corner), alpha); }

    Rectangle getBounds(const DisplayObject* targetSpace) const override;
    DisplayObject* hitTest(Point local, bool forTouch = false) override;
    void render(RenderSupport& support, double parentAlpha) override;

protected:
    /// The four corners in local coordinates with their colours and alphas times `alpha`.
    void cornerVertices(platform::Vertex corners[4], double alpha) const;

    /// The unscaled size of the quad in its own coordinates.
    double quadWidth;
    double quadHeight;
    std::array<uint32_t, 4> colors;
    std::array<double, 4> alphas { 1, 1, 1, 1 };
};

}
