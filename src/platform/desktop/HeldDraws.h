#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <platform/Bitmap.h>
#include <vector>

/// The bookkeeping behind held draw calls, in plain pixel boxes (left, top, right, bottom): which
/// pixels a call can touch, which it paints opaque, and which of them later calls paint over, so
/// that the renderer shades only what stays visible.
namespace platform::culling {

using Box = std::array<int, 4>;

constexpr int CLEAR_BLOCK = 8; // texels a side
constexpr int CLEAR_BLOCKS_FROM = 256 * 256; // texels: smaller textures are not worth it
constexpr int SCREEN_TILE = 16; // pixels a side of the tiles a draw is cut into

struct Blocks {
    std::vector<bool> clear, opaque;
};

/// Per block of CLEAR_BLOCK x CLEAR_BLOCK texels, row by row, whether every texel is at zero
/// alpha and whether every one is at full alpha; none for small pictures or where `skip` says.
Blocks blocksOf(const Bitmap& bitmap, bool skip);

/// Where the pixels of an upright textured rectangle take their texels: a straight line each way.
struct TexelMap {
    double x0 = 0, perX = 0, y0 = 0, perY = 0; // texel coordinate at pixel coordinate 0, and per pixel
    int width = 0, height = 0; // texels
    float left = 0, top = 0, right = 0, bottom = 0; // the rectangle in pixels
};

/// Whether every block that `tile` (pixels) samples through `map` is marked in `blocks`.
bool allBlocks(const std::vector<bool>& blocks, const TexelMap& map, const Box& tile);

/// Tiles given row by row, joined into disjoint boxes: runs along a row, runs of the same width
/// one above the other.
std::vector<Box> boxesOf(const std::vector<Box>& tiles);

inline bool inside(const int* inner, const Box& outer)
{
    return inner[0] >= outer[0] && inner[1] >= outer[1] && inner[2] <= outer[2] && inner[3] <= outer[3];
}

/// The SCREEN_TILE tiles of a pixel box, row by row.
template <typename Visit> void forEachTile(const int* box, Visit visit)
{
    for (int y = box[1]; y < box[3]; y += SCREEN_TILE)
        for (int x = box[0]; x < box[2]; x += SCREEN_TILE)
            visit(Box { x, y, std::min(x + SCREEN_TILE, box[2]), std::min(y + SCREEN_TILE, box[3]) });
}

/// The pixels inside `clip` that a shape spanning left..right, top..bottom can touch: a pixel is
/// drawn when its centre is inside, and a pixel more on each side keeps to the safe side.
Box reachOf(float left, float top, float right, float bottom, const int* clip);
/// The pixels inside `clip` that lie wholly inside left..right, top..bottom.
Box wholePixelsOf(float left, float top, float right, float bottom, const int* clip);

/// What the culling knows of one held call.
struct HeldArea {
    int reach[4] = {}; // the pixels it can touch at most, inside its clip
    std::vector<Box> covers; // pixel boxes it paints opaque
    /// When not empty, the only pixel boxes it can change (disjoint): elsewhere its texture is
    /// transparent, so it is drawn once per box under that box as the clip.
    std::vector<Box> parts;
    /// For an upright rectangle at full alpha of a texture with opaque blocks: how it maps them,
    /// those blocks, and the pixels whose centres lie inside it within its clip.
    std::optional<TexelMap> opaqueMap;
    const std::vector<bool>* opaqueBlocks = nullptr;
    Box inner {};
};

/// The boxes of `area` where a texture with `clearBlocks`, mapped by `map`, shows anything, kept
/// in its parts; false when nothing of it shows.
bool visibleParts(const std::vector<bool>& clearBlocks, const TexelMap& map, HeldArea& area);

/// Whether a later call paints every pixel of `tile` opaque.
template <typename Iterator, typename AreaOf>
bool coveredLater(const Box& tile, Iterator later, Iterator end, AreaOf areaOf)
{
    for (; later != end; ++later) {
        const HeldArea& over = areaOf(*later);
        for (const auto& cover : over.covers)
            if (inside(tile.data(), cover)) return true;
        if (!over.opaqueMap || !inside(tile.data(), over.inner)) continue;
        if (over.opaqueBlocks && !over.opaqueBlocks->empty()
            && allBlocks(*over.opaqueBlocks, *over.opaqueMap, tile))
            return true;
    }
    return false;
}

/// Whether `draw` still changes a pixel once the later calls paint over it; where they hide some
/// of its tiles, its parts become the boxes left showing.
template <typename Iterator, typename AreaOf>
bool stillShows(HeldArea& draw, Iterator later, Iterator end, AreaOf areaOf)
{
    for (Iterator over = later; over != end; ++over)
        for (const auto& cover : areaOf(*over).covers)
            if (inside(draw.reach, cover)) return false;
    // Under a later picture that is opaque in places, only the tiles it leaves uncovered.
    bool underOpaqueBlocks = false;
    for (Iterator over = later; over != end && !underOpaqueBlocks; ++over) {
        const HeldArea& area = areaOf(*over);
        const auto& inner = area.inner;
        underOpaqueBlocks = area.opaqueMap && inner[0] < draw.reach[2] && draw.reach[0] < inner[2]
            && inner[1] < draw.reach[3] && draw.reach[1] < inner[3];
    }
    if (!underOpaqueBlocks) return true;
    std::vector<Box> tiles;
    bool someCovered = false;
    forEachTile(draw.reach, [&](const Box& tile) {
        if (!draw.parts.empty() && std::none_of(draw.parts.begin(), draw.parts.end(), [&](const Box& part) {
                return inside(tile.data(), part);
            }))
            return;
        if (coveredLater(tile, later, end, areaOf))
            someCovered = true;
        else
            tiles.push_back(tile);
    });
    if (tiles.empty()) return false;
    if (someCovered) draw.parts = boxesOf(tiles);
    return true;
}

}
