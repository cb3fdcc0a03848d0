/*
 * Runs platform::MixerAudio against sound files written on the spot. The fixture fills a temporary
 * folder with one valid tone and two files that must fail to load, and collects log lines in a
 * vector, so a test can check both what the mixer reports and what it logs. Sounds are loaded
 * under a name and then played by that name, while music is a sample buffer handed over with
 * setMusic and started at a position in seconds. Three of the four tests ask for a silent mixer,
 * so their results do not depend on sound hardware.
 */
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <platform/Log.h>
#include <platform/desktop/MixerAudio.h>
#include <support/TempDirectory.h>
#include <vector>

namespace {

// Puts the lowest byte first, whatever the byte order of the machine: 4446 (0x115E) in 4 bytes
// becomes 5E 11 00 00. The count must not exceed 4, since shifting a 32-bit value by 32 or more is
// undefined.
void writeLittleEndian(std::ofstream& out, uint32_t value, int bytes)
{
    for (int index = 0; index < bytes; ++index)
        out.put(char((value >> (8 * index)) & 0xFF));
}

/// A short mono 16-bit PCM tone.
void writeWav(const std::string& path, int samples)
{
    std::ofstream out(path, std::ios::binary);
    // Each sample takes two bytes, so the fixture's 2205 samples make 4410 bytes, a tenth of a
    // second at 22050 Hz.
    const uint32_t dataBytes = uint32_t(samples) * 2;
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 bytes of "WAVE", 24 of format chunk and 8
    // of data header give the 36.
    writeLittleEndian(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    // Length of the format fields that follow: 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes.
    writeLittleEndian(out, 16, 4);
    writeLittleEndian(out, 1, 2); // PCM
    writeLittleEndian(out, 1, 2); // mono
    writeLittleEndian(out, 22050, 4);
    // Bytes per second, which must agree with the rate above and the 2-byte frame size below.
    writeLittleEndian(out, 22050 * 2, 4);
    writeLittleEndian(out, 2, 2);
    writeLittleEndian(out, 16, 2);
    out.write("data", 4);
    writeLittleEndian(out, dataBytes, 4);
    // A sawtooth that climbs from -15000 to 14400 and restarts every 50 samples. Negative samples
    // sign-extend when widened, so the mask keeps the low 16 bits: -15000 is stored as 0xC568.
    for (int index = 0; index < samples; ++index)
        writeLittleEndian(out, uint32_t(int16_t((index % 50) * 600 - 15000)) & 0xFFFF, 2);
}

class MixerAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeWav(temp.file("Add_Elf.wav"), 2205);
        std::ofstream(temp.file("broken.wav"), std::ios::binary) << "RIFF\x10\0\0\0WAVEjunkjunkjunk";
        std::ofstream(temp.file("notes.txt")) << "not a sound";
        platform::setLogSink(
            [this](platform::LogLevel, std::string_view line) { logLines.emplace_back(line); });
    }
    // The sink holds a pointer to this fixture, so it is removed before the fixture goes; a later
    // log line would otherwise write into a destroyed vector.
    void TearDown() override { platform::setLogSink({}); }

    support::TempDirectory temp;
    std::vector<std::string> logLines;
};

TEST_F(MixerAudioTest, SilentMixerStillDecodesAndAcceptsPlays)
{
    platform::MixerAudio audio(platform::MixerAudio::Options { .silent = true });
    EXPECT_TRUE(audio.isSilent());
    ASSERT_TRUE(audio.loadSound("Add_Elf", temp.file("Add_Elf.wav")));
    EXPECT_TRUE(audio.hasSound("Add_Elf"));
    audio.play("Add_Elf");
    audio.play("Add_Elf");
    // Plays are counted although the mixer is silent, and repeating a name counts again.
    EXPECT_EQ(audio.playCount(), 2);
}

TEST_F(MixerAudioTest, BadFilesAndUnknownNamesAreLoggedAndPlayNothing)
{
    platform::MixerAudio audio(platform::MixerAudio::Options { .silent = true });
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        { "Missing", temp.file("missing.wav") },
        { "Broken", temp.file("broken.wav") },
        { "Text", temp.file("notes.txt") },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Cleared for each case, so the size check below counts only the lines of this one load.
        logLines.clear();
        EXPECT_FALSE(audio.loadSound(test.name, test.path));
        EXPECT_FALSE(audio.hasSound(test.name));
        // Exactly one line per failure. The assertion also stops the test before logLines[0] is
        // read from an empty vector.
        ASSERT_EQ(logLines.size(), 1u);
        EXPECT_NE(logLines[0].find(test.name), std::string::npos);
    }
    logLines.clear();
    audio.play("Back_Arrow");
    EXPECT_EQ(audio.playCount(), 0);
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("Back_Arrow"), std::string::npos);
}

TEST_F(MixerAudioTest, WithoutAnAudioDeviceItFallsBackToSilence)
{
    // On a machine without sound hardware this is the silent path; with one it plays for real.
    platform::MixerAudio audio;
    // Nothing here asks isSilent(), because loading, refusing and counting must come out the same
    // with or without a device.
    EXPECT_TRUE(audio.loadSound("Add_Elf", temp.file("Add_Elf.wav")));
    EXPECT_FALSE(audio.loadSound("Broken", temp.file("broken.wav")));
    audio.play("Add_Elf");
    EXPECT_EQ(audio.playCount(), 1);
}

}

TEST_F(MixerAudioTest, TheMusicPlaysFromAPositionOnAChannelNoSoundTakes)
{
    platform::MixerAudio audio(platform::MixerAudio::Options { .silent = true, .channels = 2 });
    ASSERT_TRUE(audio.loadSound("Add_Elf", temp.file("Add_Elf.wav")));
    auto track = std::make_shared<platform::AudioTrack>();
    track->sampleRate = 22050;
    track->channels = 1;
    // 88200 mono samples at 22050 Hz last 4 seconds, so the positions 1.5 and 0.5 used below lie
    // inside the track, and 4.5 and 4.2 beyond its end.
    track->samples.assign(22050 * 4, 1000);
    audio.playMusic(0); // nothing set yet: nothing plays
    EXPECT_FALSE(audio.isMusicPlaying());
    audio.setMusic(track);
    audio.playMusic(1.5);
    EXPECT_TRUE(audio.isMusicPlaying());
    // Every sound channel busy and more sounds asked for: the music plays on.
    for (int i = 0; i < 6; ++i)
        audio.play("Add_Elf");
    EXPECT_TRUE(audio.isMusicPlaying());
    audio.pauseMusic();
    EXPECT_FALSE(audio.isMusicPlaying());
    audio.playMusic(0.5);
    EXPECT_TRUE(audio.isMusicPlaying());
    audio.playMusic(4.5); // past the end
    EXPECT_FALSE(audio.isMusicPlaying());
    // In step with the picture it plays on; told it has drifted (here past its end), it moves.
    audio.playMusic(0);
    audio.keepMusicAt(0.05);
    EXPECT_TRUE(audio.isMusicPlaying());
    audio.keepMusicAt(4.2);
    EXPECT_FALSE(audio.isMusicPlaying());
    audio.playMusic(0);
    // The music is started again just before, so this shows that taking the track away stops it.
    audio.setMusic(nullptr);
    EXPECT_FALSE(audio.isMusicPlaying());
}
