#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace assetgen::dance {

/// Encodes mono 16-bit samples at `rate` as AAC of `bitRate` bits a second into an MP4 file,
/// through its partial name; false with the reason in `error` when it cannot.
bool writeAacSoundTrack(const std::filesystem::path& path, const std::vector<int16_t>& samples, int rate,
    int bitRate, std::string& error);

}
