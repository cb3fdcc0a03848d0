#pragma once

#include <cstdint>
#include <formats/FrameBarCode.h>
#include <span>
#include <vector>

namespace snowtrot {

/// The 12-bit frame number drawn under every video picture: 12 cells of 20 pixels side by side,
/// the most significant first, white for 1 and black for 0. Never instantiated.
class BarCode {
public:
    BarCode() = delete;

    static constexpr int NUM_BITS = formats::BAR_CODE_BITS;
    static constexpr int SIZE = formats::BAR_CODE_CELL_WIDTH;

    /// Twelve zeros.
    static std::vector<int> getEmptyCode();
    /// The bits read as a number, the first one most significant.
    static int toNum(std::span<const int> bits);
    /// The low 12 bits of `num`, most significant first.
    static std::vector<int> toBits(int num);
    /// A cell's bit from its sample pixel: blue / 255 rounded half up, so 128 and above read 1.
    static int bitOf(uint32_t argb) { return (argb & 0xFF) >= 128 ? 1 : 0; }
};

}
