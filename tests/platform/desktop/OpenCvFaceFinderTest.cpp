/*
 * Runs the face finder on a real portrait, on changed copies of it and on pictures without a face.
 * Most tests call findNow, which returns the faces directly; the others call findFaces, whose
 * callback runs once the UI queue is drained. Found faces are judged by the centre of their box,
 * its width and the tilt of the line between the eyes. The fixture skips its tests when the
 * portrait or the finder is not there, while the last test stands outside it and runs in any
 * build.
 */
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <platform/UiQueue.h>
#include <platform/desktop/OpenCvFaceFinder.h>
#include <support/RealPhoto.h>
#include <thread>

namespace {

using platform::Face;
using platform::Point;

Point centreOf(const Face& face)
{
    return { face.box.x + face.box.width / 2, face.box.y + face.box.height / 2 };
}

// The face must have eyes, since the optional is read without a check. With y growing downwards a
// positive angle is a clockwise tilt: a second eye 40 to the right and 40 below the first gives 45
// degrees. The order of the eyes matters, as swapping them turns the result by 180.
double eyeLineDegrees(const Face& face)
{
    const auto& [first, second] = *face.eyes;
    return std::atan2(second.y - first.y, second.x - first.x) * 180 / std::numbers::pi;
}

class OpenCvFaceFinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp returns at once and keeps the test body from running, so the tests may
        // take a loaded photo and a working finder for granted.
        photo = support::astronaut();
        if (photo.isEmpty()) GTEST_SKIP() << "no astronaut.png among the samples (run scripts/setup)";
        if (!finder.isAvailable()) GTEST_SKIP() << "built without OpenCV, or its cascades are missing";
    }

    platform::Bitmap photo;
    platform::OpenCvFaceFinder finder;
};

}

// The portrait's face, found again in copies turned, scaled and moved: where it went, how large it
// became and how its eye line tilts follow what was done.
TEST_F(OpenCvFaceFinderTest, FindsTheFaceOfTurnedScaledAndMovedCopies)
{
    auto original = finder.findNow(photo, 0);
    ASSERT_FALSE(original.empty());
    // A reference into the list above, which has to live as long as the copies are compared with
    // it.
    const Face& face = original.front();
    ASSERT_TRUE(face.eyes) << "no eyes in the upright portrait";
    EXPECT_NEAR(eyeLineDegrees(face), 0, 4);

    const support::PhotoChange changes[] = {
        { .degrees = -40, .width = 760, .height = 760 },
        { .degrees = -25, .width = 760, .height = 760 },
        { .degrees = 12, .width = 760, .height = 760 },
        { .degrees = 30, .width = 760, .height = 760 },
        { .degrees = 40, .width = 760, .height = 760 },
        { .scale = 0.5 },
        { .scale = 2 },
        { .degrees = 20, .scale = 1.5, .offset = { -120, 60 }, .width = 1000, .height = 800 },
        { .offset = { 150, 90 }, .width = 900, .height = 700 },
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(testing::Message() << "turned " << change.degrees << ", scaled " << change.scale
                                        << ", moved " << change.offset.x << "," << change.offset.y);
        auto faces = finder.findNow(support::changedCopy(photo, change), 0);
        ASSERT_FALSE(faces.empty());
        const Face& found = faces.front();
        // The matrix belongs to the same change that made the copy, so it carries the original
        // centre to where the face should now be.
        const Point expected = change.matrix(photo).transformPoint(centreOf(face));
        const Point centre = centreOf(found);
        // The allowance grows with the face: a box 200 wide may be 30 pixels off.
        EXPECT_LT(std::hypot(centre.x - expected.x, centre.y - expected.y), 0.15 * found.box.width);
        // Only the scale counts here, not the turn. A face 100 wide in the original should be
        // about 200 wide at scale 2, and 170 to 230 passes.
        EXPECT_NEAR(found.box.width / (face.box.width * change.scale), 1, 0.15);
        ASSERT_TRUE(found.eyes);
        EXPECT_NEAR(eyeLineDegrees(found), change.degrees, 5);
    }
}

// A photo stored sideways is searched as it is shown: the eyes come back in the stored pixels,
// their line turned as the stored picture is.
TEST_F(OpenCvFaceFinderTest, SearchesAStoredSidewaysPhotoTurnedUpright)
{
    // Stored a quarter turn counter-clockwise: a quarter turn clockwise shows it upright.
    const support::PhotoChange stored { .degrees = -90 };
    auto faces = finder.findNow(support::changedCopy(photo, stored), 90);
    ASSERT_FALSE(faces.empty());
    ASSERT_TRUE(faces.front().eyes);
    EXPECT_NEAR(eyeLineDegrees(faces.front()), -90, 5);
    // Unturned, the sideways face is beyond the tilts tried.
    for (const auto& face : finder.findNow(support::changedCopy(photo, stored), 0))
        EXPECT_FALSE(face.eyes && std::abs(eyeLineDegrees(face) + 90) < 10);
}

TEST_F(OpenCvFaceFinderTest, FindsNoFaceInTextures)
{
    platform::Bitmap flat(800, 600, 0xFFDDE6F0);
    platform::Bitmap stripes(640, 480);
    // The parity of the summed cell numbers gives squares of 16 pixels: (0, 0) is light, (16, 0)
    // dark and (16, 16) light again.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            stripes.setPixel32(x, y, ((x / 16 + y / 16) % 2) ? 0xFF203040 : 0xFFF0E0D0);
    EXPECT_TRUE(finder.findNow(flat, 0).empty());
    EXPECT_TRUE(finder.findNow(stripes, 0).empty());
}

// Answers come through the UI queue, never before it is drained, one per request, in order.
TEST_F(OpenCvFaceFinderTest, AnswersEachRequestOnTheUiQueue)
{
    std::vector<size_t> answers;
    finder.findFaces(std::make_shared<const platform::Bitmap>(photo), 0,
        [&](std::vector<Face> faces) { answers.push_back(faces.size()); });
    // The 100 added marks this answer as the second request's: no faces gives exactly 100, so
    // answers in the wrong order fail the checks below.
    finder.findFaces(std::make_shared<const platform::Bitmap>(400, 300, 0xFF777777), 0,
        [&](std::vector<Face> faces) { answers.push_back(faces.size() + 100); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The deadline turns an answer that does not come into a failed size check instead of an
    // endless loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (answers.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        platform::drainUiQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_GE(answers[0], 1u);
    EXPECT_EQ(answers[1], 100u);
}

TEST(OpenCvFaceFinderMissing, WithoutCascadesItIsUnavailableAndAnswersNoFaces)
{
    platform::OpenCvFaceFinder finder({ .cascadeFolder = "/nonexistent/cascades" });
    EXPECT_FALSE(finder.isAvailable());
    bool answered = false;
    // Starts at a number no empty answer gives, so the 0 expected below must have come from the
    // callback.
    size_t count = 99;
    finder.findFaces(std::make_shared<const platform::Bitmap>(64, 64), 0, [&](std::vector<Face> faces) {
        answered = true;
        count = faces.size();
    });
    // Even with nothing to search, the answer waits for the queue, so callers meet the same order
    // of events with and without cascades.
    EXPECT_FALSE(answered);
    platform::drainUiQueue();
    EXPECT_TRUE(answered);
    EXPECT_EQ(count, 0u);
}
