#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <scene/Renderer.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/utils/Spinner.h>
#include <support/AppAssets.h>
#include <support/Harness.h>

using namespace snowtrot;

namespace {

constexpr double SPIN_FRAME = 0.01;

class SpinnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness.boot([] { return std::make_shared<scene::Sprite>(); });
        testing_assets::loadAppAssets(harness.installDirectory());
    }
    void step(double seconds)
    {
        for (int frame = 0, frames = int(std::lround(seconds / SPIN_FRAME)); frame < frames; ++frame)
            harness.step(SPIN_FRAME);
    }

    support::Harness harness;
};

/// How far apart two angles are, whatever turn each is on.
double angleBetween(double a, double b) { return std::abs(std::remainder(a - b, 2 * std::numbers::pi)); }

}

TEST_F(SpinnerTest, TheSharedSpinnerWaitsHiddenAndTurnsBothWaysOnlyWhileSpinning)
{
    auto spinner = CommonObjects::getSPinner();
    EXPECT_EQ(CommonObjects::getSPinner(), spinner);
    EXPECT_FALSE(spinner->isSpinning());
    EXPECT_FALSE(spinner->cw->visible());
    EXPECT_FALSE(spinner->ccw->visible());
    // The counter-turning copy lies above the other, a little see-through, at the same place.
    EXPECT_EQ(spinner->getChildAt(1), spinner->ccw);
    EXPECT_DOUBLE_EQ(spinner->ccw->alpha(), 0.8);
    EXPECT_DOUBLE_EQ(spinner->cw->pivotX(), spinner->cw->texture()->width() / 2);
    EXPECT_DOUBLE_EQ(spinner->ccw->pivotY(), spinner->ccw->texture()->height() / 2);
    step(0.5);
    EXPECT_DOUBLE_EQ(spinner->cw->rotation(), 0);

    spinner->spin(true);
    EXPECT_TRUE(spinner->cw->visible());
    EXPECT_TRUE(spinner->ccw->visible());
    step(0.4); // half a turn of the 0.8 s one, a third of the 1.2 s one backwards
    EXPECT_NEAR(angleBetween(spinner->cw->rotation(), std::numbers::pi), 0, 1e-6);
    EXPECT_NEAR(angleBetween(spinner->ccw->rotation(), -2 * std::numbers::pi / 3), 0, 1e-6);
    step(2.4); // whole turns of both, and on without end
    EXPECT_NEAR(angleBetween(spinner->cw->rotation(), std::numbers::pi), 0, 1e-6);
    EXPECT_NEAR(angleBetween(spinner->ccw->rotation(), -2 * std::numbers::pi / 3), 0, 1e-6);

    spinner->spin(false);
    const double cwStopped = spinner->cw->rotation();
    step(0.3);
    EXPECT_DOUBLE_EQ(spinner->cw->rotation(), cwStopped);
    EXPECT_FALSE(spinner->cw->visible());
    EXPECT_FALSE(spinner->ccw->visible());
}
