/*
 * Implements a coloured rectangle whose local origin is its top-left corner. Bounds and hit tests
 * use the unscaled size, and render turns the four corners into vertices that RenderSupport
 * transforms and batches.
 */
#include "Quad.h"

#include "RenderSupport.h"

namespace scene {

Quad::Quad(double width, double height, uint32_t rgb)
    : quadWidth(width)
    , quadHeight(height)
{
    colors.fill(rgb);
}

void Quad::setColor(uint32_t rgb)
{
    for (uint32_t& color : colors)
        setChanged(color, rgb);
}

Rectangle Quad::getBounds(const DisplayObject* targetSpace) const
{
    Rectangle local { 0, 0, quadWidth, quadHeight };
    // In its own space the quad needs no matrix.
    if (targetSpace == this) return local;
    return transformedBounds(getTransformationMatrix(targetSpace), local);
}

DisplayObject* Quad::hitTest(Point local, bool forTouch)
{
    if (!canBeHit(forTouch)) return nullptr;
    return Rectangle { 0, 0, quadWidth, quadHeight }.contains(local) ? this : nullptr;
}

void Quad::render(RenderSupport& support, double parentAlpha)
{
    double alpha = parentAlpha * this->alpha();
    if (alpha <= 0) return;
    platform::Vertex corners[4];
    cornerVertices(corners, alpha);
    support.drawQuad(corners, platform::NO_TEXTURE);
}

void Quad::cornerVertices(platform::Vertex corners[4], double alpha) const
{
    // Corners run left to right, then top to bottom, the order that the index list in
    // RenderSupport relies on.
    const double xs[4] = { 0, quadWidth, 0, quadWidth };
    const double ys[4] = { 0, 0, quadHeight, quadHeight };
    for (size_t i = 0; i < 4; ++i) {
        uint32_t rgb = colors[i];
        platform::Vertex& vertex = corners[i];
        vertex.x = float(xs[i]);
        vertex.y = float(ys[i]);
        // Splits 0xRRGGBB into channels from 0 to 1: 0xFF8000 gives red 1, green 128/255 or about
        // 0.5, and blue 0.
        vertex.r = float((rgb >> 16) & 0xFF) / 255.0f;
        vertex.g = float((rgb >> 8) & 0xFF) / 255.0f;
        vertex.b = float(rgb & 0xFF) / 255.0f;
        vertex.a = float(alphas[i] * alpha);
    }
}

}
