#pragma once

#include <filesystem>

namespace assetgen {

/// Composes the app's screens and modals from the written 2x textures, laid out as the app lays
/// them out, at 480 x 320 and 568 x 320 design units ("screen-casting-568.png", ...), so that the
/// art can be checked in place. False with the reason on stderr when a picture cannot be written.
bool writeScreenPreviews(
    const std::filesystem::path& installDir, const std::filesystem::path& outDir, int threads);

}
