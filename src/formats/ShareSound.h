#pragma once

// The dance's sound for the share video. Every make has the same sound, so the asset generator
// encodes it once and each render copies it as it is.
namespace formats {

/// AAC in an MP4 file, under the install folder.
inline constexpr const char* SHARE_SOUND_FILE = "videos/render-sound.m4a";
/// Bits a second of the encoded sound.
inline constexpr int SHARE_SOUND_BIT_RATE = 128000;

}
