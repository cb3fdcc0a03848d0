#include "../../modals/ModalTestBed.h"

#include <fstream>
#include <gtest/gtest.h>
#include <platform/Bitmap.h>
#include <scene/Texture.h>
#include <snowtrot/app/AppSettings.h>
#include <snowtrot/app/CommonObjects.h>
#include <snowtrot/app/MastersHandler.h>
#include <snowtrot/utils/carousel/Carousel.h>
#include <support/TempDirectory.h>

using namespace snowtrot;

namespace {

constexpr double FRAME = support::Harness::FRAME;
constexpr const char* HOST = "holidays.example.test";

/// A carousel on the 1136 x 640 phone (2 pixels a design unit), its origin at (284, 148), with
/// three saved heads and a web site host set.
class CarouselTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(settingsFolder.file(AppSettings::FILE_NAME))
            << R"({"webSiteHost": ")" << HOST << R"("})";
        AppSettings::load(settingsFolder.string());
        for (int slot = 0; slot < 3; ++slot)
            ASSERT_TRUE(
                MastersHandler::setUserMaster(slot, platform::Bitmap(400, 600, 0xFF204060 + slot), true)
                    .ok());
        carousel = std::make_shared<Carousel>();
        carousel->setPosition(284, 148);
        bed.root->addChild(carousel);
    }
    double boxX(int index) { return carousel->box(index).x(); }
    bool showsSavedHead(int index)
    {
        auto texture = carousel->box(index).head().texture();
        for (int slot = 0; slot < MastersHandler::NUM_SLOTS; ++slot)
            if (texture && texture == MastersHandler::getUserMasterTexture(slot)) return true;
        return false;
    }
    /// A point of the carousel in the root's design units.
    platform::Point design(double localX, double localY) { return { 284 + localX, 148 + localY }; }

    testing_modals::ModalTestBed bed;
    support::TempDirectory settingsFolder { "snowtrot-settings" };
    std::shared_ptr<Carousel> carousel;
};

}

TEST_F(CarouselTest, WindowFadesAndBoxes)
{
    ASSERT_TRUE(carousel->clipRect());
    EXPECT_DOUBLE_EQ(carousel->clipRect()->x, -212.1);
    EXPECT_DOUBLE_EQ(carousel->clipRect()->y, -60);
    EXPECT_DOUBLE_EQ(carousel->clipRect()->width, 422.5);
    EXPECT_DOUBLE_EQ(carousel->clipRect()->height, 160);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(boxX(i), -170 + 165 * i);
        EXPECT_DOUBLE_EQ(carousel->box(i).y(), 0);
        EXPECT_EQ(carousel->box(i).thumbIndex, i);
        EXPECT_TRUE(showsSavedHead(i));
    }
    auto left = carousel->leftFade().getBounds(carousel.get());
    auto right = carousel->rightFade().getBounds(carousel.get());
    EXPECT_DOUBLE_EQ(left.x, -213.1);
    EXPECT_DOUBLE_EQ(right.x + right.width, 211.4);
    EXPECT_DOUBLE_EQ(left.width, 30);
    EXPECT_DOUBLE_EQ(left.y, -65);
    EXPECT_DOUBLE_EQ(left.height, 170);
    // Opaque at the outer edges, clear towards the boxes.
    EXPECT_DOUBLE_EQ(carousel->leftFade().vertexAlpha(0), 1);
    EXPECT_DOUBLE_EQ(carousel->leftFade().vertexAlpha(1), 0);
    EXPECT_DOUBLE_EQ(carousel->rightFade().vertexAlpha(0), 0);
    EXPECT_DOUBLE_EQ(carousel->rightFade().vertexAlpha(3), 1);
    // Above the boxes.
    EXPECT_GT(carousel->getChildIndex(&carousel->leftFade()), carousel->getChildIndex(&carousel->box(3)));

    // A 400 x 600 head at 0.13 shows 52 x 78 units, centred on the row's place.
    auto head = carousel->box(0).head().getBounds(&carousel->box(0));
    EXPECT_NEAR(head.width, 52, 1e-9);
    EXPECT_NEAR(head.height, 78, 1e-9);
    EXPECT_NEAR(head.x + head.width / 2, 0, 1e-9);
    EXPECT_NEAR(head.y + head.height / 2, -2, 1e-9);
    EXPECT_NEAR(carousel->box(1).head().rotation(), -12 * M_PI / 180, 1e-12);
}

TEST_F(CarouselTest, GlidesLeftSlowedByFrictionThenRests)
{
    carousel->start();
    EXPECT_DOUBLE_EQ(carousel->velocity, -350);
    bed.harness.advance(1.0);
    EXPECT_NEAR(carousel->velocity, -100, 1e-6);
    bed.harness.advance(1.0);
    EXPECT_DOUBLE_EQ(carousel->velocity, 0);
    // The friction takes 250 units/s off every second: about 245 units in 1.4 s (a little less in
    // 60 steps a second, where each frame moves at the speed already slowed).
    const double travelled = 160 - boxX(2);
    EXPECT_NEAR(travelled, 242.08, 0.1);
    for (int i = 2; i < 4; ++i)
        EXPECT_NEAR(boxX(i) - boxX(i - 1), 165, 1e-9) << i;
    const double rested = boxX(2);
    bed.harness.advance(1.0);
    EXPECT_DOUBLE_EQ(boxX(2), rested);
}

TEST_F(CarouselTest, BoxesWrapAroundBothWaysWithANewHead)
{
    carousel->start();
    auto empty = CommonObjects::getEmptyTexture();
    // Box 0 leaves past -330 during the start glide and comes back 660 further right.
    carousel->box(0).cast(empty);
    bed.harness.advance(2);
    EXPECT_NEAR(boxX(0), -170 - 242.08 + 660, 0.1);
    EXPECT_NEAR(boxX(0) - boxX(3), 165, 1e-9); // the strip stays one piece
    EXPECT_TRUE(showsSavedHead(0));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(carousel->box(i).x() > -330, true) << i;

    // Flung to the right: box 0, now the rightmost, passes 330 and comes back at x - 660.
    carousel->box(0).cast(empty);
    carousel->velocity = 600;
    ASSERT_TRUE(bed.harness.stepUntil([&] { return boxX(0) < 0; }, 2));
    EXPECT_GE(boxX(0), -330);
    EXPECT_LT(boxX(0), -330 + 165);
    EXPECT_NEAR(boxX(1) - boxX(0), 165, 1e-9);
    EXPECT_TRUE(showsSavedHead(0));
}

TEST_F(CarouselTest, DragMovesTheStripAndTheVelocityStepsRunOncePerBox)
{
    carousel->start();
    bed.harness.advance(2); // at rest
    const double start = boxX(2);
    const auto from = design(boxX(2), 0);
    bed.harness.press(from);
    bed.harness.step();
    EXPECT_TRUE(carousel->fingerDown);

    // First movement to the right after the press: the first box's step finds the previous movement
    // 0 and zeroes the velocity; the other three add 20 each.
    bed.harness.move({ from.x + 20, from.y });
    bed.harness.step();
    EXPECT_NEAR(boxX(2), start + 20, 1e-9);
    EXPECT_NEAR(carousel->velocity, 60 - 250 * FRAME, 1e-9);
    EXPECT_EQ(carousel->previousMovement, 20);
    // A finger down holds the strip: friction slows the velocity but nothing glides.
    bed.harness.advance(0.1);
    EXPECT_NEAR(boxX(2), start + 20, 1e-9);

    // Reversal: the first box's step drops the velocity to 0, the other three build it leftward.
    bed.harness.move({ from.x + 10, from.y });
    bed.harness.step();
    EXPECT_NEAR(carousel->velocity, -30 + 250 * FRAME, 1e-9);
    EXPECT_EQ(carousel->previousMovement, -10);
    EXPECT_NEAR(boxX(2), start + 10, 1e-9);

    // Released far from the start: no tap; the strip glides on leftward.
    bed.harness.release({ from.x + 10, from.y });
    bed.harness.step();
    EXPECT_FALSE(carousel->fingerDown);
    EXPECT_EQ(carousel->previousMovement, 0);
    EXPECT_LT(boxX(2), start + 10);
    EXPECT_TRUE(bed.harness.urlsOpened().empty());
}

TEST_F(CarouselTest, VelocityIsClampedEitherWay)
{
    carousel->start();
    bed.harness.advance(2);
    for (double direction : { 1.0, -1.0 }) {
        SCOPED_TRACE(direction);
        const auto from = design(0, 0);
        bed.harness.press(from);
        bed.harness.step();
        double peak = 0;
        for (int i = 1; i <= 6; ++i) {
            bed.harness.move({ from.x + direction * 90 * i, from.y });
            bed.harness.step();
            peak = std::max(peak, std::abs(carousel->velocity));
        }
        EXPECT_LE(peak, 900);
        EXPECT_NEAR(carousel->velocity, direction * (900 - 250 * FRAME), 1e-9);
        bed.harness.release({ from.x + direction * 540, from.y });
        bed.harness.step();
        bed.harness.advance(4);
        EXPECT_DOUBLE_EQ(carousel->velocity, 0);
    }
}

TEST_F(CarouselTest, ATapWithinTenPixelsOpensTheLinkOfTheBoxUnderTheFinger)
{
    carousel->start();
    bed.harness.advance(2);
    // Box 2 rests wholly inside the window. Offsets in screen pixels (2 a design unit).
    struct Case {
        double dx, dy;
        bool tap;
    };
    const Case cases[] = {
        { 0, 0, true },
        { 10, 0, true },
        { 0, -10, true },
        { -10, 10, true },
        { 10.5, 0, false },
        { 0, 11, false },
        { -12, 3, false },
        { 40, 0, false },
    };
    const std::string expected = std::string("http://") + HOST
        + "/holidays/people/select/tinsel_beat?utm_medium=App&utm_campaign=EndScreenTB&utm_source=Snowtrot";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        carousel->velocity = 0;
        const auto from = design(boxX(2) - 20, 30);
        const size_t opened = bed.harness.urlsOpened().size();
        const size_t hits = bed.harness.analyticsHits().size();
        bed.harness.press(from);
        bed.harness.step();
        bed.harness.move({ from.x + c.dx / 4, from.y + c.dy / 4 });
        bed.harness.step();
        bed.harness.release({ from.x + c.dx / 2, from.y + c.dy / 2 });
        bed.harness.step();
        if (c.tap) {
            ASSERT_EQ(bed.harness.urlsOpened().size(), opened + 1);
            EXPECT_EQ(bed.harness.urlsOpened().back(), expected);
            ASSERT_EQ(bed.harness.analyticsHits().size(), hits + 1);
            const auto& hit = bed.harness.analyticsHits().back();
            EXPECT_EQ(hit.category, "EndScreen");
            EXPECT_EQ(hit.action, "ContinueToQuibbo");
            EXPECT_EQ(hit.label, "box-title-tinsel-beat");
        } else {
            EXPECT_EQ(bed.harness.urlsOpened().size(), opened);
            EXPECT_EQ(bed.harness.analyticsHits().size(), hits);
        }
        bed.harness.advance(3);
    }

    // Under the go button and the title: the whole column answers.
    carousel->velocity = 0;
    bed.harness.tap(design(boxX(3), 84));
    ASSERT_FALSE(bed.harness.urlsOpened().empty());
    EXPECT_NE(bed.harness.urlsOpened().back().find("chimney_drop"), std::string::npos);
    // Outside the window nothing answers, not even the clipped part of a box.
    const size_t opened = bed.harness.urlsOpened().size();
    bed.harness.tap(design(-240, 0));
    bed.harness.tap(design(0, 105));
    EXPECT_EQ(bed.harness.urlsOpened().size(), opened);
}

TEST_F(CarouselTest, LinkTextsCarryTheSourceTag)
{
    const char* rows[] = {
        "/holidays/people/select/frost_run?utm_medium=App&utm_campaign=EndScreenFR",
        "/holidays/people/select/bell_waltz?utm_medium=App&utm_campaign=EndScreenBW",
        "/holidays/people/select/tinsel_beat?utm_medium=App&utm_campaign=EndScreenTB",
        "/holidays/people/select/chimney_drop?utm_medium=App&utm_campaign=EndScreenCD",
    };
    for (const char* tag : { "utm_source=Snowtrot", "utm_source=SnowtrotAndroid" }) {
        AppConstants::utmSourceTag = tag;
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << tag << " " << i);
            const std::string expected = std::string("http://") + HOST + rows[i] + "&" + tag;
            EXPECT_EQ(carousel->box(i).linkAddress(), expected);
            carousel->box(i).getLink();
            EXPECT_EQ(bed.harness.urlsOpened().back(), expected);
            EXPECT_EQ(bed.harness.analyticsHits().back().label, CarouselBox::THUMBS[size_t(i)].title);
        }
        // A link without a query takes the tag as its first parameter.
        EXPECT_EQ(webSiteAddressWithTag("/holidays"), std::string("http://") + HOST + "/holidays?" + tag);
    }
}

TEST_F(CarouselTest, WithoutAWebSiteHostNoLinkOpens)
{
    support::TempDirectory empty { "snowtrot-no-settings" };
    AppSettings::load(empty.string());
    EXPECT_EQ(carousel->box(0).linkAddress(), "");
    carousel->box(0).getLink();
    EXPECT_TRUE(bed.harness.urlsOpened().empty());
}

TEST_F(CarouselTest, StopBlanksTheHeadsAndEndsTheGlideAndTouches)
{
    carousel->start();
    bed.harness.advance(0.5);
    carousel->stop();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(carousel->box(i).head().texture(), CommonObjects::getEmptyTexture());
    const double x = boxX(1);
    bed.harness.advance(1);
    EXPECT_DOUBLE_EQ(boxX(1), x);
    bed.harness.tap(design(boxX(1), 0));
    EXPECT_TRUE(bed.harness.urlsOpened().empty());
    // The head keeps its size when a head is cast again.
    carousel->start();
    auto head = carousel->box(0).head().getBounds(&carousel->box(0));
    EXPECT_NEAR(head.width, 52, 1e-9);
    EXPECT_DOUBLE_EQ(carousel->velocity, -350);
}

TEST_F(CarouselTest, OneSavedHeadOnEveryBoxAndNoneLeavesThemBlank)
{
    for (int slot = 1; slot < 3; ++slot)
        MastersHandler::deleteUserMaster(slot);
    carousel->start();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(carousel->box(i).head().texture(), MastersHandler::getUserMasterTexture(0)) << i;
    MastersHandler::deleteUserMaster(0);
    carousel->start();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(carousel->box(i).head().texture(), CommonObjects::getEmptyTexture()) << i;
        auto head = carousel->box(i).head().getBounds(&carousel->box(i));
        EXPECT_GT(head.width, 10) << i;
    }
}
