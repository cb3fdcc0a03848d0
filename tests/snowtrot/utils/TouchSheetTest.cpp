/*
 * Checks how a photo sheet answers touches: one finger drags it, two fingers scale and turn it,
 * and three fingers or a hovering mouse leave it alone. The fixture puts the sheet on a scaled
 * board, records the events it sends, and hands it touches made from board coordinates. The tests
 * then read the sheet's position, scale, rotation and pivot, or map a photo point back to the
 * board. The last test replaces the photo and checks that it is fitted anew.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <scene/Renderer.h>
#include <scene/TouchEvent.h>
#include <snowtrot/utils/TouchSheet.h>
#include <string>
#include <support/RecordingRenderDevice.h>
#include <vector>

using namespace scene;
using snowtrot::TouchSheet;

namespace {

struct SheetFixture : testing::Test {
    support::RecordingRenderDevice device { 480, 320 };
    Renderer renderer { device, nullptr, nullptr, 480, 320 };
    std::shared_ptr<Sprite> board = std::make_shared<Sprite>();
    std::shared_ptr<TouchSheet> sheet = std::make_shared<TouchSheet>();
    std::vector<std::string> events;

    void SetUp() override
    {
        renderer.stage().addChild(board);
        board->setScale(2); // the sheet's parent is scaled, as the root scales the whole app
        board->addChild(sheet);
        // The names are kept in the order of sending, so tests can check the sequence as well as
        // the count.
        for (auto* type :
            { TouchSheet::EVENT_DRAG_START, TouchSheet::EVENT_DRAG_STOP, TouchSheet::EVENT_UPDATE_POSITION })
            sheet->addEventListener(type, [this, type](Event&) { events.push_back(type); });
        // Setting a photo must send none of the recorded events, since some tests expect the list
        // to hold only what their touches caused.
        sheet->updateContents(Texture::fromBitmap(platform::Bitmap(120, 80, 0xFFFF0000)));
    }

    /// A touch on the sheet moving from one point to another, both in the board's coordinates.
    Touch touch(int id, Point from, Point to, TouchPhase phase)
    {
        Touch result(id);
        // Touches carry global points: with the board at scale 2, (50, 50) becomes (100, 100).
        auto globalFrom = board->localToGlobal(from), globalTo = board->localToGlobal(to);
        result.setPreviousLocation(globalFrom.x, globalFrom.y);
        result.setLocation(globalTo.x, globalTo.y);
        // Set again after the current location, so the previous point is the wanted one even if
        // setLocation changes it.
        result.setPreviousLocation(globalFrom.x, globalFrom.y);
        result.setPhase(phase);
        result.setTarget(sheet);
        return result;
    }

    void send(std::vector<Touch> touches)
    {
        // The event goes straight to the sheet without a hit test, so the points need not lie on
        // the photo.
        TouchEvent event(std::move(touches));
        sheet->dispatchEvent(event);
    }

    /// Where a point of the photo (sheet coordinates) shows in the board.
    Point inBoard(Point local) { return sheet->transformationMatrix().transformPoint(local); }
};

}

TEST_F(SheetFixture, OneFingerMovesTheSheetByItsMovementWhateverItsTransform)
{
    sheet->setRotation(0.7);
    sheet->setScale(3.1);
    sheet->setPosition(100, 100);
    // The movement counts in the parent's coordinates: (+10, -5) takes (100, 100) to (110, 95).
    // Measured in the sheet's own coordinates it would be turned and shrunk.
    send({ touch(0, { 50, 50 }, { 60, 45 }, TouchPhase::Moved) });
    EXPECT_NEAR(sheet->x(), 110, 1e-9);
    EXPECT_NEAR(sheet->y(), 95, 1e-9);
    EXPECT_EQ(events, std::vector<std::string> { "eventUpdatePosition" });
}

TEST_F(SheetFixture, PinchApartScalesWithoutTurning)
{
    sheet->setPosition(200, 150);
    // The fingers go from 100 apart to 150 apart, which gives 1.5, and stay on one horizontal
    // line, which gives no turn.
    send({ touch(0, { 150, 150 }, { 125, 150 }, TouchPhase::Moved),
        touch(1, { 250, 150 }, { 275, 150 }, TouchPhase::Moved) });
    EXPECT_NEAR(sheet->scaleX(), 1.5, 1e-9);
    EXPECT_NEAR(sheet->scaleY(), 1.5, 1e-9);
    EXPECT_NEAR(sheet->rotation(), 0, 1e-12);
}

TEST_F(SheetFixture, QuarterTurnKeepsThePhotoPointUnderTheMidpoint)
{
    sheet->setPosition(180, 140);
    sheet->setRotation(0.3);
    sheet->setScale(1.2);
    Point middle { 210, 160 };
    // Taken before the gesture, while the matrix still describes the old placement. The gesture
    // may move the pivot, so comparing x and y would not show whether the photo stayed under the
    // fingers.
    auto photoPoint = sheet->transformationMatrix().inverted().transformPoint(middle);
    // A quarter turn clockwise on screen (y down): right of the midpoint goes below it.
    send({ touch(0, { 230, 160 }, { 210, 180 }, TouchPhase::Moved),
        touch(1, { 190, 160 }, { 210, 140 }, TouchPhase::Moved) });
    // The line from finger 1 to finger 0 goes from (40, 0) to (0, 40): the angle grows by a
    // quarter turn and the length stays 40, so the scale keeps its 1.2.
    EXPECT_NEAR(sheet->rotation(), 0.3 + std::numbers::pi / 2, 1e-9);
    auto shown = inBoard(photoPoint);
    EXPECT_NEAR(shown.x, middle.x, 1e-9);
    EXPECT_NEAR(shown.y, middle.y, 1e-9);
    EXPECT_NEAR(sheet->scaleX(), 1.2, 1e-9);
}

TEST_F(SheetFixture, FingersStartingTogetherLeaveTheScale)
{
    // The starting distance is 0, so the ratio 20 / 0 has no usable value and the scale must stay
    // as it was.
    send({ touch(0, { 100, 100 }, { 90, 100 }, TouchPhase::Moved),
        touch(1, { 100, 100 }, { 110, 100 }, TouchPhase::Moved) });
    EXPECT_DOUBLE_EQ(sheet->scaleX(), 1);
    // Position tells where the pivot lies, and the pinch puts that under the midpoint of the
    // fingers, (90 + 110) / 2 = 100.
    EXPECT_NEAR(sheet->x(), 100, 1e-9);
}

TEST_F(SheetFixture, ThreeFingersChangeNothing)
{
    sheet->setPosition(10, 20);
    send({ touch(0, { 0, 0 }, { 5, 5 }, TouchPhase::Moved), touch(1, { 9, 0 }, { 50, 5 }, TouchPhase::Moved),
        touch(2, { 0, 9 }, { 5, 50 }, TouchPhase::Moved) });
    EXPECT_DOUBLE_EQ(sheet->x(), 10);
    EXPECT_TRUE(events.empty());
}

TEST_F(SheetFixture, AHoveringMouseIsNoFinger)
{
    sheet->setPosition(10, 20);
    send({ touch(0, { 40, 40 }, { 60, 45 }, TouchPhase::Hover) });
    EXPECT_DOUBLE_EQ(sheet->x(), 10);
    EXPECT_DOUBLE_EQ(sheet->y(), 20);
    EXPECT_TRUE(events.empty());

    // Beside a finger, a hover does not turn the drag into a pinch.
    send({ touch(0, { 40, 40 }, { 60, 45 }, TouchPhase::Hover),
        touch(1, { 50, 50 }, { 60, 45 }, TouchPhase::Moved) });
    EXPECT_DOUBLE_EQ(sheet->x(), 20);
    EXPECT_DOUBLE_EQ(sheet->y(), 15);
    EXPECT_DOUBLE_EQ(sheet->scaleX(), 1);
    EXPECT_EQ(events, std::vector<std::string> { "eventUpdatePosition" });
}

TEST_F(SheetFixture, TapSendsUpdateThenDragEvents)
{
    send({ touch(0, { 50, 50 }, { 50, 50 }, TouchPhase::Began) });
    send({ touch(0, { 50, 50 }, { 50, 50 }, TouchPhase::Ended) });
    // Both touches send the position update before the drag event, even though the finger has not
    // moved.
    EXPECT_EQ(events,
        (std::vector<std::string> {
            "eventUpdatePosition", "eventDragStart", "eventUpdatePosition", "eventDragStop" }));
}

TEST_F(SheetFixture, NewPhotoIsFittedAndCentredAtScaleOne)
{
    // A pinch first, so that pivot and scale have left their defaults and the reset can be seen.
    send({ touch(0, { 150, 150 }, { 125, 150 }, TouchPhase::Moved),
        touch(1, { 250, 150 }, { 275, 150 }, TouchPhase::Moved) });
    ASSERT_NE(sheet->pivotX(), 0);

    struct Case {
        int width, height;
        double shownWidth, shownHeight;
    };
    // The photo is fitted into 300 x 340 by the smaller ratio. For 1200 x 800 that is 300 / 1200 =
    // 0.25, giving 300 x 200; for 100 x 400 it is 340 / 400 = 0.85, giving 85 x 340.
    const Case cases[]
        = { { 1200, 800, 300, 200 }, { 100, 400, 85, 340 }, { 301, 201, 300, 300.0 * 201 / 301 } };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // Fetched before the swap, because contents() shows the new texture afterwards.
        auto old = sheet->contents()->texture();
        sheet->updateContents(Texture::fromBitmap(platform::Bitmap(c.width, c.height, 0xFF00FF00)));
        EXPECT_EQ(old->id(), platform::NO_TEXTURE); // the previous photo's texture was released
        EXPECT_DOUBLE_EQ(sheet->pivotX(), 0);
        EXPECT_DOUBLE_EQ(sheet->scaleX(), 1);
        auto bounds = sheet->contents()->getBounds(sheet.get());
        EXPECT_NEAR(bounds.width, c.shownWidth, 1e-9);
        EXPECT_NEAR(bounds.height, c.shownHeight, 1e-9);
        // The shift drops the half pixel: a width of 301 puts the pivot at 150.
        EXPECT_NEAR(sheet->contents()->pivotX(), c.width >> 1, 1e-12);
        EXPECT_NEAR(sheet->contents()->pivotY(), c.height >> 1, 1e-12);
    }
}
