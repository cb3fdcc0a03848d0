/*
 * Checks that ScriptedAudio accepts files by name and records plays without making a sound. The
 * fixture supplies two placeholder files and gathers log lines, and each test compares the
 * recorded lists with the calls it made. Names must be loaded before they are played.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <platform/Log.h>
#include <platform/scripted/ScriptedAudio.h>
#include <support/TempDirectory.h>

namespace {

class ScriptedAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Four bytes are no playable sound, so a successful load shows that the contents are not
        // decoded.
        std::ofstream(folder / "Add_Elf.wav") << "RIFF";
        std::ofstream(folder / "Back_Arrow.wav") << "RIFF";
        platform::setLogSink(
            [this](platform::LogLevel, std::string_view line) { logLines.emplace_back(line); });
    }
    void TearDown() override { platform::setLogSink({}); }
    std::string path(const char* file) const { return temp.file(file); }

    support::TempDirectory temp;
    // Refers into temp, which must therefore stay declared above it: members are initialised in
    // order of declaration.
    const std::filesystem::path& folder = temp.path();
    std::vector<std::string> logLines;
};

TEST_F(ScriptedAudioTest, RecordsPlaysInOrderAndLogsUnknownNames)
{
    platform::ScriptedAudio audio;
    ASSERT_TRUE(audio.loadSound("Add_Elf", path("Add_Elf.wav")));
    ASSERT_TRUE(audio.loadSound("Back_Arrow", path("Back_Arrow.wav")));
    audio.play("Back_Arrow");
    audio.play("Nope");
    audio.play("Add_Elf");
    audio.play("Back_Arrow");

    // The unknown name is missing from played() but kept in requested(), and the order and the
    // repeat survive in both.
    EXPECT_EQ(audio.played(), (std::vector<std::string> { "Back_Arrow", "Add_Elf", "Back_Arrow" }));
    EXPECT_EQ(
        audio.requested(), (std::vector<std::string> { "Back_Arrow", "Nope", "Add_Elf", "Back_Arrow" }));
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("Nope"), std::string::npos);
}

TEST_F(ScriptedAudioTest, MissingFileIsNotLoaded)
{
    platform::ScriptedAudio audio;
    EXPECT_FALSE(audio.loadSound("Gone", path("Gone.wav")));
    // The path exists but is a directory, so existence alone is not enough to load.
    EXPECT_FALSE(audio.loadSound("Folder", folder.string()));
    EXPECT_FALSE(audio.hasSound("Gone"));
    // One line for each refused load, counted before the play below, since playing an unknown name
    // logs as well.
    EXPECT_EQ(logLines.size(), 2u);
    audio.play("Gone");
    EXPECT_TRUE(audio.played().empty());
}

}
