/*
 * Checks each sound in a fixed list by reading the bytes of its installed WAV file. The test goes
 * through the header fields in order, then measures the samples for length, loudness and quiet
 * ends. The size check has to come first, since the helpers that read numbers and tags do no
 * bounds checks of their own.
 */
#include "AssetFiles.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using namespace assetgen::testing;

namespace {

const char* const APP_SOUNDS[] = {
    "Add_Elf",
    "Add_Photo_Appear",
    "Add_Photo_Button",
    "Back_Arrow",
    "Cast_Success",
    "Dance",
    "Delete_X",
    "Elf_Add",
    "Elf_Rotate",
    "Error",
    "Home_Screen_Appear",
    "Question_Mark_Button_002",
    "Question_Mark_Button_Reverse",
    "Trash_Can",
    "Trash_Can_X",
};

// WAV numbers are little-endian: the bytes 22 56 00 00 read as 0x5622, which is 22050.
uint32_t wavU32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16
        | uint32_t(bytes[at + 3]) << 24;
}
uint16_t wavU16(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint16_t(bytes[at] | bytes[at + 1] << 8);
}
std::string wavTag(const std::vector<uint8_t>& bytes, size_t at)
{
    return { bytes.begin() + long(at), bytes.begin() + long(at) + 4 };
}

}

TEST(Sounds, EverySoundTheAppPlaysIsAShortAudiblePcmWav)
{
    for (const char* name : APP_SOUNDS) {
        SCOPED_TRACE(name);
        const auto bytes = readBytes(installDir() / "audio" / (std::string(name) + ".wav"));
        ASSERT_GE(bytes.size(), 44u) << "missing or truncated";
        EXPECT_EQ(wavTag(bytes, 0), "RIFF");
        EXPECT_EQ(wavU32(bytes, 4), bytes.size() - 8);
        EXPECT_EQ(wavTag(bytes, 8), "WAVE");
        EXPECT_EQ(wavTag(bytes, 12), "fmt ");
        EXPECT_EQ(wavU16(bytes, 20), 1) << "PCM";
        EXPECT_EQ(wavU16(bytes, 22), 1) << "mono";
        const uint32_t rate = wavU32(bytes, 24);
        EXPECT_TRUE(rate == 22050 || rate == 44100) << rate;
        EXPECT_EQ(wavU32(bytes, 28), rate * 2) << "byte rate";
        EXPECT_EQ(wavU16(bytes, 32), 2) << "block align";
        EXPECT_EQ(wavU16(bytes, 34), 16) << "bits";
        // The samples must begin at byte 44, so a file with another chunk before its data stops
        // here.
        ASSERT_EQ(wavTag(bytes, 36), "data");
        const uint32_t dataSize = wavU32(bytes, 40);
        ASSERT_EQ(dataSize, bytes.size() - 44);

        // Two bytes a sample: 22050 bytes at 22050 Hz last half a second.
        const double seconds = dataSize / 2.0 / rate;
        EXPECT_GE(seconds, 0.08);
        EXPECT_LE(seconds, 1.5);
        int peak = 0;
        // The cast to int16_t restores the sign: 0xFFFF counts as -1, not 65535.
        for (size_t at = 44; at + 1 < bytes.size(); at += 2)
            peak = std::max(peak, std::abs(int(int16_t(wavU16(bytes, at)))));
        EXPECT_GT(peak, 8000) << "too quiet to hear";
        EXPECT_LT(peak, 32767) << "clipped";
        // Starts and ends quietly, so playing it does not click.
        EXPECT_LT(std::abs(int(int16_t(wavU16(bytes, 44)))), 500);
        EXPECT_LT(std::abs(int(int16_t(wavU16(bytes, bytes.size() - 2)))), 500);
    }
}
