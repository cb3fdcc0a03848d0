#pragma once

#include <filesystem>

namespace assetgen {

/// Lays every PNG of a folder out on one sheet over a checkerboard, each with its name, so the
/// whole set can be looked over at once. False with the reason on stderr when it cannot.
bool writeContactSheet(const std::filesystem::path& folder, const std::filesystem::path& sheet);

}
