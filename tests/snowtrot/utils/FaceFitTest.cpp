#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <snowtrot/utils/FaceFit.h>

using namespace snowtrot;
using platform::Face;
using platform::Point;

namespace {

Face boxAt(double x, double y, double side)
{
    return { { x - side / 2, y - side / 2, side, side }, std::nullopt };
}

/// Where a photo pixel shows in the sheet's parent under a placement (the sheet's transform over the
/// photo image, which is centred on the sheet's origin at `fit` units a pixel).
Point shown(const SheetPlacement& placement, const SheetPhoto& photo, Point pixel)
{
    const Point local { (pixel.x - double(photo.width >> 1)) * photo.fit - placement.pivotX,
        (pixel.y - double(photo.height >> 1)) * photo.fit - placement.pivotY };
    const double c = std::cos(placement.rotation), s = std::sin(placement.rotation);
    return { placement.x + placement.scale * (c * local.x - s * local.y),
        placement.y + placement.scale * (s * local.x + c * local.y) };
}

}

TEST(FaceFit, ChoosesTheLargestFaceOrTheMostCentralOfSimilarOnes)
{
    struct Case {
        const char* what;
        std::vector<Face> faces;
        double expectedCentreX; // of the chosen face, or -1 for none
    };
    const Case cases[] = {
        { "no faces", {}, -1 },
        { "one face", { boxAt(100, 100, 50) }, 100 },
        { "the largest wins over a central small one", { boxAt(500, 400, 60), boxAt(100, 100, 120) }, 100 },
        { "of similar sizes the central one", { boxAt(100, 100, 120), boxAt(480, 390, 110) }, 480 },
        { "a much smaller central face loses", { boxAt(100, 100, 120), boxAt(500, 400, 100) }, 100 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto chosen = chooseFace(c.faces, 1000, 800);
        if (c.expectedCentreX < 0) {
            EXPECT_FALSE(chosen);
            continue;
        }
        ASSERT_TRUE(chosen);
        EXPECT_DOUBLE_EQ(chosen->box.x + chosen->box.width / 2, c.expectedCentreX);
    }
}

// Whatever the photo's turn and the face's tilt, the eyes come out level with their midpoint on
// the target, and the eye-to-jaw length is the head's.
TEST(FaceFit, PutsTheEyesLevelOnTheTarget)
{
    const FaceTargets targets { { 120, 90 }, 150 };
    struct Case {
        int turn;
        Point first, second;
    };
    const Case cases[] = {
        { 0, { 300, 200 }, { 360, 200 } },
        { 0, { 300, 200 }, { 350, 240 } }, // tilted about 39 degrees
        { 0, { 300, 240 }, { 350, 200 } },
        { 90, { 300, 260 }, { 300, 200 } }, // stored sideways: the eye line runs up the stored photo
        { 180, { 360, 200 }, { 300, 205 } },
        { -90, { 300, 200 }, { 305, 260 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "turn " << c.turn << ", eyes " << c.first.x << "," << c.first.y
                                        << " " << c.second.x << "," << c.second.y);
        const SheetPhoto photo { 640, 480, 0.45, c.turn };
        Face face = boxAt((c.first.x + c.second.x) / 2, (c.first.y + c.second.y) / 2 + 20, 150);
        face.eyes = { c.first, c.second };
        const auto placement = fitFace(face, photo, targets);
        const Point a = shown(placement, photo, c.first), b = shown(placement, photo, c.second);
        EXPECT_NEAR(a.y, b.y, 1e-6);
        EXPECT_LT(a.x, b.x); // the face's left eye stays on the left: not upside down
        EXPECT_NEAR((a.x + b.x) / 2, targets.eyes.x, 1e-6);
        EXPECT_NEAR((a.y + b.y) / 2, targets.eyes.y, 1e-6);
        EXPECT_NEAR(
            std::remainder(placement.rotation - c.turn * std::numbers::pi / 180, 2 * std::numbers::pi), 0,
            std::numbers::pi / 4);
        const double span = std::hypot(c.second.x - c.first.x, c.second.y - c.first.y);
        const double eyeToJaw = (150 * EYE_TO_JAW_PER_BOX + span * EYE_TO_JAW_PER_EYE_SPAN) / 2;
        EXPECT_NEAR(eyeToJaw * photo.fit * placement.scale, targets.eyeToJaw, 1e-6);
    }
}

TEST(FaceFit, AFaceWithoutEyesStandsAsThePhotoStands)
{
    const FaceTargets targets { { 120, 90 }, 150 };
    for (int turn : { 0, 90, 180, -90 }) {
        SCOPED_TRACE(turn);
        const SheetPhoto photo { 800, 600, 0.375, turn };
        const Face face = boxAt(400, 300, 200);
        const auto placement = fitFace(face, photo, targets);
        EXPECT_NEAR(placement.rotation, turn * std::numbers::pi / 180, 1e-9);
        EXPECT_NEAR(placement.scale * photo.fit * 200 * EYE_TO_JAW_PER_BOX, targets.eyeToJaw, 1e-6);
        // The box's centre shows straight below the eye target, by the box's eye offset.
        const Point centre = shown(placement, photo, { 400, 300 });
        EXPECT_NEAR(centre.x, targets.eyes.x, 1e-6);
        EXPECT_NEAR(
            centre.y - targets.eyes.y, EYES_ABOVE_BOX_CENTRE * 200 * photo.fit * placement.scale, 1e-6);
    }
}
