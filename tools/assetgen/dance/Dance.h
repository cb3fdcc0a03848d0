#pragma once

#include <filesystem>

namespace assetgen {

/// Writes everything that comes from the dance model into the install directory:
/// "videos/render-hd-x1.flv", "videos/render-hd-x2.flv", "json/render.json" and the thumbnail
/// overlay sheet "images/thumbnail-overlay.png". Frames are drawn on `threads` workers.
/// Returns false (with the reason logged on stderr) when any file cannot be written.
bool writeDance(const std::filesystem::path& installDir, int threads);

}
