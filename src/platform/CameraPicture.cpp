/*
 * Resamples one picture to the size of another by bilinear filtering. The positions and weights
 * are worked out once per column and once per row, and the pixel loop then mixes four source
 * pixels for each target pixel, first across and then down. Only integer arithmetic runs per
 * pixel.
 */
#include "CameraPicture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

    struct Tap {
        int first;
        int second;
        uint32_t weight; // of `second`, 0-256
    };

    std::vector<Tap> taps(int sourceSize, int targetSize)
    {
        std::vector<Tap> result(targetSize);
        double ratio = double(sourceSize) / targetSize;
        for (int i = 0; i < targetSize; ++i) {
            // Pixel centres are matched, not corners: going from 4 to 2 pixels, target 0 lands at
            // 0.5 and takes half each of source 0 and 1. Going from 2 to 4 it lands at -0.25,
            // which the clamp holds at pixel 0.
            double at = std::clamp((i + 0.5) * ratio - 0.5, 0.0, double(sourceSize - 1));
            int first = static_cast<int>(at);
            int second = std::min(first + 1, sourceSize - 1);
            result[i] = { first, second, static_cast<uint32_t>(std::lround((at - first) * 256)) };
        }
        return result;
    }

    uint32_t blend(uint32_t a, uint32_t b, uint32_t weight)
    {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
            // The two weights sum to 256 and 128 rounds to nearest, so a channel peaks at (255 *
            // 256 + 128) >> 8 = 255 and cannot spill into its neighbour.
            out |= ((ca * (256 - weight) + cb * weight + 128) >> 8) << shift;
        }
        return out;
    }

}

void stretchPicture(const Bitmap& source, Bitmap& target)
{
    // Leaves the target as it was, and keeps zero sizes from the division and the clamp in `taps`.
    if (source.isEmpty() || target.isEmpty()) return;
    const int sourceWidth = source.width(), targetWidth = target.width(), targetHeight = target.height();
    auto columns = taps(sourceWidth, targetWidth);
    auto rows = taps(source.height(), targetHeight);
    const auto& in = source.pixels();
    auto& out = target.pixels();
    for (int y = 0; y < targetHeight; ++y) {
        const uint32_t* top = &in[size_t(rows[y].first) * sourceWidth];
        const uint32_t* bottom = &in[size_t(rows[y].second) * sourceWidth];
        uint32_t* line = &out[size_t(y) * targetWidth];
        for (int x = 0; x < targetWidth; ++x) {
            const Tap& column = columns[x];
            uint32_t upper = blend(top[column.first], top[column.second], column.weight);
            uint32_t lower = blend(bottom[column.first], bottom[column.second], column.weight);
            line[x] = blend(upper, lower, rows[y].weight);
        }
    }
}

}
