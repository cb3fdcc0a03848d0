#pragma once

#include <span>

// The end card's thumbnail, as the app composes it and the asset generator draws its overlay
// sheet for it: one source for both.
namespace formats {

/// Where the thumbnail puts a head: the head pixel (THUMBNAIL_HEAD_ANCHOR_X, _Y) scaled by `scale`
/// lands on (x, y); the head is drawn at THUMBNAIL_HEAD_STRETCH x `scale`, turned `degrees`
/// clockwise about its top-left corner.
struct ThumbnailSpot {
    double x;
    double y;
    double degrees;
    double scale;
};

inline constexpr double THUMBNAIL_HEAD_ANCHOR_X = 203;
inline constexpr double THUMBNAIL_HEAD_ANCHOR_Y = 468;
/// Heads are drawn a little larger than their spot's scale says.
inline constexpr double THUMBNAIL_HEAD_STRETCH = 1.04;
inline constexpr int THUMBNAIL_MOST_HEADS = 5;

namespace spots {
    inline constexpr ThumbnailSpot ONE[] = { { 230, 218, -0.868, 0.334 } };
    inline constexpr ThumbnailSpot TWO[] = { { 156, 214, -0.968, 0.281 }, { 300, 222, 0, 0.278 } };
    inline constexpr ThumbnailSpot THREE[]
        = { { 226, 251, 0, 0.244 }, { 136, 153, 0, 0.229 }, { 319, 152, 1, 0.229 } };
    inline constexpr ThumbnailSpot FOUR[]
        = { { 199, 255, 0, 0.23 }, { 103, 151, 0, 0.235 }, { 291, 148, 0, 0.234 }, { 381, 255, 0, 0.232 } };
    inline constexpr ThumbnailSpot FIVE[] = { { 229, 255, 0, 0.242 }, { 145, 152, 0, 0.239 },
        { 313, 151, 0, 0.233 }, { 69, 258, 0, 0.24 }, { 393, 257, 0, 0.239 } };
}

/// The spots of a casting of `heads` heads, in casting order; none outside 1 to 5.
constexpr std::span<const ThumbnailSpot> thumbnailSpots(int heads)
{
    switch (heads) {
    case 1:
        return spots::ONE;
    case 2:
        return spots::TWO;
    case 3:
        return spots::THREE;
    case 4:
        return spots::FOUR;
    case 5:
        return spots::FIVE;
    default:
        return {};
    }
}

}
