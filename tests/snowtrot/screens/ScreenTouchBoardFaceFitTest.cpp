#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <platform/Codecs.h>
#include <platform/Files.h>
#include <platform/desktop/OpenCvFaceFinder.h>
#include <scene/Image.h>
#include <snowtrot/screens/ScreenTouchBoard.h>
#include <snowtrot/utils/ImageOrientation.h>
#include <snowtrot/utils/TouchSheet.h>
#include <support/RealPhoto.h>
#include <support/ViewFixture.h>

using namespace snowtrot;
using platform::Face;
using platform::Point;
using FitState = ScreenTouchBoard::FaceFit;

namespace {

std::shared_ptr<platform::Bitmap> flatPhoto(int width, int height)
{
    auto photo = std::make_shared<platform::Bitmap>(width, height, 0xFF8899AA);
    photo->fillRect({ 0, 0, width / 2.0, height / 2.0 }, 0xFF223344);
    return photo;
}

Face faceWithEyes(Point first, Point second, double side)
{
    return { { (first.x + second.x - side) / 2, (first.y + second.y) / 2 - side * 0.35, side, side },
        std::pair { first, second } };
}

struct FitBoard : testing_views::ViewFixture {
    std::shared_ptr<ScreenTouchBoard> board;

    explicit FitBoard(platform::FaceFinder* finder = nullptr)
        : ViewFixture(screen(1136, 640))
    {
        if (finder) {
            auto services = harness.services();
            services.faceFinder = finder;
            platform::setServices(services);
        }
        board = std::make_shared<ScreenTouchBoard>();
        root->addChild(board);
        board->addListeners();
        board->animateIn();
        harness.advance(2.0);
    }

    platform::ScriptedFaceFinder& scripted() { return harness.scripted().faceFinder; }
    TouchSheet& sheet() { return board->touchSheet(); }

    /// Photo pixels to the sheet's parent (the clip rectangle's space), as shown now.
    platform::Matrix photoToBoard()
    {
        return sheet().contents()->transformationMatrix().concat(sheet().transformationMatrix());
    }
    Point shown(Point pixel) { return photoToBoard().transformPoint(pixel); }

    /// Waits (in real time: the finder works on its own thread) for the answer, then lets the fit
    /// ease in.
    void settle()
    {
        EXPECT_TRUE(harness.waitFor([&] { return board->faceFit() != FitState::Waiting; }, 30));
        harness.advance(ScreenTouchBoard::FIT_SECONDS + 0.1);
    }

    Point clipCentre() const
    {
        auto& clip = board->clipRectangle();
        return { clip.x + clip.width / 2, clip.y + clip.height / 2 };
    }
};

}

TEST(ScreenTouchBoardFaceFit, EasesTheEyesOntoTheHeadsEyeLine)
{
    FitBoard fixture;
    const Point first { 380, 300 }, second { 450, 340 }; // tilted about 30 degrees
    fixture.scripted().setFaces({ faceWithEyes(first, second, 200) });
    fixture.board->updateScreen(flatPhoto(800, 600));
    ASSERT_EQ(fixture.scripted().requests().size(), 1u);
    EXPECT_EQ(fixture.scripted().requests()[0].width, 800);
    const Point opened = fixture.shown({ 415, 320 });
    EXPECT_EQ(fixture.board->faceFit(), FitState::Waiting);

    fixture.harness.step();
    EXPECT_EQ(fixture.board->faceFit(), FitState::Fitted);
    const auto targets = fixture.board->faceTargets();
    // Half way through, the eyes are on their way, not there yet.
    fixture.harness.advance(ScreenTouchBoard::FIT_SECONDS / 3);
    const Point between = fixture.shown({ 415, 320 });
    EXPECT_GT(std::hypot(between.x - opened.x, between.y - opened.y), 1);
    EXPECT_GT(std::hypot(between.x - targets.eyes.x, between.y - targets.eyes.y), 1);

    fixture.harness.advance(ScreenTouchBoard::FIT_SECONDS);
    const Point a = fixture.shown(first), b = fixture.shown(second);
    EXPECT_NEAR(a.y, b.y, 1e-6);
    EXPECT_NEAR((a.x + b.x) / 2, targets.eyes.x, 1e-6);
    EXPECT_NEAR((a.y + b.y) / 2, targets.eyes.y, 1e-6);
    // The head's eye line lies in the hole's upper half, its jaw centre lower down.
    EXPECT_GT(targets.eyeToJaw, 50);
    EXPECT_LT(targets.eyes.y, fixture.board->clipRectangle().height / 2);
}

// The user's hand wins: an answer that comes after a touch is dropped, and a touch during the
// tween stops it where it is.
TEST(ScreenTouchBoardFaceFit, DropsAnAnswerThatComesAfterATouch)
{
    FitBoard fixture;
    fixture.scripted().setFaces({ faceWithEyes({ 380, 300 }, { 450, 300 }, 200) });
    fixture.scripted().holdAnswers(true);
    fixture.board->updateScreen(flatPhoto(800, 600));
    const auto centre = fixture.clipCentre();
    fixture.harness.drag(centre, { centre.x + 20, centre.y + 10 });
    const double x = fixture.sheet().x(), y = fixture.sheet().y();
    fixture.scripted().releaseAnswers();
    fixture.harness.advance(1);
    EXPECT_EQ(fixture.board->faceFit(), FitState::Dropped);
    EXPECT_DOUBLE_EQ(fixture.sheet().x(), x);
    EXPECT_DOUBLE_EQ(fixture.sheet().y(), y);
    EXPECT_DOUBLE_EQ(fixture.sheet().scaleX(), 1);

    fixture.scripted().holdAnswers(false);
    fixture.board->updateScreen(flatPhoto(800, 600));
    fixture.harness.step();
    fixture.harness.advance(ScreenTouchBoard::FIT_SECONDS / 4);
    fixture.harness.press(centre);
    const double pressedX = fixture.sheet().x(), pressedScale = fixture.sheet().scaleX();
    fixture.harness.advance(1);
    EXPECT_DOUBLE_EQ(fixture.sheet().x(), pressedX);
    EXPECT_DOUBLE_EQ(fixture.sheet().scaleX(), pressedScale);
    fixture.harness.release(centre);
}

// Answers for an earlier photo, or for a visit that ended, move nothing.
TEST(ScreenTouchBoardFaceFit, IgnoresAnswersForAnotherPhotoOrAnEndedVisit)
{
    FitBoard fixture;
    fixture.scripted().holdAnswers(true);
    fixture.scripted().setFaces({ faceWithEyes({ 100, 100 }, { 160, 100 }, 180) });
    fixture.board->updateScreen(flatPhoto(800, 600));
    const Point first { 500, 400 }, second { 560, 400 };
    fixture.scripted().setFaces({ faceWithEyes(first, second, 180) });
    fixture.board->updateScreen(flatPhoto(800, 600));
    fixture.scripted().releaseAnswers();
    fixture.harness.advance(1);
    const auto targets = fixture.board->faceTargets();
    EXPECT_NEAR((fixture.shown(first).x + fixture.shown(second).x) / 2, targets.eyes.x, 1e-6);

    fixture.board->updateScreen(flatPhoto(800, 600));
    fixture.board->goHome();
    fixture.scripted().releaseAnswers();
    fixture.harness.advance(1);
    EXPECT_EQ(fixture.board->faceFit(), FitState::Unasked);
    EXPECT_DOUBLE_EQ(fixture.sheet().scaleX(), 1);
}

// No face, or no detector: the photo stays where it opens, centred, fitted and turned by its EXIF
// orientation.
TEST(ScreenTouchBoardFaceFit, WithoutAFaceThePhotoOpensAsBefore)
{
    FitBoard fixture;
    for (bool available : { true, false }) {
        SCOPED_TRACE(available ? "no face found" : "no detector");
        fixture.scripted().setAvailable(available);
        const size_t asked = fixture.scripted().requests().size();
        ImageOrientation::latestLoaded = 90;
        fixture.board->updateScreen(flatPhoto(800, 600));
        fixture.harness.advance(1);
        EXPECT_EQ(fixture.board->faceFit(), available ? FitState::NoFace : FitState::Unasked);
        EXPECT_EQ(fixture.scripted().requests().size(), asked + (available ? 1 : 0));
        EXPECT_DOUBLE_EQ(fixture.sheet().x(), fixture.board->clipRectangle().width / 2);
        EXPECT_DOUBLE_EQ(fixture.sheet().y(), fixture.board->clipRectangle().height / 2);
        EXPECT_DOUBLE_EQ(fixture.sheet().scaleX(), 1);
        EXPECT_NEAR(fixture.sheet().rotation(), std::numbers::pi / 2, 1e-12);
    }
    ASSERT_FALSE(fixture.scripted().requests().empty());
    EXPECT_EQ(fixture.scripted().requests().back().turnDegrees, 90);
}

namespace {

/// The real portrait with the desktop's detector behind the screen.
class RealPhotoFit : public ::testing::Test {
protected:
    void SetUp() override
    {
        photo = support::astronaut();
        if (photo.isEmpty()) GTEST_SKIP() << "no astronaut.png among the samples (run scripts/setup)";
        if (!finder.isAvailable()) GTEST_SKIP() << "built without OpenCV, or its cascades are missing";
        fixture = std::make_unique<FitBoard>(&finder);
    }

    /// Shows `stored` (turned by `turn` degrees, as an EXIF orientation asks) and lets the fit
    /// settle; the photo-to-board transform it ends with.
    platform::Matrix fit(const platform::Bitmap& stored, int turn = 0, const std::string& keepAs = {})
    {
        ImageOrientation::latestLoaded = turn;
        fixture->board->updateScreen(std::make_shared<platform::Bitmap>(stored));
        // As it opens, before the answer: where the photo stood without a face finder.
        keep(keepAs + "-opened", [&] { return fixture->harness.screenshot(); });
        keep(keepAs + "-opened-head", [&] { return fixture->board->getMaskedData(); });
        fixture->settle();
        keep(keepAs + "-fitted", [&] { return fixture->harness.screenshot(); });
        keep(keepAs + "-fitted-head", [&] { return fixture->board->getMaskedData(); });
        return fixture->photoToBoard();
    }

    /// Pictures for a person to look at, when SNOWTROT_SCREENSHOT_DIR names a folder.
    static void keep(const std::string& name, const std::function<platform::Bitmap()>& picture)
    {
        const char* folder = std::getenv("SNOWTROT_SCREENSHOT_DIR");
        if (!folder || name.front() == '-') return;
        if (auto png = platform::encodePng(picture()); png)
            (void)platform::files::writeAtomically(std::string(folder) + "/" + name + ".png", png.value());
    }

    platform::Bitmap photo;
    platform::OpenCvFaceFinder finder;
    std::unique_ptr<FitBoard> fixture;
};

double angleOf(const platform::Matrix& m) { return std::atan2(m.b, m.a) * 180 / std::numbers::pi; }
double scaleOf(const platform::Matrix& m) { return std::sqrt(std::fabs(m.determinant())); }

}

// Copies turned, scaled, moved and stored sideways: the fit undoes what was done, so the portrait
// shows in the hole as the upright original does, within a few degrees and a few percent.
TEST_F(RealPhotoFit, RecoversWhatWasDoneToThePhoto)
{
    const auto upright = fit(photo);
    ASSERT_EQ(fixture->board->faceFit(), FitState::Fitted);
    const auto targets = fixture->board->faceTargets();
    EXPECT_NEAR(angleOf(upright), 0, 5); // her head is held nearly level
    const Point eyes = upright.inverted().transformPoint(targets.eyes); // between the portrait's eyes

    struct Case {
        const char* what;
        support::PhotoChange change;
        int turn = 0;
        const char* keepAs = "";
    };
    const Case cases[] = {
        { "turned -40", { .degrees = -40, .width = 760, .height = 760 }, 0, "turned-40" },
        { "turned -20", { .degrees = -20, .width = 700, .height = 700 } },
        { "turned 25", { .degrees = 25, .width = 720, .height = 720 }, 0, "turned25" },
        { "turned 40", { .degrees = 40, .width = 760, .height = 760 } },
        { "half size", { .scale = 0.5 }, 0, "half-size" },
        { "twice the size", { .scale = 2 }, 0, "twice-the-size" },
        { "moved off centre", { .offset = { 170, -90 }, .width = 1000, .height = 760 } },
        { "turned, scaled and moved",
            { .degrees = 15, .scale = 1.6, .offset = { -150, 80 }, .width = 1100, .height = 900 } },
        { "EXIF 6 (stored a quarter turn back)", { .degrees = -90 }, 90, "exif6" },
        { "EXIF 8", { .degrees = 90 }, -90 },
        { "EXIF 3", { .degrees = 180 }, 180 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto done = c.change.matrix(photo);
        const auto shown = done.concat(fit(support::changedCopy(photo, c.change), c.turn, c.keepAs));
        ASSERT_EQ(fixture->board->faceFit(), FitState::Fitted);
        EXPECT_NEAR(std::remainder(angleOf(shown) - angleOf(upright), 360), 0, 3);
        EXPECT_NEAR(scaleOf(shown) / scaleOf(upright), 1, 0.05);
        const Point at = shown.transformPoint(eyes);
        EXPECT_LT(std::hypot(at.x - targets.eyes.x, at.y - targets.eyes.y), 0.05 * targets.eyeToJaw);
    }
}

// The cut head itself: the detector finds both eyes in it, level, on the head's eye line.
TEST_F(RealPhotoFit, TheCutHeadHasBothEyesLevelOnItsEyeLine)
{
    const double eyeLine = 178;
    for (const auto& change : { support::PhotoChange { .degrees = -30, .width = 740, .height = 740 },
             support::PhotoChange { .scale = 1.7 } }) {
        SCOPED_TRACE(change.degrees);
        fit(support::changedCopy(photo, change));
        ASSERT_EQ(fixture->board->faceFit(), FitState::Fitted);
        const auto head = fixture->board->getMaskedData();
        // On grey, as the face would show anywhere.
        platform::Bitmap onGrey(head.width(), head.height(), 0xFF808080);
        onGrey.draw(head);
        auto faces = finder.findNow(onGrey, 0);
        ASSERT_FALSE(faces.empty());
        ASSERT_TRUE(faces.front().eyes) << "no eyes found in the cut head";
        const auto& [left, right] = *faces.front().eyes;
        EXPECT_NEAR(left.y, right.y, 6);
        EXPECT_NEAR((left.y + right.y) / 2, eyeLine, 12);
        EXPECT_NEAR((left.x + right.x) / 2, 202, 12);
    }
}

TEST_F(RealPhotoFit, APhotoWithoutAFaceKeepsItsPlacement)
{
    auto bytes = support::sampleBytes("../textures/1x/background.png");
    ASSERT_FALSE(bytes.empty());
    auto background = platform::decodePng(bytes);
    ASSERT_TRUE(background);
    fit(background.value());
    EXPECT_EQ(fixture->board->faceFit(), FitState::NoFace);
    EXPECT_DOUBLE_EQ(fixture->sheet().x(), fixture->board->clipRectangle().width / 2);
    EXPECT_DOUBLE_EQ(fixture->sheet().scaleX(), 1);
    EXPECT_DOUBLE_EQ(fixture->sheet().rotation(), 0);
}
