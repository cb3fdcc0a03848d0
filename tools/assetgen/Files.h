#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace assetgen {

/// Where a file is written until it is whole. The app, the tests and the other builds that share
/// an install directory read the old file or the new one, never one half written.
std::filesystem::path partialName(const std::filesystem::path& file);

/// Puts a finished partial file in the place of `file` in one step; false, said on stderr, when it
/// cannot, and then the partial file is removed.
bool putInPlace(const std::filesystem::path& partial, const std::filesystem::path& file);

/// Writes `bytes` as `file` through its partial name, making the folder first; false, said on
/// stderr, when it cannot.
bool writeWhole(const std::filesystem::path& file, std::span<const uint8_t> bytes);
bool writeWhole(const std::filesystem::path& file, std::string_view text);

}
