/*
 * Checks the MD5 helper against known digests, through both its text and its byte overload, and
 * with bytes that are not text.
 */
#include <gtest/gtest.h>
#include <platform/Md5.h>
#include <vector>

using platform::md5Hex;

TEST(Md5Test, KnownDigestsInLowerCaseHex)
{
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(md5Hex(std::string_view(c.text)), c.digest);
        std::vector<uint8_t> bytes(c.text, c.text + std::char_traits<char>::length(c.text));
        EXPECT_EQ(md5Hex(std::span<const uint8_t>(bytes)), c.digest);
    }
}

TEST(Md5Test, BinaryBytesIncludingZeroAreAllHashed)
{
    const uint8_t bytes[] = { 0x00, 0xFF, 0x00, 0x80 };
    // The array starts with a zero byte, so a hash that stopped at zero would see every span here
    // as empty and give equal digests.
    EXPECT_NE(md5Hex(std::span(bytes, 4)), md5Hex(std::span(bytes, 3)));
    EXPECT_NE(md5Hex(std::span(bytes, 1)), md5Hex(std::string_view("")));
}
