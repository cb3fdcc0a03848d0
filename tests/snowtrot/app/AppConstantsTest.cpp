/*
 * Checks the screen arithmetic, platform tests and casting text of AppConstants against tables of
 * known values. `computeMetrics` and `restoreCasting` leave their results in static fields, so
 * each check has to follow the call that sets them. The other helpers are checked through what
 * they return for the arguments given.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <snowtrot/app/AppConstants.h>

using namespace snowtrot;

TEST(AppConstants, MetricsAssetScaleAndLaunchPictureAcrossScreens)
{
    struct Case {
        int width, height;
        const char* osDescription;
        // The smaller of width / 480 and height / 320, so that a 480 x 320 stage fits: 1024 x 768
        // gives min(2.133, 2.4).
        double scale;
        // The space left over on each axis, in stage units and cut to a whole number: at 800 x
        // 480, (800 - 720) / 1.5 = 53.3 becomes 53.
        int remainderWidth, remainderHeight, assetScale;
    };
    // The two 1024 x 768 rows differ only in the device text, which alone turns the asset scale
    // from 2 to 1.
    const Case cases[] = {
        { 480, 320, "Linux 3.4.0", 1, 0, 0, 1 },
        { 960, 640, "iPhone OS 6.1 iPhone4,1", 2, 0, 0, 2 },
        { 1136, 640, "iPhone OS 7.1 iPhone5,2", 2, 88, 0, 2 },
        { 1024, 768, "iPad OS 6.1 iPad2,1", 2.1333333333333333, 0, 40, 2 },
        { 1024, 768, "iPhone OS 5.1 iPad1,1", 2.1333333333333333, 0, 40, 1 },
        { 2048, 1536, "iPhone OS 8.0 iPad4,1", 4.2666666666666666, 0, 40, 2 },
        { 800, 480, "Linux 3.4.0", 1.5, 53, 0, 2 },
        { 1280, 720, "Linux 3.4.0", 2.25, 88, 0, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.osDescription);
        AppConstants::computeMetrics(c.width, c.height);
        EXPECT_NEAR(AppConstants::scaleToScreen, c.scale, 1e-12);
        EXPECT_EQ(AppConstants::remainderWidth, c.remainderWidth);
        EXPECT_EQ(AppConstants::remainderHeight, c.remainderHeight);
        EXPECT_EQ(AppConstants::chooseAssetScale(c.width, c.osDescription), c.assetScale);

        // The canvas's 1026 x 682 centre covers the safe area exactly, centred on the screen.
        auto rect = AppConstants::launchPictureRect(c.width, c.height, AppConstants::scaleToScreen);
        const double safeLeft = rect.x + rect.width * (1 - 1026.0 / 1400) / 2;
        const double safeTop = rect.y + rect.height * (1 - 682.0 / 1000) / 2;
        EXPECT_NEAR(rect.width * 1026 / 1400, 480 * c.scale, 1e-9);
        EXPECT_NEAR(rect.height * 682 / 1000, 320 * c.scale, 1e-9);
        EXPECT_NEAR(safeLeft, (c.width - 480 * c.scale) / 2, 1e-9);
        EXPECT_NEAR(safeTop, (c.height - 320 * c.scale) / 2, 1e-9);
    }
}

TEST(AppConstants, LaunchPictureOnA1136By640Screen)
{
    // The axes are scaled apart: 960 / 1026 x 1400 = 1309.94 and 640 / 682 x 1000 = 938.42.
    // Centring then gives (1136 - 1309.94) / 2 = -86.97, so the picture runs over the screen's
    // edges.
    auto rect = AppConstants::launchPictureRect(1136, 640, 2);
    EXPECT_NEAR(rect.width, 1309.94, 0.01);
    EXPECT_NEAR(rect.height, 938.42, 0.01);
    EXPECT_NEAR(rect.x, -86.97, 0.01);
    EXPECT_NEAR(rect.y, -149.21, 0.01);
}

TEST(AppConstants, SourceTagAndPlatformChecks)
{
    EXPECT_EQ(AppConstants::sourceTagFor("iOS Apple"), "utm_source=Snowtrot");
    EXPECT_EQ(AppConstants::sourceTagFor("Android Linux"), "utm_source=SnowtrotAndroid");
    EXPECT_EQ(AppConstants::sourceTagFor("Linux desktop"), "utm_source=SnowtrotAndroid");

    EXPECT_TRUE(AppConstants::isIOS7("iOS", "iPhone OS 7.1 iPhone5,2"));
    EXPECT_FALSE(AppConstants::isIOS7("iOS", "iPhone OS 6.1 iPhone4,1"));
    EXPECT_FALSE(AppConstants::isIOS7("iOS", "iPhone OS 8.0 iPad4,1"));
    // A version 7 is not enough: the platform text has to be iOS as well.
    EXPECT_FALSE(AppConstants::isIOS7("Android Linux", "Android OS 7.0 foo"));
    // A description too short to hold a version must give false.
    EXPECT_FALSE(AppConstants::isIOS7("iOS", "short"));
}

TEST(AppConstants, CastingSettingRoundTripAndBadTexts)
{
    AppConstants::casting = { 3, -1, -1, 0, -1 };
    EXPECT_EQ(AppConstants::castingSetting(), "3%-1%-1%0%-1");
    ASSERT_TRUE(AppConstants::restoreCasting("0%-1%3%-1%9"));
    EXPECT_EQ(AppConstants::casting, (std::array<int, 5> { 0, -1, 3, -1, 9 }));

    // Too few parts, too many, letters, an empty part, and stray characters after a number. Each
    // is refused as a whole, so the casting restored above stays as it was.
    for (const char* bad :
        { "", "1%2%3%4", "1%2%3%4%5%6", "a%b%c%d%e", "1%%3%4%5", "1%2%3%4%5x", "1 %2%3%4%5" }) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(AppConstants::restoreCasting(bad));
        EXPECT_EQ(AppConstants::casting, (std::array<int, 5> { 0, -1, 3, -1, 9 }));
    }
    // A slot outside the store leaves that elf empty instead of pointing it at nothing.
    ASSERT_TRUE(AppConstants::restoreCasting("12%-1%-7%2%1"));
    // 12 and -7 both become -1, while the valid slots beside them are kept.
    EXPECT_EQ(AppConstants::casting, (std::array<int, 5> { -1, -1, -1, 2, 1 }));
}
