/*
 * Checks the shared progress bar: where its two pictures lie, and how a ratio divides the visible
 * part between the full picture and the empty one. Both tests take the bar from CommonObjects and
 * read its two windows, the parts of the pictures that show, in the bar's own coordinates. The
 * fixture builds the renderer before the test body runs, so a render device exists by the time the
 * bar is asked for.
 */
#include <gtest/gtest.h>
#include <scene/Renderer.h>
#include <scene/Texture.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/utils/ProgressBar.h>
#include <support/RecordingRenderDevice.h>

using namespace snowtrot;

namespace {

class ProgressBarTest : public ::testing::Test {
protected:
    support::RecordingRenderDevice device;
    scene::Renderer renderer { device, nullptr, nullptr, 480, 320 };
};

}

TEST_F(ProgressBarTest, TheFirstArtScaleDecidesAndBothBarsLieCentredOnTheOrigin)
{
    auto bar = CommonObjects::getProgressBar(2);
    EXPECT_EQ(CommonObjects::getProgressBar(), bar);
    EXPECT_EQ(bar->artScale(), 2);
    EXPECT_DOUBLE_EQ(bar->on->texture()->scale(), 2);

    // The picture keeps its 492 to 60 proportion at a width of 288, so it stands about 35.12 units
    // high even at art scale 2.
    const double height = 288.0 * 60 / 492;
    for (const auto& image : { bar->on, bar->off }) {
        EXPECT_NEAR(image->width(), 288, 1e-9);
        EXPECT_NEAR(image->height(), height, 1e-9);
    }
    // The full bar is the lower half of the picture, the empty bar the upper half.
    auto onBounds = bar->on->getBounds(bar.get());
    auto offBounds = bar->off->getBounds(bar.get());
    EXPECT_NEAR(onBounds.x, -144, 1e-9);
    // The lower half is centred at three quarters of the height, so the image moves up by that
    // much, about 26.34, to bring that centre to 0.
    EXPECT_NEAR(onBounds.y, -height * 3 / 4, 1e-9);
    EXPECT_NEAR(offBounds.y, -height / 4, 1e-9);

    // Before any ratio: the empty bar whole, the full bar not at all.
    EXPECT_DOUBLE_EQ(bar->onWindow()->width, 0);
    EXPECT_DOUBLE_EQ(bar->offWindow()->width, 288);
    EXPECT_NEAR(bar->offWindow()->y, -height / 4, 1e-9);
    EXPECT_NEAR(bar->offWindow()->height, height / 2 - 1, 1e-9);
}

TEST_F(ProgressBarTest, RatioSplitsTheBarAndNeverShowsLessThanEightPercent)
{
    auto bar = CommonObjects::getProgressBar(1);
    struct Case {
        double ratio, fullWidth;
    };
    for (const auto& c :
        { Case { 0, 288 * 0.08 }, Case { 0.05, 288 * 0.08 }, Case { 0.5, 144 }, Case { 1, 288 } }) {
        SCOPED_TRACE(c.ratio);
        bar->ratio(c.ratio);
        EXPECT_NEAR(bar->onWindow()->x, -144, 1e-9);
        EXPECT_NEAR(bar->onWindow()->width, c.fullWidth, 1e-9);
        // The empty part begins where the full part ends: at ratio 0.5 it starts at -144 + 144 = 0
        // and is 144 wide.
        EXPECT_NEAR(bar->offWindow()->x, -144 + c.fullWidth, 1e-9);
        EXPECT_NEAR(bar->offWindow()->width, 288 - c.fullWidth, 1e-9);
    }
}
