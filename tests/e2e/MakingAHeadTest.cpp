#include "AppFixture.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <numbers>
#include <scene/Button.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/screens/ScreenTouchBoard.h>
#include <snowtrot/utils/SettingsManager.h>
#include <snowtrot/utils/TouchSheet.h>

namespace {

class MakingAHead : public e2e::AppTest {
protected:
    std::vector<uint8_t> sample(const std::string& name) const
    {
        std::ifstream in(harness->installDirectory() + "/samples/" + name, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    /// Pictures for a person to look at, when SNOWTROT_SCREENSHOT_DIR names a folder.
    void keepScreenshot(const std::string& name)
    {
        if (const char* folder = std::getenv("SNOWTROT_SCREENSHOT_DIR"))
            harness->saveScreenshot(std::string(folder) + "/" + name + ".png");
    }
};

}

TEST_F(MakingAHead, FromTheCameraRollToTheFirstElf)
{
    launch();
    ASSERT_EQ(activeName(), "HomeScreen");
    harness->advance(2.5); // the source buttons pop in
    keepScreenshot("home");

    auto photo = sample("face-orientation-6-mm.jpg");
    ASSERT_FALSE(photo.empty());
    harness->scripted().photoLibrary.queueSelection(photo);
    ASSERT_TRUE(harness->tap(*snowtrot::CommonObjects::getBtnCameraRoll()));
    ASSERT_TRUE(harness->stepUntil([&] { return activeName() == "TouchBoardScreen"; }, 5));
    harness->advance(1.0); // the camera-roll modal slides away

    auto* board = dynamic_cast<snowtrot::ScreenTouchBoard*>(root()->activeScreen().get());
    ASSERT_TRUE(board);
    // Stored sideways with orientation 6: the sheet starts a quarter turn clockwise.
    EXPECT_NEAR(board->touchSheet().rotation(), std::numbers::pi / 2, 1e-9);
    auto& clip = board->clipRectangle();
    platform::Point centre { clip.x + clip.width / 2, clip.y + clip.height / 2 };
    harness->pinch(centre, 50, 70);
    harness->twist(centre, 60, 0, 0.35);
    harness->advance(0.6);
    keepScreenshot("positioning-face");

    ASSERT_TRUE(harness->tap("btnNext"));
    ASSERT_TRUE(harness->stepUntil([&] { return activeName() == "CastingScreen"; }, 5));
    EXPECT_EQ(snowtrot::MastersHandler::numUserHeads(), 1);
    EXPECT_EQ(snowtrot::AppConstants::casting[0], 0);
    EXPECT_EQ(snowtrot::SettingsManager::getSetting("latestCasting"), "0%-1%-1%-1%-1");
    auto head = snowtrot::MastersHandler::getUserMaster(0);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->getPixel32(200, 300) >> 24, 0xFFu);
    EXPECT_EQ(head->getPixel32(0, 0) >> 24, 0u);
    harness->advance(3.0);
    keepScreenshot("casting-first-head");
}
