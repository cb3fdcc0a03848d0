/*
 * Runs SettingsManager against a real folder and checks both what getSetting returns and the exact
 * bytes saveSetting leaves in "app-settings". The settings live there as one AMF object of string
 * keys and string values, which the tests build by hand with bytesOf and the helpers below. Some
 * cases save first and then inspect the file. Others plant a file, with string references or
 * damage in it, and then read it through the class.
 */
#include "../StorageFixture.h"

#include <filesystem>
#include <platform/Files.h>
#include <platform/Log.h>
#include <snowtrot/utils/CacheManager.h>
#include <snowtrot/utils/SettingsManager.h>

using namespace snowtrot;
using testing_storage::bytesOf;

namespace {

const std::string AMF_HEADER { "\x0A\x0B\x01", 3 };
const std::string END { "\x01", 1 };
const std::string STRING_MARKER { "\x06", 1 };

// Encodes a short AMF string: one byte of length * 2 + 1, then the text, so "other" gets 5 * 2 + 1
// = 0x0B. The set low bit means the text follows; a clear one means a reference. The single byte
// limits the text to 63 characters, since AMF spreads longer lengths over more bytes.
std::string amfString(const std::string& text) { return std::string(1, char(text.size() * 2 + 1)) + text; }

class SettingsManagerTest : public testing_storage::StorageTest { };

}

TEST_F(SettingsManagerTest, FirstLaunchReadsEmptyAndCreatesNothing)
{
    EXPECT_EQ(SettingsManager::getSetting(SettingsManager::SETTING_LATEST_CASTING), "");
    // A read must not create the folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(folder()));
}

TEST_F(SettingsManagerTest, WritesTheSettingsObjectByteForByte)
{
    ASSERT_TRUE(SettingsManager::saveSetting("latestCasting", "-1%-1%-1%-1%-1"));
    auto first = fileBytes("app-settings");
    // 3 header bytes, 1 + 13 for the key, 1 marker, 1 + 14 for the value and 1 end byte make 34.
    EXPECT_EQ(first.size(), 34u);
    EXPECT_EQ(first,
        bytesOf({ AMF_HEADER, "\x1B", "latestCasting", STRING_MARKER, "\x1D", "-1%-1%-1%-1%-1", END }));

    ASSERT_TRUE(SettingsManager::saveSetting("latestCasting", "3%-1%-1%0%-1"));
    auto second = fileBytes("app-settings");
    // The new value is two characters shorter, so the file must shrink to 32 bytes with nothing
    // left of the old tail.
    EXPECT_EQ(second.size(), 32u);
    EXPECT_EQ(
        second, bytesOf({ AMF_HEADER, "\x1B", "latestCasting", STRING_MARKER, "\x19", "3%-1%-1%0%-1", END }));
    EXPECT_EQ(SettingsManager::getSetting("latestCasting"), "3%-1%-1%0%-1");
}

TEST_F(SettingsManagerTest, ASecondKeyKeepsTheFirstAndAKeySavedTwiceKeepsTheSecondValue)
{
    ASSERT_TRUE(SettingsManager::saveSetting("latestCasting", "0%1%2%3%4"));
    ASSERT_TRUE(SettingsManager::saveSetting("other", "x"));
    ASSERT_TRUE(SettingsManager::saveSetting("other", "y"));
    EXPECT_EQ(SettingsManager::getSetting("latestCasting"), "0%1%2%3%4");
    EXPECT_EQ(SettingsManager::getSetting("other"), "y");
    EXPECT_EQ(SettingsManager::getSetting("missing"), "");
    EXPECT_EQ(fileBytes("app-settings"),
        bytesOf({ AMF_HEADER, amfString("latestCasting"), STRING_MARKER, amfString("0%1%2%3%4"),
            amfString("other"), STRING_MARKER, amfString("y"), END }));
}

TEST_F(SettingsManagerTest, ReadsStringReferencesInKeysAndValues)
{
    // Member 1: "k" = "latestCasting"; member 2: the key refers back to string 1 ("latestCasting"),
    // member 3: "copy" = a reference to string 2 ("1%1%1%1%1").
    writeFile("app-settings",
        bytesOf({ AMF_HEADER, amfString("k"), STRING_MARKER, amfString("latestCasting"), "\x02",
            STRING_MARKER, amfString("1%1%1%1%1"), amfString("copy"), STRING_MARKER, "\x04", END }));
    // Keys and values share one string table, counted from 0. The byte 0x02 is index 1 shifted
    // left by one, and 0x04 is index 2.
    EXPECT_EQ(SettingsManager::getSetting("latestCasting"), "1%1%1%1%1");
    EXPECT_EQ(SettingsManager::getSetting("copy"), "1%1%1%1%1");
    EXPECT_EQ(SettingsManager::getSetting("k"), "latestCasting");
}

TEST_F(SettingsManagerTest, AnUndecodableFileReadsEmptyIsLoggedAndIsReplacedOnTheNextSave)
{
    std::vector<std::string> errors;
    platform::setLogSink([&](platform::LogLevel level, std::string_view line) {
        if (level == platform::LogLevel::Error) errors.emplace_back(line);
    });
    // In turn: no bytes at all; a key that announces 13 characters (0x1B) but ends after two;
    // bytes that don't begin with the object header; and a string where the object should be.
    const std::vector<std::vector<uint8_t>> damaged {
        {},
        { 0x0A, 0x0B, 0x01, 0x1B, 'l', 'a' },
        { 0xFF, 0x00, 0x13 },
        bytesOf({ "\x06", amfString("not an object") }),
    };
    for (const auto& bytes : damaged) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        writeFile("app-settings", bytes);
        // Cleared for each case, so that an error logged for an earlier one can't satisfy the
        // check below.
        errors.clear();
        EXPECT_EQ(SettingsManager::getSetting("latestCasting"), "");
        EXPECT_FALSE(errors.empty());
        ASSERT_TRUE(SettingsManager::saveSetting("latestCasting", "-1%-1%-1%-1%-1"));
        // 34 bytes is the size of a file with this one member, so nothing of the damaged content
        // was carried over.
        EXPECT_EQ(fileBytes("app-settings").size(), 34u);
        EXPECT_EQ(SettingsManager::getSetting("latestCasting"), "-1%-1%-1%-1%-1");
    }
    // The sink writes to the local errors vector, so it has to go before the test returns.
    platform::setLogSink({});
}

TEST_F(SettingsManagerTest, AFailedSaveIsReportedAndLeavesTheOldFile)
{
    ASSERT_TRUE(SettingsManager::saveSetting("latestCasting", "-1%-1%-1%-1%-1"));
    auto before = fileBytes("app-settings");
    // A folder where the temporary file should go makes the write fail, even for root.
    std::filesystem::create_directories(platform::files::temporaryPathFor(path("app-settings")));
    EXPECT_FALSE(SettingsManager::saveSetting("latestCasting", "0%0%0%0%0"));
    EXPECT_EQ(fileBytes("app-settings"), before);
    // The rejected value must not show up in later reads either.
    EXPECT_EQ(SettingsManager::getSetting("latestCasting"), "-1%-1%-1%-1%-1");
}
