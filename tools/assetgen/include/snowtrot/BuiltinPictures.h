#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace snowtrot {

/// The PNG bytes of a picture compiled into the app, by name: "Background1x", "Background2x"
/// (the launch picture, a full-frame 1400 x 1000 art-pixel canvas at 700 x 500 and 1400 x 1000
/// pixels) and "CandyBarAtlas1x", "CandyBarAtlas2x" (the progress bar, 328 x 40 and 656 x 80
/// pixels: the empty bar in the upper half, the full bar in the lower half). Empty for any other
/// name. The bytes live for the whole process.
std::span<const uint8_t> builtinPicture(std::string_view name);

}
