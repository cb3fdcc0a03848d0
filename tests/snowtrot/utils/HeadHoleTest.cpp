#include <gtest/gtest.h>
#include <snowtrot/utils/HeadHole.h>

using snowtrot::HeadHole;

TEST(HeadHole, CurvesPassThroughTheirPointsAtTheMiddle)
{
    struct Expected {
        double cx, cy;
    };
    const Expected controls[]
        = { { 410, 13 }, { 388.5, 362.5 }, { 362.5, 599.5 }, { 36, 599.5 }, { 12, 362.5 }, { -10, 13 } };
    auto curves = HeadHole::curves();
    for (size_t i = 0; i < curves.size(); ++i) {
        SCOPED_TRACE(i);
        auto& curve = curves[i];
        EXPECT_DOUBLE_EQ(curve.control.x, controls[i].cx);
        EXPECT_DOUBLE_EQ(curve.control.y, controls[i].cy);
        auto& through = HeadHole::HEAD_MASK[2 * i + 1];
        double mx = 0.25 * curve.start.x + 0.5 * curve.control.x + 0.25 * curve.end.x;
        double my = 0.25 * curve.start.y + 0.5 * curve.control.y + 0.25 * curve.end.y;
        EXPECT_DOUBLE_EQ(mx, through.x);
        EXPECT_DOUBLE_EQ(my, through.y);
        // Each curve starts where the previous one ended; the last closes on the top of the skull.
        auto& previous = curves[(i + curves.size() - 1) % curves.size()];
        EXPECT_EQ(curve.start, previous.end);
    }
}

TEST(HeadHole, ShapeIsScaledToAnExact400By600Box)
{
    auto& shape = HeadHole::getDefaultHeadShape();
    auto bounds = shape.bounds();
    EXPECT_NEAR(bounds.width, 400, 1e-9);
    EXPECT_NEAR(bounds.height, 600, 1e-9);
    EXPECT_NEAR(bounds.x, -5.0 / 11 * shape.scaleX, 1e-9);
    EXPECT_NEAR(bounds.y, 0, 1e-9);
    EXPECT_NEAR(shape.scaleX, 400 / (400 + 10.0 / 11), 1e-12);
    EXPECT_DOUBLE_EQ(shape.scaleY, 1);
    // The shared instance: a second call with other arguments gives the same object.
    EXPECT_EQ(&HeadHole::getDefaultHeadShape(0xFF0000, 0.5), &shape);
}

TEST(HeadHole, FrameHasTheFillEverywhereButTheHole)
{
    auto frame = HeadHole::getDefaultHeadFrame(0xFFFFFF, 1);
    ASSERT_EQ(frame.width(), 700);
    ASSERT_EQ(frame.height(), 640);
    struct Probe {
        int x, y;
        uint32_t argb;
    };
    const Probe probes[] = {
        { 0, 0, 0xFFFFFFFF }, { 699, 639, 0xFFFFFFFF },
        { 150, 20, 0xFFFFFFFF }, // box corner outside the outline
        { 550, 20, 0xFFFFFFFF }, { 350, 320, 0x00000000 }, // inside the hole
        { 350, 30, 0x00000000 }, // just under the top of the skull
        { 350, 610, 0x00000000 }, { 350, 625, 0xFFFFFFFF }, // below the chin
    };
    for (auto& probe : probes) {
        SCOPED_TRACE(testing::Message() << probe.x << "," << probe.y);
        auto pixel = frame.getPixel32(probe.x, probe.y);
        EXPECT_EQ(pixel >> 24, probe.argb >> 24);
        if (probe.argb >> 24) {
            EXPECT_EQ(pixel & 0xFFFFFF, probe.argb & 0xFFFFFF);
        }
    }

    // A copy each call, with the first call's colours whatever the arguments.
    frame.fillRect(frame.rect(), 0);
    auto again = HeadHole::getDefaultHeadFrame(0x123456, 0.2);
    EXPECT_EQ(again.getPixel32(0, 0), 0xFFFFFFFFu);
}
