/*
 * Drives a TouchProcessor with hand-made pointer batches and checks which objects hear which
 * touches. A batch goes in through send, the processor maps device pixels through the viewport,
 * finds targets on the stage and dispatches touch events, and the listeners added by listen write
 * each event down as a line in heard. Comparing the whole list checks order, phases, positions and
 * absent events at once. The processor carries touches over from one batch to the next, so the
 * order of the send calls is part of every scenario.
 */
#include <gtest/gtest.h>
#include <scene/Quad.h>
#include <scene/Stage.h>
#include <scene/TouchEvent.h>
#include <scene/TouchProcessor.h>
#include <string>
#include <vector>

using namespace scene;
using Kind = platform::PointerEvent::Kind;

namespace {

// The id defaults to 0, so calls without one describe the same pointer from batch to batch.
platform::PointerEvent pointer(
    Kind kind, double x, double y, int id = 0, bool ctrl = false, bool shift = false)
{
    platform::PointerEvent event;
    event.kind = kind;
    event.id = id;
    event.x = x;
    event.y = y;
    event.ctrl = ctrl;
    event.shift = shift;
    return event;
}

// Sizes and positions are in the parent's units. The name matters because it is what listen writes
// at the start of its lines.
std::shared_ptr<Quad> box(const std::string& name, double x, double y, double size = 50)
{
    auto quad = std::make_shared<Quad>(size, size);
    quad->setName(name);
    quad->setPosition(x, y);
    return quad;
}

const char* phaseName(TouchPhase phase)
{
    switch (phase) {
    case TouchPhase::Hover:
        return "hover";
    case TouchPhase::Began:
        return "began";
    case TouchPhase::Moved:
        return "moved";
    case TouchPhase::Stationary:
        return "stationary";
    case TouchPhase::Ended:
        return "ended";
    }
    return "?";
}

/// A 480 x 320 stage, drawn 1:1 unless a test changes the viewport, whose touch events are written
/// down as "listener: id phase @x,y ..." per event heard.
struct Touches : ::testing::Test {
    // Declared before the processor, which is constructed from a reference to it.
    std::shared_ptr<Stage> stage = std::make_shared<Stage>(480, 320);
    TouchProcessor processor { *stage };
    platform::Rectangle viewport { 0, 0, 480, 320 };
    std::vector<std::string> heard;
    double time = 0;

    Touches() { stage->setName("stage"); }
    void send(const platform::PointerEvents& pointers)
    {
        // Successive batches are a full second apart, so their presses do not run together into
        // double taps. The tap test passes its own times instead.
        time += 1.0;
        processor.process(pointers, viewport, time);
    }
    void listen(DisplayObject& object)
    {
        // The listener is stored on the object whose reference it captures, and it reads the name
        // when the event arrives, not when it is added.
        object.addEventListener(Event::TOUCH, [this, &object](Event& event) {
            auto& touchEvent = static_cast<TouchEvent&>(event);
            std::string line = object.name() + ":";
            for (const Touch& touch : touchEvent.touches()) {
                // Coordinates are cut to whole numbers, so tests comparing these lines use whole
                // stage positions.
                line += " " + std::to_string(touch.id()) + " " + phaseName(touch.phase()) + " @"
                    + std::to_string(int(touch.globalX())) + "," + std::to_string(int(touch.globalY()));
            }
            heard.push_back(line);
        });
    }
};

}

TEST_F(Touches, TouchKeepsTheObjectItBeganOnAndGoesThroughItsPhases)
{
    auto left = box("left", 0, 0);
    auto right = box("right", 100, 0);
    stage->addChild(left);
    stage->addChild(right);
    listen(*left);
    listen(*right);

    // The boxes cover x from 0 to 50 and from 100 to 150, so the move to 120 is over the right
    // one. The right box listens too, and its absence from the list shows that the target is not
    // looked up again.
    send({ pointer(Kind::Down, 10, 10) });
    send({ pointer(Kind::Move, 120, 10) }); // over the other box now
    send({ pointer(Kind::Up, 120, 10) });
    EXPECT_EQ(heard,
        (std::vector<std::string> {
            "left: 0 began @10,10", "left: 0 moved @120,10", "left: 0 ended @120,10" }));
    // An ended touch is reported once and then dropped from the current touches.
    EXPECT_TRUE(processor.currentTouches().empty());
}

TEST_F(Touches, TwoFingersInOneBatchMakeOneEventPerTargetAndOnceForTheirParent)
{
    auto panel = std::make_shared<Sprite>();
    panel->setName("panel");
    auto left = box("left", 0, 0);
    auto right = box("right", 100, 0);
    panel->addChild(left);
    panel->addChild(right);
    stage->addChild(panel);
    listen(*left);
    listen(*right);
    listen(*panel);
    int panelTouches = 0;
    panel->addEventListener(Event::TOUCH, [&](Event& event) {
        panelTouches = int(static_cast<TouchEvent&>(event).getTouches(panel.get(), TouchPhase::Began).size());
    });

    send({ pointer(Kind::Down, 10, 10, 3), pointer(Kind::Down, 110, 10, 4) });
    // The left target's event bubbles to the panel, and the right target's event follows. The
    // panel is on both paths but hears once. Every line lists both fingers, since an event carries
    // all current touches and not just those of its target.
    EXPECT_EQ(heard,
        (std::vector<std::string> { "left: 3 began @10,10 4 began @110,10",
            "panel: 3 began @10,10 4 began @110,10", "right: 3 began @10,10 4 began @110,10" }));
    // Asking for touches on the panel also counts those whose target lies inside it.
    EXPECT_EQ(panelTouches, 2);

    // One finger moves: only its target hears, and the other finger comes along as stationary.
    Point restingMovement { -1, -1 };
    left->addEventListener(Event::TOUCH, [&](Event& event) {
        for (const Touch& touch : static_cast<TouchEvent&>(event).touches()) {
            if (touch.id() == 4) restingMovement = touch.getMovement(nullptr);
        }
    });

    heard.clear();
    send({ pointer(Kind::Move, 115, 12, 4) });
    EXPECT_EQ(heard,
        (std::vector<std::string> {
            "right: 3 stationary @10,10 4 moved @115,12", "panel: 3 stationary @10,10 4 moved @115,12" }));

    // Then the other finger moves: the one that moved before rests, with no movement of its own.
    send({ pointer(Kind::Move, 20, 10, 3) });
    // The left box did not hear finger 4 move, so this value comes from the present event, in
    // which that finger is stationary.
    EXPECT_EQ(restingMovement, (Point { 0, 0 }));
}

TEST_F(Touches, PressAndReleaseInOneBatchArriveAsTwoEventsAndMovesAreMerged)
{
    auto target = box("box", 0, 0);
    stage->addChild(target);
    listen(*target);
    std::vector<std::pair<double, double>> previous;
    target->addEventListener(Event::TOUCH, [&](Event& event) {
        const Touch& touch = static_cast<TouchEvent&>(event).touches().front();
        previous.emplace_back(touch.previousGlobalX(), touch.previousGlobalY());
    });

    // One pointer can show one phase per event, so the batch is split at the press and the
    // release. The two moves between them collapse into the later one.
    send({ pointer(Kind::Down, 5, 5), pointer(Kind::Move, 6, 5), pointer(Kind::Move, 8, 7),
        pointer(Kind::Up, 9, 7) });
    EXPECT_EQ(
        heard, (std::vector<std::string> { "box: 0 began @5,5", "box: 0 moved @8,7", "box: 0 ended @9,7" }));
    // The merged move starts from the press at (5, 5) and skips (6, 5). The release then starts
    // from the merged position (8, 7).
    EXPECT_EQ(previous, (std::vector<std::pair<double, double>> { { 5, 5 }, { 5, 5 }, { 8, 7 } }));
}

TEST_F(Touches, DevicePixelsMapThroughTheViewportAndLocationsIntoAnySpace)
{
    // The stage is drawn at twice its size, 10 pixels from the left edge.
    viewport = { 10, 0, 960, 640 };
    auto panel = std::make_shared<Sprite>();
    panel->setPosition(100, 50);
    panel->setScale(4);
    // The side of 20 becomes 80 on the stage, so the box spans (100, 50) to (180, 130) and holds
    // both points used below.
    auto target = box("box", 0, 0, 20);
    panel->addChild(target);
    stage->addChild(panel);
    Point local, previousLocal, movement;
    target->addEventListener(Event::TOUCH, [&](Event& event) {
        const Touch* touch = static_cast<TouchEvent&>(event).getTouch(target.get());
        local = touch->getLocation(panel.get());
        previousLocal = touch->getPreviousLocation(panel.get());
        movement = touch->getMovement(panel.get());
    });

    // Device x is 10 + 240 = 250, and (250 - 10) / 2 gives 120 on the stage. In the panel that is
    // (120 - 100) / 4 = 5, and likewise (70 - 50) / 4 = 5 for y.
    send({ pointer(Kind::Down, 10 + 2 * 120, 2 * 70) }); // stage (120, 70)
    EXPECT_EQ(local, (Point { 5, 5 }));
    send({ pointer(Kind::Move, 10 + 2 * 140, 2 * 90) }); // stage (140, 90)
    EXPECT_EQ(local, (Point { 10, 10 }));
    EXPECT_EQ(previousLocal, (Point { 5, 5 }));
    // The finger moved 20 stage units each way, which the panel's scale of 4 turns into 5.
    EXPECT_EQ(movement, (Point { 5, 5 }));
}

TEST_F(Touches, CtrlAddsASecondTouchMirroredAboutTheStageCentre)
{
    // Nothing lies on the stage, so the stage itself is the target of both touches.
    listen(*stage);
    send({ pointer(Kind::Down, 100, 60, 0, true) });
    send({ pointer(Kind::Move, 110, 70, 0, true) });
    // With Shift as well the pair moves together, keeping its offset.
    send({ pointer(Kind::Move, 120, 70, 0, true, true) });
    send({ pointer(Kind::Up, 120, 70, 0, true) });
    // The mirror of (x, y) is (480 - x, 320 - y), so (100, 60) gives (380, 260) and (110, 70)
    // gives (370, 250). With Shift the second touch takes over the step of 10 in x and moves to
    // (380, 250). On release it ends there and does not jump to the mirrored (360, 250).
    EXPECT_EQ(heard,
        (std::vector<std::string> { "stage: 0 began @100,60 1 began @380,260",
            "stage: 0 moved @110,70 1 moved @370,250", "stage: 0 moved @120,70 1 moved @380,250",
            "stage: 0 ended @120,70 1 ended @380,250" }));
    EXPECT_TRUE(processor.currentTouches().empty());
}

TEST_F(Touches, SecondTouchLandsWhenCtrlIsPressedMidDragAndLiftsWhenReleased)
{
    listen(*stage);
    send({ pointer(Kind::Down, 100, 60) });
    send({ pointer(Kind::Move, 110, 60, 0, true) });
    send({ pointer(Kind::Move, 120, 60, 0, false) });
    send({ pointer(Kind::Up, 120, 60) });
    // The second touch begins at the mirror of (110, 60) in the middle of the drag. When Ctrl is
    // let go it ends where it last was, (370, 260), while the first touch carries on alone.
    EXPECT_EQ(heard,
        (std::vector<std::string> { "stage: 0 began @100,60", "stage: 0 moved @110,60 1 began @370,260",
            "stage: 0 moved @120,60 1 ended @370,260", "stage: 0 ended @120,60" }));
}

TEST_F(Touches, HoverFollowsTheMouseAndTellsTheObjectItLeaves)
{
    auto left = box("left", 0, 0);
    auto right = box("right", 100, 0);
    stage->addChild(left);
    stage->addChild(right);
    std::vector<std::string> hovered;
    for (auto* object : { left.get(), right.get() }) {
        object->addEventListener(Event::TOUCH, [&hovered, object](Event& event) {
            // The event sent to the object being left holds a touch that already targets something
            // else, so the lookup finds no hover on this object. That null is how a listener
            // learns that the pointer has gone.
            const Touch* touch = static_cast<TouchEvent&>(event).getTouch(object, TouchPhase::Hover);
            hovered.push_back(object->name() + (touch ? " over" : " left"));
        });
    }
    send({ pointer(Kind::Hover, 10, 10) });
    send({ pointer(Kind::Hover, 110, 10) });
    // The object being left is told before the one being entered.
    EXPECT_EQ(hovered, (std::vector<std::string> { "left over", "left left", "right over" }));
    ASSERT_EQ(processor.currentTouches().size(), 1u);
    EXPECT_EQ(processor.currentTouches()[0].phase(), TouchPhase::Hover);

    // Pressing turns the hover into a touch that begins there.
    send({ pointer(Kind::Down, 110, 10) });
    // No pointer was added: the same entry changes from hover to began.
    EXPECT_EQ(processor.currentTouches()[0].phase(), TouchPhase::Began);
}

TEST_F(Touches, TapsCloseInTimeAndPlaceCount)
{
    // Large enough to hold the taps at x = 10, 12 and 100, so a lower count cannot come from
    // missing the box.
    auto target = box("box", 0, 0, 200);
    stage->addChild(target);
    std::vector<int> counts;
    target->addEventListener(Event::TOUCH, [&](Event& event) {
        if (auto* touch = static_cast<TouchEvent&>(event).getTouch(target.get(), TouchPhase::Began))
            counts.push_back(touch->tapCount());
    });
    // Bypasses send, whose steps of one second are too long for double taps.
    auto tap = [&](double at, double x) {
        processor.process({ pointer(Kind::Down, x, 10), pointer(Kind::Up, x, 10) }, viewport, at);
    };
    tap(1.0, 10);
    tap(1.2, 12); // near and soon: a double tap
    tap(1.4, 100); // far away
    tap(2.0, 100); // too late
    // The third tap is as quick as the second but 88 units away, so distance resets the count. The
    // fourth is in the same place but 0.6 seconds later, so time does.
    EXPECT_EQ(counts, (std::vector<int> { 1, 2, 1, 1 }));
}

TEST_F(Touches, ListenersMayRebuildTheTreeDuringATouch)
{
    auto panel = std::make_shared<Sprite>();
    panel->setName("panel");
    auto target = box("box", 0, 0);
    panel->addChild(target);
    stage->addChild(panel);
    bool stageHeard = false;
    // The stage must still hear the event although the target's listener has cut it off from the
    // panel: the path is fixed before the listeners run.
    stage->addEventListener(Event::TOUCH, [&](Event&) { stageHeard = true; });
    target->addEventListener(Event::TOUCH, [&](Event&) {
        // Drops the stage's reference and then the test's own, so what keeps the objects alive
        // during the dispatch is held by the dispatch itself.
        stage->removeChildren();
        panel.reset();
        target.reset();
    });
    // Has to be taken before the batch is sent, since the listener empties target.
    std::weak_ptr<Quad> watch = target;

    send({ pointer(Kind::Down, 10, 10), pointer(Kind::Down, 20, 20, 5) });
    EXPECT_TRUE(stageHeard);
    // Once the batch is done the processor must hold no owning reference to the box.
    EXPECT_TRUE(watch.expired());
    // The touch outlives its target: it goes on with no target and no one to hear it.
    send({ pointer(Kind::Up, 10, 10) });
    // The release lifted finger 0, so the touch left over is finger 5, which began on the same
    // box.
    ASSERT_EQ(processor.currentTouches().size(), 1u);
    EXPECT_EQ(processor.currentTouches()[0].target(), nullptr);
}

TEST_F(Touches, MovesAndReleasesOfUnknownFingersAreIgnored)
{
    listen(*stage);
    // Finger 7 never went down, so there is no touch to move or end, and none may be created for
    // it.
    send({ pointer(Kind::Move, 10, 10, 7), pointer(Kind::Up, 10, 10, 7) });
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(processor.currentTouches().empty());
}
