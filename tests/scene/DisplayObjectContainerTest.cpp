/*
 * Checks how a tree of containers reacts to changes: the events its members hear, the order of
 * children, hit testing, bounds, drawing, flattening and broadcasts. Some tests work on the bare
 * tree; those that draw render it to a recording device and read the result back through
 * drawnQuads(). That helper splits draw calls into single quads, because several quads can share
 * one call. Objects are told apart by name in the tree and by their red value once drawn.
 */
#include <gtest/gtest.h>
#include <numbers>
#include <scene/Quad.h>
#include <scene/Renderer.h>
#include <scene/Stage.h>
#include <string>
#include <support/RecordingRenderDevice.h>
#include <vector>

using namespace scene;

namespace {

std::shared_ptr<Sprite> named(const std::string& name)
{
    auto sprite = std::make_shared<Sprite>();
    sprite->setName(name);
    return sprite;
}

std::shared_ptr<Quad> box(double width, double height, uint32_t rgb = 0xFFFFFF, const std::string& name = {})
{
    auto quad = std::make_shared<Quad>(width, height, rgb);
    quad->setName(name);
    return quad;
}

// Lists the names from index 0 upwards, which is from the bottom child to the top one.
std::vector<std::string> names(const DisplayObjectContainer& container)
{
    std::vector<std::string> result;
    for (const auto& child : container.children())
        result.push_back(child->name());
    return result;
}

/// One drawn quad as the device saw it: where, its red channel (to tell quads apart) and alpha.
struct DrawnQuad {
    Rectangle bounds;
    int red;
    float alpha;
};

// Relies on four consecutive vertices per quad. Each group is copied into a call of its own so
// that the device's bounds() can measure that quad alone.
std::vector<DrawnQuad> drawnQuads(const support::RecordingRenderDevice& device)
{
    std::vector<DrawnQuad> quads;
    for (const auto& call : device.drawCalls()) {
        // Comparing i + 4 with the size avoids subtracting from an unsigned size, which would wrap
        // around for an empty call.
        for (size_t i = 0; i + 4 <= call.vertices.size(); i += 4) {
            support::RecordingRenderDevice::DrawCall one;
            one.vertices.assign(call.vertices.begin() + i, call.vertices.begin() + i + 4);
            // The vertex colour is a float from 0 to 1. Adding 0.5 before the cut to int rounds
            // it, so 3 / 255 comes back as 3 even if the product lands just below.
            quads.push_back({ one.bounds(), int(call.vertices[i].r * 255 + 0.5f), call.vertices[i].a });
        }
    }
    return quads;
}

struct Drawing : ::testing::Test {
    support::RecordingRenderDevice device { 480, 320 };
    Renderer renderer { device, nullptr, nullptr, 480, 320 };
    std::shared_ptr<Sprite> root = named("root");

    // Rendering by hand works without start(), so these tests leave it out.
    void SetUp() override { renderer.setRoot(root); }
    std::vector<DrawnQuad> draw()
    {
        // The device keeps the calls of the latest frame, so draw() can be repeated within a test
        // without older quads showing up.
        renderer.render();
        return drawnQuads(device);
    }
};

}

TEST(DisplayObjectContainer, ChildEventsAndStageEventsReachTheRightObjects)
{
    auto stage = std::make_shared<Stage>(480, 320);
    auto parked = named("parked");
    auto screen = named("screen");
    auto button = named("button");
    screen->addChild(button);
    std::vector<std::string> heard;
    // Each line reads listener, event type, target: "parked added of screen" means that parked
    // heard of screen being added. The listeners hold references to heard and to the watched
    // objects, so these must outlive any dispatch.
    auto watch = [&](DisplayObject& object, const char* type) {
        object.addEventListener(type, [&heard, &object, type](Event& event) {
            heard.push_back(
                object.name() + " " + type + " of " + static_cast<DisplayObject*>(event.target())->name());
        });
    };
    for (DisplayObject* object : { static_cast<DisplayObject*>(parked.get()),
             static_cast<DisplayObject*>(screen.get()), static_cast<DisplayObject*>(button.get()) }) {
        for (const char* type :
            { Event::ADDED, Event::ADDED_TO_STAGE, Event::REMOVED, Event::REMOVED_FROM_STAGE })
            watch(*object, type);
    }

    // Off stage: only "added", bubbling to the new parent.
    parked->addChild(screen);
    // The button below screen hears nothing, since "added" travels up from screen and not down.
    EXPECT_EQ(heard, (std::vector<std::string> { "screen added of screen", "parked added of screen" }));

    // Joining the stage: every object below hears "addedToStage" once.
    heard.clear();
    stage->addChild(parked);
    // "added" comes before "addedToStage", and parents hear the latter before their children. It
    // does not bubble, or parked would also report it for screen and button.
    EXPECT_EQ(heard,
        (std::vector<std::string> { "parked added of parked", "parked addedToStage of parked",
            "screen addedToStage of screen", "button addedToStage of button" }));

    // Moving within the stage: removed from the old parent first, then added.
    heard.clear();
    stage->addChild(screen);
    // "removed" still reaches the old parent. Although screen stays on the same stage, its whole
    // branch leaves and joins again, so listeners that set up and clean up on these events stay
    // paired.
    EXPECT_EQ(heard,
        (std::vector<std::string> { "screen removed of screen", "parked removed of screen",
            "screen removedFromStage of screen", "button removedFromStage of button",
            "screen added of screen", "screen addedToStage of screen", "button addedToStage of button" }));
    EXPECT_EQ(screen->parent(), stage.get());
    EXPECT_EQ(parked->numChildren(), 0);
}

TEST(DisplayObjectContainer, ChildOrder)
{
    auto parent = named("parent");
    for (const char* name : { "a", "b", "c" })
        parent->addChild(named(name));
    // Inserting at 1 pushes b and c up by one.
    parent->addChildAt(named("d"), 1);
    EXPECT_EQ(names(*parent), (std::vector<std::string> { "a", "d", "b", "c" }));

    // This shared pointer also keeps the child alive after removeChildren() below, so its parent
    // can still be asked for.
    auto a = parent->getChildByName("a");
    parent->addChild(a); // already here: moves to the top
    EXPECT_EQ(names(*parent), (std::vector<std::string> { "d", "b", "c", "a" }));
    parent->setChildIndex(a.get(), 0);
    // The move to index 0 gave a, d, b, c; swapping positions 1 and 3 exchanges d and c.
    parent->swapChildren(parent->getChildAt(1).get(), parent->getChildAt(3).get());
    EXPECT_EQ(names(*parent), (std::vector<std::string> { "a", "c", "b", "d" }));
    EXPECT_EQ(parent->getChildIndex(a.get()), 0);
    // An index past the end and an unknown name both give null, so callers must check before using
    // the result.
    EXPECT_EQ(parent->getChildAt(9), nullptr);
    EXPECT_EQ(parent->getChildByName("none"), nullptr);

    parent->removeChildAt(1);
    parent->removeChild(named("stranger").get()); // not a child: nothing happens
    EXPECT_EQ(names(*parent), (std::vector<std::string> { "a", "b", "d" }));

    auto grandchild = named("g");
    // The lookup returns the base type; the cast holds because named() creates sprites.
    static_cast<Sprite&>(*a).addChild(grandchild);
    EXPECT_TRUE(parent->contains(grandchild.get()));
    EXPECT_TRUE(parent->contains(parent.get()));
    // contains() looks downwards: an object contains itself and its descendants, but not its
    // ancestors.
    EXPECT_FALSE(static_cast<Sprite&>(*a).contains(parent.get()));

    parent->removeChildren();
    EXPECT_EQ(parent->numChildren(), 0);
    EXPECT_EQ(a->parent(), nullptr);
}

TEST(DisplayObjectContainer, ChildrenOutlivingTheirParentPointNowhere)
{
    auto child = named("child");
    {
        auto parent = named("parent");
        parent->addChild(child);
    }
    // The child's link to its parent does not keep the parent alive, so it has to be cleared when
    // the parent dies or it would dangle. With no parent left, the child is its own base.
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_EQ(child->base(), child.get());
}

TEST(DisplayObjectContainer, HitTestOfTurnedScaledPivotedShapeInsideClip)
{
    // A clipped panel at (100, 100) showing the left half of its 100 x 100 area; inside it a
    // 20 x 10 quad doubled, pivoted on its centre and turned a quarter clockwise at (40, 50):
    // in panel space it covers x 30..50, y 30..70.
    auto stage = std::make_shared<Stage>(480, 320);
    auto panel = named("panel");
    panel->setPosition(100, 100);
    // The clip ends at panel x 45, so it cuts the last 5 units off the shape, which reaches to 50.
    panel->setClipRect(Rectangle { 0, 0, 45, 100 });
    auto shape = box(20, 10, 0xFFFFFF, "shape");
    shape->setScale(2);
    shape->setPivot(10, 5);
    shape->setRotation(std::numbers::pi / 2);
    shape->setPosition(40, 50);
    panel->addChild(shape);
    stage->addChild(panel);

    struct Case {
        const char* what;
        Point stagePoint;
        DisplayObject* expected;
    };
    // In stage coordinates the shape covers x 130..150, y 130..170 and the clip x 100..145, y
    // 100..200. So (147, 150) is in the shape but right of the clip, and (125, 150) is in the clip
    // but left of the shape. A miss within the 480 x 320 stage yields the stage itself; x 500 lies
    // outside and yields null.
    const Case cases[] = {
        { "inside clip and shape", { 135, 135 }, shape.get() },
        { "inside clip and shape, near its bottom", { 142, 168 }, shape.get() },
        { "inside shape, outside clip", { 147, 150 }, stage.get() },
        { "inside clip, outside shape", { 125, 150 }, stage.get() },
        { "off the stage", { 500, 150 }, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(stage->hitTest(c.stagePoint, true), c.expected);
    }
}

TEST(DisplayObjectContainer, HitTestTakesTheTopChildAndSkipsHiddenOnes)
{
    auto parent = named("parent");
    auto bottom = box(50, 50, 0, "bottom");
    auto top = box(50, 50, 0, "top");
    parent->addChild(bottom);
    parent->addChild(top);

    // The two boxes cover the same area, so the one added last wins.
    EXPECT_EQ(parent->hitTest({ 10, 10 }, true), top.get());
    top->setTouchable(false);
    EXPECT_EQ(parent->hitTest({ 10, 10 }, true), bottom.get());
    EXPECT_EQ(parent->hitTest({ 10, 10 }, false), top.get()); // touchability only counts for touches
    top->setTouchable(true);
    top->setVisible(false);
    EXPECT_EQ(parent->hitTest({ 10, 10 }, false), bottom.get());
    top->setVisible(true);
    // A scale of 0 leaves a transform that cannot be inverted, so the point has no position in the
    // top box's space and that box must be passed over. (0, 0) is tested because the collapsed box
    // still lies on that edge.
    top->setScaleX(0);
    EXPECT_EQ(parent->hitTest({ 0, 0 }, true), bottom.get());
    // An untouchable container takes its children out of touch handling too, although bottom
    // itself is still touchable.
    parent->setTouchable(false);
    EXPECT_EQ(parent->hitTest({ 10, 10 }, true), nullptr);
}

TEST(DisplayObjectContainer, BoundsAreTheUnionOfChildrenCutByTheClip)
{
    auto parent = named("parent");
    parent->setPosition(10, 20);
    parent->setScale(2);
    auto left = box(10, 10);
    left->setPosition(-5, 0);
    auto right = box(10, 30);
    right->setPosition(20, 10);
    parent->addChild(left);
    parent->addChild(right);

    // Left covers x -5..5, y 0..10 and right x 20..30, y 10..40, so together they span -5..30 by
    // 0..40.
    EXPECT_EQ(parent->getBounds(parent.get()), (Rectangle { -5, 0, 35, 40 }));
    // Null asks for global space, where the parent's own transform counts: x -5 becomes -5 * 2 +
    // 10 = 0, y 0 becomes 20, and the size doubles.
    EXPECT_EQ(parent->getBounds(nullptr), (Rectangle { 0, 20, 70, 80 }));
    parent->setClipRect(Rectangle { 0, 5, 100, 10 });
    // The clip spans x 0..100 and y 5..15. It cuts the union down to x 0..30, y 5..15 and does not
    // enlarge it to its own width.
    EXPECT_EQ(parent->getBounds(parent.get()), (Rectangle { 0, 5, 30, 10 }));
    // Width is measured in the parent's space, so the clipped 30 is doubled by the scale.
    EXPECT_DOUBLE_EQ(parent->width(), 60);
}

TEST_F(Drawing, AlphaMultipliesDownAndHiddenChildrenAreSkipped)
{
    auto panel = named("panel");
    panel->setAlpha(0.5);
    panel->setPosition(10, 10);
    auto shown = box(20, 20, 0x010101);
    shown->setAlpha(0.5);
    auto hidden = box(20, 20, 0x020202);
    hidden->setVisible(false);
    auto transparent = box(20, 20, 0x030303);
    transparent->setAlpha(0);
    panel->addChild(shown);
    panel->addChild(hidden);
    panel->addChild(transparent);
    root->addChild(panel);

    auto quads = draw();
    // A fully transparent quad is left out like a hidden one, not sent with alpha 0.
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].red, 1);
    // 0.5 of the panel times 0.5 of the quad.
    EXPECT_FLOAT_EQ(quads[0].alpha, 0.25f);
    EXPECT_EQ(quads[0].bounds, (Rectangle { 10, 10, 20, 20 }));
}

TEST_F(Drawing, ClipRectLimitsDrawingInTheContainersCoordinates)
{
    auto panel = named("panel");
    panel->setPosition(100, 50);
    panel->setScale(2);
    panel->setClipRect(Rectangle { 0, 0, 10, 5 });
    panel->addChild(box(40, 40));
    root->addChild(panel);
    root->addChild(box(5, 5, 0x050505)); // after the panel, unclipped

    renderer.render();
    ASSERT_EQ(device.drawCalls().size(), 2u);
    // The 10 x 5 clip is doubled and moved with the panel. The 40 x 40 box would cover 80 x 80 on
    // the stage, so the clip is what limits it.
    EXPECT_EQ(device.drawCalls()[0].clip, (Rectangle { 100, 50, 20, 10 }));
    // The clip must end with its container. A differing clip also keeps the two boxes from sharing
    // a call.
    EXPECT_EQ(device.drawCalls()[1].clip, std::nullopt);

    // An empty clip hides the panel's content, unlike having no clip at all.
    panel->setClipRect(Rectangle { 0, 0, 0, 0 });
    auto quads = draw();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].red, 5);
}

TEST_F(Drawing, FlattenedContainerKeepsDrawingWhatItShowedWhenFlattened)
{
    auto panel = named("panel");
    auto first = box(10, 10, 0x010101);
    panel->addChild(first);
    root->addChild(panel);

    // The picture is fixed here, with one box at (0, 0) and full alpha. The move, the fade and the
    // second box that follow must not show.
    panel->flatten();
    first->setPosition(50, 0);
    first->setAlpha(0.5);
    panel->addChild(box(10, 10, 0x020202));
    auto quads = draw();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].bounds, (Rectangle { 0, 0, 10, 10 }));
    EXPECT_FLOAT_EQ(quads[0].alpha, 1);

    // The container's own transform and alpha stay live.
    panel->setPosition(100, 100);
    panel->setAlpha(0.5);
    quads = draw();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].bounds, (Rectangle { 100, 100, 10, 10 }));
    EXPECT_FLOAT_EQ(quads[0].alpha, 0.5f);

    // Flattening again takes the state of now.
    panel->flatten();
    EXPECT_TRUE(panel->isFlattened());
    quads = draw();
    ASSERT_EQ(quads.size(), 2u);
    // The first box now counts with its x of 50, giving 150 under the panel at 100, and its alpha
    // of 0.5 multiplies with the panel's 0.5.
    EXPECT_EQ(quads[0].bounds, (Rectangle { 150, 100, 10, 10 }));
    EXPECT_FLOAT_EQ(quads[0].alpha, 0.25f);

    panel->unflatten();
    EXPECT_FALSE(panel->isFlattened());
    // With the recording dropped, a change to the children shows in the very next frame.
    panel->removeChildAt(1);
    EXPECT_EQ(draw().size(), 1u);
}

TEST(DisplayObjectContainer, FlattenWithoutRendererRecordsAtTheNextDraw)
{
    // Flattened before any renderer exists, one inside the other.
    auto panel = named("panel");
    auto inner = named("inner");
    inner->setPosition(20, 0);
    inner->addChild(box(10, 10, 0x010101));
    panel->addChild(inner);
    panel->addChild(box(10, 10, 0x020202));
    // Nothing can be recorded yet, so both containers just note the wish. The inner one is
    // flattened first to cover a recording that contains another.
    inner->flatten();
    panel->flatten();

    support::RecordingRenderDevice device { 480, 320 };
    Renderer renderer { device, nullptr, nullptr, 480, 320 };
    renderer.setRoot(panel);
    // This first frame makes the recordings, so the boxes 3 and 4 added after it must stay out of
    // the second frame.
    renderer.render();
    inner->addChild(box(10, 10, 0x030303));
    panel->addChild(box(10, 10, 0x040404));
    renderer.render();
    auto quads = drawnQuads(device);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].red, 1);
    EXPECT_EQ(quads[0].bounds, (Rectangle { 20, 0, 10, 10 }));
    EXPECT_EQ(quads[1].red, 2);
}

TEST(DisplayObjectContainer, BroadcastSkipsObjectsThatLeftDuringIt)
{
    auto parent = named("parent");
    auto first = named("first");
    auto second = named("second");
    auto nested = named("nested");
    second->addChild(nested);
    parent->addChild(first);
    parent->addChild(second);
    std::vector<std::string> heard;
    for (DisplayObject* object :
        { static_cast<DisplayObject*>(parent.get()), static_cast<DisplayObject*>(first.get()),
            static_cast<DisplayObject*>(second.get()), static_cast<DisplayObject*>(nested.get()) }) {
        // The pointer is captured by value because the loop variable is gone by the time the
        // listener runs.
        object->addEventListener(Event::ENTER_FRAME, [&heard, object](Event& event) {
            heard.push_back(object->name());
            event.stopImmediatePropagation(); // stops nothing beyond this object
        });
    }
    Event tick(Event::ENTER_FRAME);
    parent->broadcastEvent(tick);
    // A broadcast visits the parent first and then each child with its descendants. Stopping the
    // event ends delivery at one object, not the walk.
    EXPECT_EQ(heard, (std::vector<std::string> { "parent", "first", "second", "nested" }));

    heard.clear();
    first->removeEventListeners();
    first->addEventListener(Event::ENTER_FRAME, [&](Event&) {
        heard.push_back("first");
        // The test still owns second, so its silence comes from having left the tree and not from
        // being destroyed. Nested leaves with it and is skipped too.
        second->removeFromParent();
    });
    Event next(Event::ENTER_FRAME);
    parent->broadcastEvent(next);
    EXPECT_EQ(heard, (std::vector<std::string> { "parent", "first" }));
}

TEST(DisplayObjectContainer, AddingAnAncestorBelowItselfIsRefused)
{
    auto top = named("top");
    auto below = named("below");
    top->addChild(below);
#ifdef NDEBUG
    // Without assertions the call is ignored. Accepting it would close a loop in the tree, and a
    // walk up the parents would then never end.
    below->addChild(top);
    EXPECT_EQ(top->parent(), nullptr);
    EXPECT_EQ(below->numChildren(), 0);
#else
    // The death test runs the call in a child process, so the tree in this process stays as it
    // was.
    EXPECT_DEATH(below->addChild(top), "cannot be added to itself");
#endif
}
