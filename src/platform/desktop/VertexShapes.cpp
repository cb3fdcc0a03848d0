/*
 * Recognises upright, single-coloured rectangles in a draw call's triangles and derives facts from
 * them. Everything rests on asPlainRectangle, which takes six indices and either returns a
 * rectangle rounded to whole pixels or refuses. The texel checks and the texel map use its texture
 * coordinates but take the extent from the unrounded vertices, since rounding would hide
 * fractional positions. The cover search applies it to each group of six indices in turn and keeps
 * those at full alpha. The functions hold no state, and a refusal is a normal answer for other
 * shapes.
 */
#include "VertexShapes.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>

namespace platform::shapes {

namespace {

    constexpr float CORNER_TOLERANCE = 0.01f; // pixels

    bool sameColor(const SDL_Color& first, const SDL_Color& second)
    {
        return first.r == second.r && first.g == second.g && first.b == second.b && first.a == second.a;
    }

    /// The box around every vertex given.
    Bounds extentOf(const SDL_Vertex* vertices, size_t vertexCount)
    {
        // Starts inside out, so the first vertex sets all four edges.
        Bounds bounds { INFINITY, INFINITY, -INFINITY, -INFINITY };
        for (size_t i = 0; i < vertexCount; ++i) {
            bounds.left = std::min(bounds.left, vertices[i].position.x);
            bounds.top = std::min(bounds.top, vertices[i].position.y);
            bounds.right = std::max(bounds.right, vertices[i].position.x);
            bounds.bottom = std::max(bounds.bottom, vertices[i].position.y);
        }
        return bounds;
    }

}

std::optional<PlainRectangle> asPlainRectangle(const SDL_Vertex* vertices, const int* six, bool textured)
{
    int ids[4];
    int count = 0;
    for (int k = 0; k < 6; ++k) {
        // Collects the distinct indices, which must number exactly four, as in 0 1 2 2 1 3.
        // Corners are told apart by index, not position, so two triangles sharing no indices are
        // refused even if their corners coincide.
        if (std::find(ids, ids + count, six[k]) != ids + count) continue;
        if (count == 4) return std::nullopt;
        ids[count++] = six[k];
    }
    if (count != 4) return std::nullopt;
    float left = vertices[ids[0]].position.x, right = left;
    float top = vertices[ids[0]].position.y, bottom = top;
    for (int id : ids) {
        left = std::min(left, vertices[id].position.x);
        right = std::max(right, vertices[id].position.x);
        top = std::min(top, vertices[id].position.y);
        bottom = std::max(bottom, vertices[id].position.y);
    }
    // A sliver this thin would make its left and right, or top and bottom, edges indistinguishable
    // within the tolerance.
    if (right - left <= CORNER_TOLERANCE || bottom - top <= CORNER_TOLERANCE) return std::nullopt;
    // Corners by slot: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
    const SDL_Vertex* corners[4] = {};
    int slotOf[4] = {};
    for (int i = 0; i < 4; ++i) {
        const SDL_Vertex& vertex = vertices[ids[i]];
        bool atLeft = std::fabs(vertex.position.x - left) <= CORNER_TOLERANCE;
        bool atRight = std::fabs(vertex.position.x - right) <= CORNER_TOLERANCE;
        bool atTop = std::fabs(vertex.position.y - top) <= CORNER_TOLERANCE;
        bool atBottom = std::fabs(vertex.position.y - bottom) <= CORNER_TOLERANCE;
        // Each vertex must lie on exactly one vertical and one horizontal edge. A rotated shape
        // fails here, and so does a NaN position, for which every comparison is false.
        if (atLeft == atRight || atTop == atBottom) return std::nullopt;
        // Bit 0 means right and bit 1 means bottom, so opposite corners differ in both bits and
        // their slots XOR to 3.
        int slot = (atRight ? 1 : 0) + (atBottom ? 2 : 0);
        // Two vertices at the same corner would leave another corner empty.
        if (corners[slot]) return std::nullopt;
        corners[slot] = &vertex;
        slotOf[i] = slot;
    }
    // Each triangle leaves out one corner; together they cover the rectangle only when those are opposite.
    auto missingCorner = [&](const int* triangle) {
        // Marks the slots the triangle uses as bits and returns the lowest unmarked one: slots 0,
        // 1 and 2 give 7, so 3 is missing.
        int seen = 0;
        for (int k = 0; k < 3; ++k)
            seen |= 1 << slotOf[std::find(ids, ids + 4, triangle[k]) - ids];
        for (int slot = 0; slot < 4; ++slot)
            if (!(seen & (1 << slot))) return slot;
        return -1;
    };
    int firstMissing = missingCorner(six), secondMissing = missingCorner(six + 3);
    // Triangles 0 1 2 and 2 1 3 miss slots 3 and 0, and 3 ^ 0 is 3, so they pass. Triangles
    // missing 3 and 2 give 1: they overlap and are refused.
    if (firstMissing < 0 || secondMissing < 0 || (firstMissing ^ secondMissing) != 3) return std::nullopt;
    for (int slot = 1; slot < 4; ++slot)
        if (!sameColor(corners[slot]->color, corners[0]->color)) return std::nullopt;

    PlainRectangle rectangle;
    rectangle.x = int(std::lround(left));
    rectangle.y = int(std::lround(top));
    // The width is the difference of the rounded edges, not a rounded difference, so neighbours
    // sharing an edge still meet. Edges at 10.4 and 20.6 give x 10 and width 11.
    rectangle.width = int(std::lround(right)) - rectangle.x;
    rectangle.height = int(std::lround(bottom)) - rectangle.y;
    const SDL_Color& color = corners[0]->color;
    rectangle.r = color.r;
    rectangle.g = color.g;
    rectangle.b = color.b;
    rectangle.a = color.a;
    // A narrow shape can round away to nothing: 10.1 to 10.4 has width 0.
    if (rectangle.width <= 0 || rectangle.height <= 0) return std::nullopt;
    if (textured) {
        constexpr float UV_TOLERANCE = 1e-5f;
        rectangle.u0 = corners[0]->tex_coord.x;
        rectangle.v0 = corners[0]->tex_coord.y;
        rectangle.u1 = corners[3]->tex_coord.x;
        rectangle.v1 = corners[3]->tex_coord.y;
        // Corners 0 and 3 supply the texture's part, and the other two must agree with them. A
        // texture turned by 90 degrees or skewed fails here.
        if (std::fabs(corners[2]->tex_coord.x - rectangle.u0) > UV_TOLERANCE
            || std::fabs(corners[1]->tex_coord.x - rectangle.u1) > UV_TOLERANCE
            || std::fabs(corners[1]->tex_coord.y - rectangle.v0) > UV_TOLERANCE
            || std::fabs(corners[2]->tex_coord.y - rectangle.v1) > UV_TOLERANCE)
            return std::nullopt;
        // Refuses flipped, empty and repeating texture parts. Only the upper limit has a
        // tolerance.
        if (rectangle.u1 <= rectangle.u0 || rectangle.v1 <= rectangle.v0 || rectangle.u0 < 0
            || rectangle.v0 < 0 || rectangle.u1 > 1 + UV_TOLERANCE || rectangle.v1 > 1 + UV_TOLERANCE)
            return std::nullopt;
    }
    return rectangle;
}

std::optional<Bounds> boundsOf(const SDL_Vertex* vertices, const int* indices, int indexCount)
{
    Bounds bounds { INFINITY, INFINITY, -INFINITY, -INFINITY };
    for (int i = 0; i < indexCount; ++i) {
        const SDL_FPoint& at = vertices[indices[i]].position;
        // std::min and std::max can silently pass over a NaN, so it has to be caught before they
        // run.
        if (!std::isfinite(at.x) || !std::isfinite(at.y)) return std::nullopt;
        bounds.left = std::min(bounds.left, at.x);
        bounds.top = std::min(bounds.top, at.y);
        bounds.right = std::max(bounds.right, at.x);
        bounds.bottom = std::max(bounds.bottom, at.y);
    }
    return bounds;
}

bool isTexelPerPixel(const SDL_Vertex* vertices, size_t vertexCount, const int* six, int width, int height)
{
    auto rectangle = asPlainRectangle(vertices, six, true);
    if (!rectangle) return false;
    const Bounds box = extentOf(vertices, vertexCount);
    // Allows for float error in coordinates meant to be whole.
    auto whole = [](double value) { return std::fabs(value - std::round(value)) < 1e-3; };
    // With a 64 texel wide texture, u from 0.25 to 0.75 spans 32 texels, so the box must be 32
    // pixels wide; the part starts at texel 16, which is whole.
    const double texelsWide = double(rectangle->u1 - rectangle->u0) * width;
    const double texelsHigh = double(rectangle->v1 - rectangle->v0) * height;
    return whole(box.left) && whole(box.top) && whole(box.right) && whole(box.bottom)
        && std::fabs(texelsWide - (box.right - box.left)) < 1e-3
        && std::fabs(texelsHigh - (box.bottom - box.top)) < 1e-3 && whole(double(rectangle->u0) * width)
        && whole(double(rectangle->v0) * height);
}

std::optional<culling::TexelMap> texelMap(
    const SDL_Vertex* vertices, size_t vertexCount, const int* six, int width, int height)
{
    auto rectangle = asPlainRectangle(vertices, six, true);
    if (!rectangle) return std::nullopt;
    const Bounds box = extentOf(vertices, vertexCount);
    culling::TexelMap map;
    map.left = box.left;
    map.top = box.top;
    map.right = box.right;
    map.bottom = box.bottom;
    map.width = width;
    map.height = height;
    // Texels per output pixel. asPlainRectangle has already refused shapes without width or
    // height, which keeps the divisors above zero.
    map.perX = double(rectangle->u1 - rectangle->u0) * width / (map.right - map.left);
    map.perY = double(rectangle->v1 - rectangle->v0) * height / (map.bottom - map.top);
    // The offset makes x0 + x * perX give the texel at pixel position x. If texels 16 to 48 lie on
    // x 100 to 116, perX is 2 and x0 is -184, so x 100 gives 16.
    map.x0 = double(rectangle->u0) * width - map.left * map.perX;
    map.y0 = double(rectangle->v0) * height - map.top * map.perY;
    return map;
}

void addCovers(const SDL_Vertex* vertices, const int* indices, int indexCount, bool textured, const int* clip,
    std::vector<culling::Box>& covers)
{
    // An incomplete group of fewer than six indices at the end is ignored.
    for (int start = 0; start + 6 <= indexCount; start += 6) {
        auto rectangle = asPlainRectangle(vertices, indices + start, textured);
        // Only the vertex alpha is tested here; the texture's own alpha plays no part.
        if (!rectangle || rectangle->a != 0xFF) continue;
        // The unrounded extent is used, because which pixel centres lie inside depends on the
        // fractions.
        const auto box = boundsOf(vertices, indices + start, 6);
        if (!box) continue;
        const culling::Box cover = culling::wholePixelsOf(box->left, box->top, box->right, box->bottom, clip);
        // A box that is empty in either direction paints nothing and is left out.
        if (cover[0] < cover[2] && cover[1] < cover[3]) covers.push_back(cover);
    }
}

}
