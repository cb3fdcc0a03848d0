#pragma once

#include <cstdint>
#include <vector>

namespace assetgen::dance {

/// The dance's music: the traditional carol "Deck the Halls", arranged for a bell lead, an
/// oom-pah bass, off-beat chords and sleigh bells, twice through after a bar of bells, ending on a
/// ringing chord. Mono 16-bit samples at SOUND_RATE, exactly `seconds` long.
std::vector<int16_t> danceMusic(double seconds);

}
