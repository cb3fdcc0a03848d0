/*
 * Reduces a texture to flags per block of texels, then uses them to tell which screen tiles a draw
 * leaves untouched or hides. A pixel tile is mapped back to the blocks it may sample, and the
 * tiles that still matter are joined into few boxes. Rounding leans towards drawing too much: what
 * a shape may touch grows outward, what it surely fills shrinks inward. Nothing is kept between
 * calls.
 */
#include "HeldDraws.h"

#include <cmath>
#include <utility>

namespace platform::culling {

Blocks blocksOf(const Bitmap& bitmap, bool skip)
{
    // The result is then two empty vectors, which a caller must test for: allBlocks indexes its
    // blocks without a bounds check.
    if (skip || bitmap.width() * bitmap.height() < CLEAR_BLOCKS_FROM) return {};
    const int width = bitmap.width(), height = bitmap.height();
    const int wide = (width + CLEAR_BLOCK - 1) / CLEAR_BLOCK;
    const int high = (height + CLEAR_BLOCK - 1) / CLEAR_BLOCK;
    Blocks blocks { std::vector<bool>(size_t(wide * high), true),
        std::vector<bool>(size_t(wide * high), true) };
    // One running AND and OR per block column, so that texels are read in memory order, a whole
    // row at a time.
    std::vector<uint32_t> all(static_cast<size_t>(wide)), any(static_cast<size_t>(wide));
    for (int by = 0; by < high; ++by) {
        std::fill(all.begin(), all.end(), 0xFFFFFFFFu);
        std::fill(any.begin(), any.end(), 0u);
        for (int y = by * CLEAR_BLOCK; y < std::min(height, (by + 1) * CLEAR_BLOCK); ++y) {
            const uint32_t* row = bitmap.pixels().data() + size_t(y) * size_t(width);
            for (int bx = 0, x = 0; bx < wide; ++bx) {
                uint32_t every = all[size_t(bx)], some = any[size_t(bx)];
                for (const int end = std::min(width, x + CLEAR_BLOCK); x < end; ++x) {
                    every &= row[x];
                    some |= row[x];
                }
                all[size_t(bx)] = every;
                any[size_t(bx)] = some;
            }
        }
        for (int bx = 0; bx < wide; ++bx) {
            const size_t block = size_t(by) * size_t(wide) + size_t(bx);
            // Alpha is the top byte: an OR below 0x01000000 means no texel had any alpha bit set,
            // an AND from 0xFF000000 up means each had all eight.
            blocks.clear[block] = any[size_t(bx)] < 0x01000000;
            blocks.opaque[block] = all[size_t(bx)] >= 0xFF000000;
        }
    }
    return blocks;
}

namespace {

    /// The blocks that pixels first..last (inclusive) of one axis may sample: the texels under their
    /// centres, the neighbours a linear filter mixes in, and more for rounding.
    std::pair<int, int> blockSpan(double texel0, double perPixel, int first, int last, int size)
    {
        // With texel0 0 and perPixel 0.5, pixels 0 to 15 have centres at texels 0.25 to 7.75;
        // widened and clamped that is 0 to 9, so blocks 0 and 1. A mirrored map has a negative
        // perPixel, hence the min and max.
        const double a = texel0 + (first + 0.5) * perPixel, b = texel0 + (last + 0.5) * perPixel;
        const int low = std::clamp(int(std::floor(std::min(a, b))) - 2, 0, size - 1);
        const int highest = std::clamp(int(std::floor(std::max(a, b))) + 2, 0, size - 1);
        return { low / CLEAR_BLOCK, highest / CLEAR_BLOCK };
    }

}

bool allBlocks(const std::vector<bool>& blocks, const TexelMap& map, const Box& tile)
{
    const int wide = (map.width + CLEAR_BLOCK - 1) / CLEAR_BLOCK;
    // A tile's right and bottom are exclusive, so its last pixel is one less.
    const auto rows = blockSpan(map.y0, map.perY, tile[1], tile[3] - 1, map.height);
    const auto columns = blockSpan(map.x0, map.perX, tile[0], tile[2] - 1, map.width);
    for (int by = rows.first; by <= rows.second; ++by)
        for (int bx = columns.first; bx <= columns.second; ++bx)
            if (!blocks[size_t(by) * size_t(wide) + size_t(bx)]) return false;
    return true;
}

std::vector<Box> boxesOf(const std::vector<Box>& tiles)
{
    std::vector<Box> runs, boxes;
    for (const auto& tile : tiles) {
        // Comparing with the last run alone is enough because tiles arrive row by row, left to
        // right.
        if (!runs.empty() && runs.back()[1] == tile[1] && runs.back()[2] == tile[0])
            runs.back()[2] = tile[2];
        else
            runs.push_back(tile);
    }
    for (const auto& run : runs) {
        // A run extends a box only if it has the same left and right and starts where the box
        // ends, so boxes never overlap.
        auto above = std::find_if(boxes.begin(), boxes.end(),
            [&](const Box& box) { return box[0] == run[0] && box[2] == run[2] && box[3] == run[1]; });
        if (above != boxes.end())
            (*above)[3] = run[3];
        else
            boxes.push_back(run);
    }
    return boxes;
}

Box reachOf(float left, float top, float right, float bottom, const int* clip)
{
    // A span of 10.2 to 20.5 reaches from 9 to 22. Outside the clip the box comes out empty or
    // inverted, and forEachTile then visits nothing.
    return { std::max(clip[0], int(std::floor(left)) - 1), std::max(clip[1], int(std::floor(top)) - 1),
        std::min(clip[2], int(std::ceil(right)) + 1), std::min(clip[3], int(std::ceil(bottom)) + 1) };
}

Box wholePixelsOf(float left, float top, float right, float bottom, const int* clip)
{
    // Here 10.2 to 20.5 gives 11 to 20.
    return { std::max(clip[0], int(std::ceil(left))), std::max(clip[1], int(std::ceil(top))),
        std::min(clip[2], int(std::floor(right))), std::min(clip[3], int(std::floor(bottom))) };
}

bool visibleParts(const std::vector<bool>& clearBlocks, const TexelMap& map, HeldArea& area)
{
    std::vector<Box> tiles;
    forEachTile(area.reach, [&](const Box& tile) {
        if (!allBlocks(clearBlocks, map, tile)) tiles.push_back(tile);
    });
    area.parts = boxesOf(tiles);
    // This must come before the clearing below, since empty parts otherwise stand for the whole
    // draw.
    if (area.parts.empty()) return false;
    // One box the size of the whole draw is the draw itself.
    if (area.parts.size() == 1 && std::equal(area.parts[0].begin(), area.parts[0].end(), area.reach))
        area.parts.clear();
    return true;
}

}
