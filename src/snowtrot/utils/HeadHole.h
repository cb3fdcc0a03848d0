#pragma once

#include <array>
#include <cstdint>
#include <platform/Bitmap.h>
#include <platform/Geometry.h>

namespace snowtrot {

/// The head outline shape together with the placement a caller gives it (the crop moves and scales
/// the one shared instance each time).
struct HeadShape {
    platform::Shape shape;
    double x = 0;
    double y = 0;
    double scaleX = 1;
    double scaleY = 1;

    /// Shape coordinates to the coordinates it is drawn into.
    platform::Matrix matrix() const { return { scaleX, 0, 0, scaleY, x, y }; }
    /// The exact bounds of the outline under the placement.
    platform::Rectangle bounds() const;
};

/// The one head shape of the app: six quadratic curves in a 400 x 600 box, as a shape and as the
/// 700 x 640 frame with a head-shaped hole. Both are built on first use and cached.
class HeadHole {
public:
    HeadHole() = delete;

    static constexpr int HEAD_WIDTH = 400;
    static constexpr int HEAD_HEIGHT = 600;
    static constexpr int FRAME_WIDTH = 700;
    static constexpr int FRAME_HEIGHT = 640;

    struct MaskPoint {
        double x;
        double y;
        bool vertex;
    };
    static constexpr std::array<MaskPoint, 12> HEAD_MASK { {
        { 200, 0, true },
        { 355, 66, false },
        { 400, 238, true },
        { 391, 337, false },
        { 387, 385, true },
        { 328, 546, false },
        { 200, 600, true },
        { 71, 546, false },
        { 12, 385, true },
        { 9, 337, false },
        { 0, 238, true },
        { 45, 66, false },
    } };

    struct Curve {
        platform::Point start;
        platform::Point control;
        platform::Point end;
    };
    /// The six curves of the outline, each passing through its through-point at parameter 1/2.
    static std::array<Curve, 6> curves();

    /// The shared outline shape, scaled to a 400 x 600 bounding box. Later calls ignore their
    /// arguments and return the same instance.
    static HeadShape& getDefaultHeadShape(uint32_t fillColor = 0x00FF00, double fillAlpha = 1,
        double strokeThickness = 0, uint32_t strokeColor = 0xFF0000, double strokeAlpha = 0);
    /// A new copy of the frame: the fill colour everywhere but a transparent head-shaped hole whose
    /// box spans x 150-550, y 20-620. Later calls ignore their arguments.
    static platform::Bitmap getDefaultHeadFrame(uint32_t fillColor = 0xEEEEEE, double alpha = 0.8);
};

}
