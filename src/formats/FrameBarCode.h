#pragma once

// The frame number under every picture of the dance video, as the asset generator draws it and the
// app reads it back: one source for both.
namespace formats {

/// Bits of the frame number, the most significant first.
inline constexpr int BAR_CODE_BITS = 12;
/// Each bit is a cell this many pixels wide (at the video's 1x scale), side by side from x = 0.
inline constexpr int BAR_CODE_CELL_WIDTH = 20;
/// The strip of cells under the picture, this many pixels high (1x).
inline constexpr int BAR_CODE_STRIP_HEIGHT = 10;

}
