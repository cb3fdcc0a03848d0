/*
 * Checks the size and position of the foreground picture when created and after each of its
 * animated fills. The fixture sets the global screen metrics, and the tests move time forward in
 * small frames through the renderer until an animation has ended. Metrics must be set before a
 * foreground is made or filled.
 */
#include <gtest/gtest.h>
#include <scene/Renderer.h>
#include <scene/Texture.h>
#include <snowtrot/app/AppConstants.h>
#include <snowtrot/utils/Foreground.h>
#include <support/RecordingRenderDevice.h>

using namespace snowtrot;

namespace {

class ForegroundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Repeated for each test, because one of them switches these metrics to another screen.
        AppConstants::computeMetrics(1136, 640);
        renderer.start();
    }
    void step(double seconds)
    {
        // Adding 0.5 rounds to the nearest frame, so an inexact quotient cannot lose one: 0.3
        // seconds gives 30 frames.
        for (int frame = 0; frame < int(seconds / 0.01 + 0.5); ++frame)
            renderer.advanceTime(0.01);
    }
    std::shared_ptr<Foreground> make()
    {
        return std::make_shared<Foreground>(
            scene::Texture::fromBitmap(platform::Bitmap(280, 200, 0x80FFFFFF), 2));
    }

    // Declared before the renderer, which is constructed with it.
    support::RecordingRenderDevice device { 1136, 640 };
    scene::Renderer renderer { device, nullptr, nullptr, 1136, 640 };
};

}

TEST_F(ForegroundTest, StartsLargerThanTheScreenAndSettlesOnEachFill)
{
    auto foreground = make();
    EXPECT_FALSE(foreground->touchable());
    EXPECT_DOUBLE_EQ(foreground->x(), 284);
    EXPECT_DOUBLE_EQ(foreground->y(), 160);
    // The start is 60 units larger than the full fill in both directions, centred on the 568 x 320
    // screen.
    EXPECT_NEAR(foreground->width(), 775.05 + 60, 0.01);
    EXPECT_NEAR(foreground->height(), 469.21 + 60, 0.01);

    struct Case {
        void (Foreground::*fill)();
        double width, height;
    };
    // With 88 units of extra width the video picture fits at k = 1: the same size as the full fill.
    const Case cases[] = {
        { &Foreground::filFullScreen, 775.05, 469.21 },
        { &Foreground::filSafeScreen, 654.97, 469.21 },
        { &Foreground::filVideoScreen, 775.05, 469.21 },
    };
    // One object runs through the cases, so each fill starts from the size the previous one left.
    for (const auto& c : cases) {
        ((*foreground).*c.fill)();
        step(0.3);
        EXPECT_NEAR(foreground->width(), c.width, 0.01);
        EXPECT_NEAR(foreground->height(), c.height, 0.01);
        EXPECT_DOUBLE_EQ(foreground->x(), 284);
    }
}

TEST_F(ForegroundTest, AFillStartedDuringAnotherEndsOnItsOwnTarget)
{
    auto foreground = make();
    foreground->filSafeScreen();
    step(0.1);
    foreground->filFullScreen();
    step(0.2); // where the first fill would have ended
    // Had the first fill won, the width would now be 654.97.
    EXPECT_GT(foreground->width(), 700);
    step(0.1);
    EXPECT_NEAR(foreground->width(), 775.05, 0.01);
    EXPECT_NEAR(foreground->height(), 469.21, 0.01);
}

TEST_F(ForegroundTest, VideoFillOnAnIpadScreenFitsTheVideoWidth)
{
    AppConstants::computeMetrics(1024, 768); // 480 x 360 design units: k = 480 / 568
    auto foreground = make();
    foreground->filVideoScreen();
    step(0.3);
    const double k = 480.0 / 568;
    // 775.05 times k, about 0.845, gives 654.97.
    EXPECT_NEAR(foreground->width(), 1400.0 * 568 / 1026 * k, 1e-6);
    EXPECT_NEAR(foreground->height(), 1000.0 * 320 / 682 * k, 1e-6);
}
