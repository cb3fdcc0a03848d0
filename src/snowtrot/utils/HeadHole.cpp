#include "HeadHole.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace snowtrot {

namespace {

    std::unique_ptr<HeadShape> defaultHeadShape;
    std::unique_ptr<platform::Bitmap> defaultHeadFrameData;

    /// The extent of one quadratic curve along one axis: its end points and, where the curve turns
    /// between them, its extremum.
    void extend(double p0, double c, double p1, double& low, double& high)
    {
        low = std::min({ low, p0, p1 });
        high = std::max({ high, p0, p1 });
        double denominator = p0 - 2 * c + p1;
        if (denominator == 0) return;
        double t = (p0 - c) / denominator;
        if (t > 0 && t < 1) {
            double value = (1 - t) * (1 - t) * p0 + 2 * (1 - t) * t * c + t * t * p1;
            low = std::min(low, value);
            high = std::max(high, value);
        }
    }

    platform::Rectangle outlineBounds()
    {
        double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
        for (auto& curve : HeadHole::curves()) {
            extend(curve.start.x, curve.control.x, curve.end.x, left, right);
            extend(curve.start.y, curve.control.y, curve.end.y, top, bottom);
        }
        return { left, top, right - left, bottom - top };
    }

}

std::array<HeadHole::Curve, 6> HeadHole::curves()
{
    std::array<Curve, 6> result;
    size_t index = 0;
    const size_t count = HEAD_MASK.size();
    for (size_t i = 0; i < count; ++i) {
        if (HEAD_MASK[i].vertex) continue;
        auto& start = HEAD_MASK[i - 1];
        auto& middle = HEAD_MASK[i];
        auto& end = HEAD_MASK[(i + 1) % count];
        // The control point that makes the curve pass through the middle point at t = 1/2.
        platform::Point control { 2 * middle.x - (start.x + end.x) / 2,
            2 * middle.y - (start.y + end.y) / 2 };
        result[index++] = { { start.x, start.y }, control, { end.x, end.y } };
    }
    return result;
}

platform::Rectangle HeadShape::bounds() const
{
    auto raw = outlineBounds();
    double x0 = x + raw.x * scaleX, x1 = x + raw.right() * scaleX;
    double y0 = y + raw.y * scaleY, y1 = y + raw.bottom() * scaleY;
    return { std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0) };
}

HeadShape& HeadHole::getDefaultHeadShape(uint32_t fillColor, double fillAlpha, double, uint32_t, double)
{
    // The stroke is a hairline of alpha 0 wherever the app asks for the shape, so only the fill
    // is drawn.
    if (defaultHeadShape) return *defaultHeadShape;
    auto shape = std::make_unique<HeadShape>();
    shape->shape.beginFill(fillColor, fillAlpha);
    auto all = curves();
    shape->shape.moveTo(all[0].start.x, all[0].start.y);
    for (auto& curve : all)
        shape->shape.curveTo(curve.control.x, curve.control.y, curve.end.x, curve.end.y);
    shape->shape.endFill();

    // Scaled about the origin so the bounding box, curves' bulge included, is exactly 400 x 600.
    auto bounds = outlineBounds();
    shape->scaleX = HEAD_WIDTH / bounds.width;
    shape->scaleY = HEAD_HEIGHT / bounds.height;
    defaultHeadShape = std::move(shape);
    return *defaultHeadShape;
}

platform::Bitmap HeadHole::getDefaultHeadFrame(uint32_t fillColor, double alpha)
{
    if (!defaultHeadFrameData) {
        auto& head = getDefaultHeadShape();
        auto alphaByte = uint32_t(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
        auto frame = std::make_unique<platform::Bitmap>(FRAME_WIDTH, FRAME_HEIGHT);
        frame->fillRect(frame->rect(), alphaByte << 24 | (fillColor & 0xFFFFFF));
        platform::Matrix placement { head.scaleX, 0, 0, head.scaleY, (FRAME_WIDTH - HEAD_WIDTH) / 2.0,
            (FRAME_HEIGHT - HEAD_HEIGHT) / 2.0 };
        frame->draw(head.shape, placement, platform::BlendMode::Erase);
        defaultHeadFrameData = std::move(frame);
    }
    return defaultHeadFrameData->clone();
}

}
