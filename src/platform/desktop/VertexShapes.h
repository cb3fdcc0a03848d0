#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <platform/desktop/HeldDraws.h>
#include <vector>

struct SDL_Vertex;

/// What the GL device reads from a draw call's converted vertices (output pixels): the upright
/// rectangles among its triangles, where they take their texels, and the pixels they paint.
namespace platform::shapes {

/// Two triangles that make an upright rectangle of one colour, in whole output pixels.
struct PlainRectangle {
    int x = 0, y = 0, width = 0, height = 0; // pixels
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1; // the texture's part, 0..1 each way
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

/// Two triangles (six indices) that make an upright rectangle of one colour whose texture runs
/// along the axes, unflipped and inside the texture; none for anything else. Untextured, the
/// texture coordinates are not looked at.
std::optional<PlainRectangle> asPlainRectangle(const SDL_Vertex* vertices, const int* six, bool textured);

/// The smallest box around the indexed positions; none when one of them is not a finite number.
struct Bounds {
    float left = 0, top = 0, right = 0, bottom = 0;
};
std::optional<Bounds> boundsOf(const SDL_Vertex* vertices, const int* indices, int indexCount);

/// Whether six indices make an upright rectangle of a `width` x `height` texture whose every pixel
/// centre lands on a texel centre: whole pixels, one texel each, starting at a whole texel. The
/// rectangle's extent is that of all `vertexCount` vertices.
bool isTexelPerPixel(const SDL_Vertex* vertices, size_t vertexCount, const int* six, int width, int height);

/// Where the pixels of such an upright rectangle take their texels; none when the six indices make
/// none.
std::optional<culling::TexelMap> texelMap(
    const SDL_Vertex* vertices, size_t vertexCount, const int* six, int width, int height);

/// The pixel boxes inside `clip` that the call's upright rectangles at full alpha (each six indices
/// in turn) paint whole, added to `covers`: a pixel is painted when its centre is inside.
void addCovers(const SDL_Vertex* vertices, const int* indices, int indexCount, bool textured, const int* clip,
    std::vector<culling::Box>& covers);

}
