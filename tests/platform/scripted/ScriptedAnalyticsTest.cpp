/*
 * Sends views and events through a tracker obtained from ScriptedAnalytics, then reads back from
 * the same object what it recorded. Trackers are asked for by id, and hits, version and name are
 * kept under that id.
 */
#include <gtest/gtest.h>
#include <platform/scripted/ScriptedAnalytics.h>

using namespace platform;

namespace {

TEST(ScriptedAnalyticsTest, RecordsHitsInOrderWithLabelsAndValuesAsGiven)
{
    ScriptedAnalytics analytics;
    AnalyticsTracker* tracker = analytics.tracker("UA-9");
    tracker->setAppVersion("ios-1.0.2");
    tracker->setAppName("Snowtrot");
    tracker->sendView("Home");
    tracker->sendEvent("Casting", "Dance", std::string("Snowtrot"), 5);
    tracker->sendEvent("InfoScreen", "FAQ");

    EXPECT_EQ(analytics.views(), (std::vector<std::string> { "Home" }));
    // Setting the version and name adds no hits, so the view is hit 0 and the two events are 1 and
    // 2.
    ASSERT_EQ(analytics.hits().size(), 3u);
    AnalyticsHit dance { AnalyticsHit::Kind::Event, "UA-9", "", "Casting", "Dance", "Snowtrot", 5 };
    EXPECT_EQ(analytics.hits()[1], dance);
    // Left-out arguments stay absent and do not turn into an empty label or a zero.
    EXPECT_EQ(analytics.hits()[2].label, std::nullopt);
    EXPECT_EQ(analytics.hits()[2].value, std::nullopt);
    EXPECT_EQ(analytics.appVersion("UA-9"), "ios-1.0.2");
    EXPECT_EQ(analytics.appName("UA-9"), "Snowtrot");
}

TEST(ScriptedAnalyticsTest, AnUnsupportedDeviceGivesNoTracker)
{
    ScriptedAnalytics analytics;
    analytics.setSupported(false);
    EXPECT_FALSE(analytics.isSupported());
    EXPECT_EQ(analytics.tracker("UA-9"), nullptr);
    // The request is noted even though it was refused, so a test can tell that the app asked.
    EXPECT_EQ(analytics.trackerRequests(), (std::vector<std::string> { "UA-9" }));
}

}
