/*
 * Checks the conversion between a number and its list of twelve bits in both directions, and the
 * rule that turns one pixel into a bit. The tests call static functions and share no objects, so
 * none depends on another having run.
 */
#include <gtest/gtest.h>
#include <snowtrot/utils/BarCode.h>
#include <vector>

using snowtrot::BarCode;

TEST(BarCode, EveryNumberRoundTripsThroughItsTwelveBits)
{
    // Twelve bits hold 0 to 4095, so the loop covers the full range. The size is asserted as well,
    // because a list of another length could still convert back to the same number.
    for (int number = 0; number < 4096; ++number) {
        const std::vector<int> bits = BarCode::toBits(number);
        ASSERT_EQ(bits.size(), size_t(BarCode::NUM_BITS));
        ASSERT_EQ(BarCode::toNum(bits), number);
    }
    EXPECT_EQ(BarCode::getEmptyCode(), std::vector<int>(12, 0));
    EXPECT_EQ(BarCode::toNum(BarCode::getEmptyCode()), 0);
}

TEST(BarCode, TheFirstBitIsTheMostSignificant)
{
    struct Case {
        std::vector<int> bits;
        int number;
    };
    // 733 is 512 + 128 + 64 + 16 + 8 + 4 + 1; its uneven pattern would expose a reversed bit
    // order.
    const Case cases[] = {
        { { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1 }, 1 },
        { { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 2048 },
        { { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 }, 4095 },
        { { 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1 }, 5 },
        { { 0, 0, 1, 0, 1, 1, 0, 1, 1, 1, 0, 1 }, 733 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(BarCode::toNum(c.bits), c.number);
        EXPECT_EQ(BarCode::toBits(c.number), c.bits);
    }
    // Past 12 bits only the low twelve are written; a shorter list reads by its own length.
    EXPECT_EQ(BarCode::toBits(4096 + 5), BarCode::toBits(5));
    EXPECT_EQ(BarCode::toNum(std::vector<int> { 1, 0, 1 }), 5);
}

TEST(BarCode, ACellReadsOneFromBlue128AndTheOtherChannelsDoNotMatter)
{
    struct Case {
        uint32_t pixel;
        int bit;
    };
    // Blue 0x7F is 127 and 0x80 is 128, the two sides of the threshold.
    const Case cases[] = {
        { 0xFF00007F, 0 },
        { 0xFF000080, 1 },
        { 0xFFFFFF7F, 0 },
        { 0x00000080, 1 },
        { 0xFFFFFFFF, 1 },
        { 0xFF000000, 0 },
        { 0xFFFF00FE, 1 },
        { 0x80FFFF00, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixel);
        EXPECT_EQ(BarCode::bitOf(c.pixel), c.bit);
    }
}
