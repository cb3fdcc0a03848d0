#pragma once

#include <filesystem>

namespace assetgen {

/// Writes everything that comes from the dance model into the install directory:
/// "videos/render-hd-x1.flv", "videos/render-hd-x2.flv", the share video's sound
/// "videos/render-sound.m4a", "json/render.json" and the thumbnail overlay sheet
/// "images/thumbnail-overlay.png". Frames are drawn on `threads` workers.
/// Returns false (with the reason logged on stderr) when any file cannot be written.
bool writeDance(const std::filesystem::path& installDir, int threads);

/// Reads the written dance back and lays it out for looking over, in `contactDir`: frames 0, 240
/// and 600 of each video over a checkerboard with a red cross on every head pivot
/// ("dance-frame-0240.png", "-2x" for the 2x file), the same frames composed with stand-in heads as
/// the player composes them ("...-heads.png"), and the five end-card thumbnails
/// ("dance-thumbnails.png"). False with the reason on stderr when it cannot.
bool writeDanceContactSheets(
    const std::filesystem::path& installDir, const std::filesystem::path& contactDir);

}
