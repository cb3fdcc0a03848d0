#pragma once

#include <cairo.h>
#include <filesystem>
#include <formats/ThumbnailSpots.h>
#include <string>
#include <vector>

namespace assetgen::dance {

/// The end card's thumbnail overlay: a 920 x 1035 PNG holding one 460 x 345 picture of the cast
/// elves per number of heads, each see-through only where its heads' faces show. Regions (top-left
/// corners): five heads (0, 0), four (460, 0), three (0, 345), two (460, 345), one (460, 679) with
/// (0, 690) laid over it.
bool writeOverlaySheet(const std::filesystem::path& path, std::string& error);

using formats::ThumbnailSpot;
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
