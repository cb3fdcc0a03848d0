#pragma once

#include <cairo.h>
#include <filesystem>
#include <string>
#include <vector>

namespace assetgen::dance {

/// The end card's thumbnail overlay: a 920 x 1035 PNG holding one 460 x 345 picture of the cast
/// elves per number of heads, each see-through only where its heads' faces show. Regions (top-left
/// corners): five heads (0, 0), four (460, 0), three (0, 345), two (460, 345), one (460, 679) with
/// (0, 690) laid over it.
bool writeOverlaySheet(const std::filesystem::path& path, std::string& error);

/// Where the end card's thumbnail puts a head: the head pixel (203, 468) scaled lands on (x, y);
/// the head is scaled by 1.04 x `scale` and turned `degrees` clockwise about its top-left corner.
struct ThumbnailSpot {
    double x;
    double y;
    double degrees;
    double scale;
};
/// Row n - 1 holds the spots for n heads, in casting order.
const std::vector<std::vector<ThumbnailSpot>>& thumbnailSpots();
/// Head-image pixels to thumbnail pixels.
cairo_matrix_t thumbnailHeadMatrix(const ThumbnailSpot& spot);

struct SheetRegion {
    int x;
    int y;
};
/// The sheet regions drawn over n heads, in drawing order (two for one head).
std::vector<SheetRegion> sheetRegions(int heads);
constexpr int THUMBNAIL_WIDTH = 460;
constexpr int THUMBNAIL_HEIGHT = 345;

}
