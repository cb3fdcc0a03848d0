#pragma once

#include <filesystem>

namespace assetgen {

/// Lays every PNG of a folder out over a checkerboard, each with its name and pixel size, so the
/// whole set can be looked over at once. A set too tall for one page goes on numbered pages
/// ("textures-1x-1.png", ...). False with the reason on stderr when it cannot.
bool writeContactSheet(const std::filesystem::path& folder, const std::filesystem::path& sheet);

}
