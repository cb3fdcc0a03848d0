#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <platform/Log.h>
#include <platform/desktop/DesktopAnalytics.h>
#include <support/TempDirectory.h>
#include <vector>

using namespace platform;

namespace {

std::vector<nlohmann::json> readLines(const std::string& path)
{
    std::vector<nlohmann::json> lines;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
        lines.push_back(nlohmann::json::parse(line));
    return lines;
}

TEST(DesktopAnalyticsTest, AppendsOneJsonLinePerHitWithOnlyTheFieldsGiven)
{
    support::TempDirectory storage;
    {
        DesktopAnalytics analytics(storage.string());
        ASSERT_TRUE(analytics.isSupported());
        AnalyticsTracker* tracker = analytics.tracker("UA-1");
        ASSERT_NE(tracker, nullptr);
        EXPECT_EQ(analytics.tracker("UA-1"), tracker) << "one tracker per id";
        tracker->setAppVersion("android-1.0.2");
        tracker->setAppName("Snowtrot");
        tracker->sendView("Home");
        tracker->sendEvent("InfoScreen", "FAQ");
        tracker->sendEvent("EndScreen", "ContinueToQuibbo", std::string("see-all"));
        tracker->sendEvent("Casting", "Dance", std::string("Snowtrot"), 0);
        tracker->sendEvent("Email", "Send", std::string(""), 3);
    }
    // A second run appends rather than replacing.
    DesktopAnalytics again(storage.string());
    again.tracker("UA-1")->sendView("Casting");

    auto lines = readLines(storage.file("analytics.jsonl"));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0]["type"], "view");
    EXPECT_EQ(lines[0]["screen"], "Home");
    EXPECT_EQ(lines[0]["tracker"], "UA-1");
    EXPECT_EQ(lines[0]["appVersion"], "android-1.0.2");
    EXPECT_EQ(lines[0]["appName"], "Snowtrot");

    EXPECT_EQ(lines[1]["type"], "event");
    EXPECT_EQ(lines[1]["category"], "InfoScreen");
    EXPECT_EQ(lines[1]["action"], "FAQ");
    EXPECT_FALSE(lines[1].contains("label"));
    EXPECT_FALSE(lines[1].contains("value"));

    EXPECT_EQ(lines[2]["label"], "see-all");
    EXPECT_FALSE(lines[2].contains("value"));
    EXPECT_EQ(lines[3]["label"], "Snowtrot");
    EXPECT_EQ(lines[3]["value"], 0);
    EXPECT_EQ(lines[4]["label"], "") << "an empty label sent with a value is kept";
    EXPECT_EQ(lines[4]["value"], 3);
    EXPECT_EQ(lines[5]["screen"], "Casting");
}

TEST(DesktopAnalyticsTest, AnUnwritableFolderLosesHitsWithOneWarning)
{
    int warnings = 0;
    setLogSink([&](LogLevel level, std::string_view) { warnings += level == LogLevel::Warning; });
    DesktopAnalytics analytics("/nonexistent-folder-for-snowtrot-tests");
    analytics.tracker("UA-1")->sendView("Home");
    analytics.tracker("UA-1")->sendView("Casting");
    setLogSink({});
    EXPECT_EQ(warnings, 1);
}

}
