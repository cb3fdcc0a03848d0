#pragma once

#include <filesystem>
#include <string>

namespace assetgen::dance {

/// The end card's thumbnail overlay: a 920 x 1035 PNG holding one 460 x 345 picture of the cast
/// elves per number of heads, each see-through only where its heads' faces show. Regions (top-left
/// corners): five heads (0, 0), four (460, 0), three (0, 345), two (460, 345), one (460, 679) with
/// (0, 690) laid over it.
bool writeOverlaySheet(const std::filesystem::path& path, std::string& error);

}
