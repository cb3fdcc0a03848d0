/*
 * Turns numbers into bit lists of fixed length, highest bit first, and back.
 */
#include "BarCode.h"

namespace snowtrot {

std::vector<int> BarCode::getEmptyCode() { return std::vector<int>(NUM_BITS, 0); }

int BarCode::toNum(std::span<const int> bits)
{
    int number = 0;
    // Doubling moves the earlier bits up: 1, 0, 1 runs through 1, 2, 5.
    for (int bit : bits)
        number = number * 2 + bit;
    return number;
}

std::vector<int> BarCode::toBits(int num)
{
    std::vector<int> bits(NUM_BITS, 0);
    const unsigned value = unsigned(num);
    for (int i = 0; i < NUM_BITS; ++i)
        bits[size_t(i)] = int((value >> (NUM_BITS - 1 - i)) & 1u);
    return bits;
}

}
