/*
 * Checks the geometry of display objects: how pivot, scale, rotation and position combine into one
 * matrix, and how points and bounds are carried between the spaces of different objects. Expected
 * values are worked out by hand, mostly with quarter turns that keep rectangles upright. It also
 * pins down the limits of the setters, such as the range of a rotation and what happens to a size
 * set on an empty or collapsed object. Stage and base lookups are covered with and without a
 * stage.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <scene/Quad.h>
#include <scene/Stage.h>

using namespace scene;

namespace {

constexpr double PI = std::numbers::pi;

// The sine and cosine of PI / 2 are not exactly 1 and 0 in floating point, so results are compared
// within a small tolerance.
void expectPoint(Point actual, Point expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

void expectRect(const Rectangle& actual, const Rectangle& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

}

TEST(DisplayObject, TransformAppliesPivotThenScaleThenRotationThenPosition)
{
    DisplayObject object;
    object.setPivot(10, 20);
    // Unequal scales reveal a wrong order. If the rotation came before the scaling, (11, 20) would
    // be stretched by 3 instead of 2 and land on (100, 53).
    object.setScaleX(2);
    object.setScaleY(3);
    object.setRotation(PI / 2); // clockwise on screen: +x turns into +y
    object.setPosition(100, 50);

    const Matrix matrix = object.transformationMatrix();
    expectPoint(matrix.transformPoint({ 10, 20 }), { 100, 50 }); // the pivot sits on the position
    // (11, 20): one unit right of the pivot, scaled to 2, turned to point down.
    expectPoint(matrix.transformPoint({ 11, 20 }), { 100, 52 });
    // (10, 21): one unit below the pivot, scaled to 3, turned to point left.
    expectPoint(matrix.transformPoint({ 10, 21 }), { 97, 50 });
}

TEST(DisplayObject, RotationIsNormalisedAndAlphaClamped)
{
    struct Case {
        double set;
        double expected;
    };
    // Whole turns are taken off until the angle lies within half a turn either way: 3 * PI / 2
    // minus 2 * PI is -PI / 2, and 9 * PI + 0.1 minus five turns is -PI + 0.1.
    const Case rotations[] = {
        { 0.5, 0.5 },
        { 2 * PI + 0.25, 0.25 },
        { -2 * PI - 0.25, -0.25 },
        { 3 * PI / 2, -PI / 2 },
        { -3 * PI / 2, PI / 2 },
        { 9 * PI + 0.1, -PI + 0.1 },
    };
    for (const Case& c : rotations) {
        SCOPED_TRACE(c.set);
        DisplayObject object;
        object.setRotation(c.set);
        EXPECT_NEAR(object.rotation(), c.expected, 1e-9);
        EXPECT_LE(std::fabs(object.rotation()), PI);
    }
    DisplayObject kept;
    kept.setRotation(1);
    // No number of turns brings infinity into range, so the setter keeps the previous angle.
    kept.setRotation(std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(kept.rotation(), 1);

    // NaN needs a rule of its own: comparisons with it are false, so a plain clamp would let it
    // through and spoil the alpha of whatever lies below.
    const Case alphas[] = { { -0.5, 0 }, { 0.25, 0.25 }, { 1.5, 1 }, { std::nan(""), 0 } };
    for (const Case& c : alphas) {
        SCOPED_TRACE(c.set);
        DisplayObject object;
        object.setAlpha(c.set);
        EXPECT_DOUBLE_EQ(object.alpha(), c.expected);
    }
}

TEST(DisplayObject, BoundsOfRotatedObjectInAnotherSpace)
{
    // A 40 x 20 quad turned a quarter clockwise about its centre, inside a container moved and
    // scaled; its bounds asked in a sibling container's space.
    auto root = std::make_shared<Sprite>();
    auto holder = std::make_shared<Sprite>();
    holder->setPosition(100, 0);
    holder->setScale(2);
    auto quad = std::make_shared<Quad>(40, 20);
    quad->setPivot(20, 10);
    quad->setRotation(PI / 2);
    quad->setPosition(50, 50);
    holder->addChild(quad);
    auto other = std::make_shared<Sprite>();
    other->setPosition(10, 10);
    root->addChild(holder);
    root->addChild(other);

    // In the holder: 20 wide, 40 high around (50, 50).
    expectRect(quad->getBounds(holder.get()), { 40, 30, 20, 40 });
    // In the root: doubled and moved by 100.
    expectRect(quad->getBounds(root.get()), { 180, 60, 40, 80 });
    // The root's result minus the sibling's position of (10, 10). The way leads up to the common
    // parent and down again.
    expectRect(quad->getBounds(other.get()), { 170, 50, 40, 80 });
    // In its own space an object is not affected by its own pivot, rotation or position.
    expectRect(quad->getBounds(quad.get()), { 0, 0, 40, 20 });
    // Width and height are the bounds in the parent's space.
    EXPECT_NEAR(quad->width(), 20, 1e-9);
    EXPECT_NEAR(quad->height(), 40, 1e-9);
}

TEST(DisplayObject, LocalAndGlobalPointsRoundTripThroughNestedTransforms)
{
    auto stage = std::make_shared<Stage>(480, 320);
    auto outer = std::make_shared<Sprite>();
    outer->setPosition(30, 40);
    outer->setRotation(-PI / 6);
    outer->setScaleX(1.5);
    auto inner = std::make_shared<Sprite>();
    inner->setPivot(5, 7);
    inner->setScaleY(0.5);
    inner->setRotation(0.8);
    stage->addChild(outer);
    outer->addChild(inner);

    const Point local { 12, -3 };
    const Point global = inner->localToGlobal(local);
    // The inner matrix is applied first, as it leads into the outer sprite's space; the outer one
    // then leads to the stage. Swapping them gives another point, since both rotate and scale.
    const Point byHand
        = outer->transformationMatrix().transformPoint(inner->transformationMatrix().transformPoint(local));
    expectPoint(global, byHand);
    expectPoint(inner->globalToLocal(global), local);
    // From one cousin's space into the other's and back.
    auto cousin = std::make_shared<Sprite>();
    cousin->setPosition(-20, 60);
    cousin->setRotation(1.2);
    stage->addChild(cousin);
    // The direct matrix between two branches must agree with the detour through global space.
    const Point inCousin = inner->getTransformationMatrix(cousin.get()).transformPoint(local);
    expectPoint(inCousin, cousin->globalToLocal(global));
    expectPoint(cousin->getTransformationMatrix(inner.get()).transformPoint(inCousin), local);
}

TEST(DisplayObject, WidthAndHeightSettersScale)
{
    auto parent = std::make_shared<Sprite>();
    auto quad = std::make_shared<Quad>(40, 20);
    parent->addChild(quad);

    quad->setWidth(100);
    quad->setHeight(10);
    // 100 / 40 is 2.5 and 10 / 20 is 0.5. The setters change the scale, not the quad's own size.
    EXPECT_DOUBLE_EQ(quad->scaleX(), 2.5);
    EXPECT_DOUBLE_EQ(quad->scaleY(), 0.5);
    EXPECT_DOUBLE_EQ(quad->width(), 100);

    // A mirrored object stays mirrored.
    quad->setScaleX(-1);
    quad->setWidth(80);
    // The current width of 40 has to double, so the scale is multiplied by 2 and keeps its sign.
    EXPECT_DOUBLE_EQ(quad->scaleX(), -2);

    // Scale 0 is measured at scale 1.
    quad->setScaleX(0);
    // At scale 0 the width is 0 and gives no ratio to work with, so the natural 40 is used: 20 /
    // 40 is 0.5.
    quad->setWidth(20);
    EXPECT_DOUBLE_EQ(quad->scaleX(), 0.5);

    // Nothing to stretch: the scale stays.
    auto empty = std::make_shared<Sprite>();
    empty->setScale(3);
    empty->setWidth(50);
    empty->setHeight(50);
    // An empty sprite has no width at any scale; dividing by it would leave an infinite scale.
    EXPECT_DOUBLE_EQ(empty->scaleX(), 3);
    EXPECT_DOUBLE_EQ(empty->scaleY(), 3);
}

TEST(DisplayObject, StageAndBase)
{
    auto stage = std::make_shared<Stage>(480, 320);
    auto root = std::make_shared<Sprite>();
    auto leaf = std::make_shared<Sprite>();
    root->addChild(leaf);

    EXPECT_EQ(leaf->stage(), nullptr);
    // Off stage the base is the topmost ancestor. Below, on a stage, it is still root, because the
    // stage is not counted for objects under it.
    EXPECT_EQ(leaf->base(), root.get());
    stage->addChild(root);
    EXPECT_EQ(leaf->stage(), stage.get());
    EXPECT_TRUE(leaf->isOnStage());
    EXPECT_EQ(leaf->base(), root.get());
    EXPECT_EQ(stage->base(), stage.get());
    EXPECT_EQ(stage->stage(), stage.get());
}

TEST(DisplayObject, ObjectsOfDifferentTreesMeetInGlobalSpace)
{
    auto first = std::make_shared<Sprite>();
    first->setPosition(10, 0);
    auto second = std::make_shared<Sprite>();
    second->setPosition(0, 20);
    // With no common parent, both positions are taken as global: (10, 0) seen from an object at
    // (0, 20) is (10, -20).
    expectPoint(first->getTransformationMatrix(second.get()).transformPoint({ 0, 0 }), { 10, -20 });
}
