/*
 * Tests Scheduler, with its tweens and delayed calls, by stepping time by hand through advanceTime
 * and reading the targets after each step. Each test builds its own scheduler, so no renderer is
 * needed. A tween reads its start values when its delay ends, work added during an advance waits
 * for the next one, and work that is finished, cancelled or has lost its target is dropped, which
 * isEmpty then shows. A scheduler can also be added to another and then advances with it.
 */
#include <climits>
#include <gtest/gtest.h>
#include <numbers>
#include <scene/DisplayObjectContainer.h>
#include <scene/Scheduler.h>
#include <vector>

using namespace scene;

namespace {

std::shared_ptr<Sprite> makeSprite() { return std::make_shared<Sprite>(); }

}

TEST(Tween, MovesFromStartValueToEndValueOverItsTime)
{
    Scheduler scheduler;
    auto sprite = makeSprite();
    sprite->setX(10);
    scheduler.tween(sprite, 2.0)->animate(TweenProperty::X, 30).fadeTo(0);

    // Progress is linear by default: 0.5 of 2 s is a quarter, so x is 10 + 20 * 0.25 = 15 and
    // alpha is 1 - 0.25 = 0.75.
    scheduler.advanceTime(0.5);
    EXPECT_DOUBLE_EQ(sprite->x(), 15);
    EXPECT_DOUBLE_EQ(sprite->alpha(), 0.75);
    scheduler.advanceTime(1.5);
    EXPECT_DOUBLE_EQ(sprite->x(), 30);
    EXPECT_DOUBLE_EQ(sprite->alpha(), 0);
    EXPECT_TRUE(scheduler.isEmpty());
}

TEST(Tween, StartValueIsReadWhenTheDelayEnds)
{
    Scheduler scheduler;
    auto sprite = makeSprite();
    auto tween = scheduler.tween(sprite, 1.0);
    tween->animate(TweenProperty::Y, 100).setDelay(0.5);
    sprite->setY(50); // changed during the delay
    scheduler.advanceTime(0.4);
    EXPECT_DOUBLE_EQ(sprite->y(), 50);
    // The steps add up to 1.0 s, of which the delay takes 0.5, so the tween is half done. It runs
    // from the 50 set during the delay, not from the 0 at its creation, which gives 75.
    scheduler.advanceTime(0.6); // 0.1 past the delay... plus carry
    EXPECT_NEAR(sprite->y(), 50 + 50 * 0.5, 1e-9);
}

TEST(Tween, CompletionCallbackRunsOnceAndLongStepsCarryOver)
{
    Scheduler scheduler;
    auto sprite = makeSprite();
    int completions = 0;
    scheduler.tween(sprite, 0.3)->animate(TweenProperty::ScaleX, 2).setOnComplete([&] { ++completions; });
    // A step far longer than the 0.3 s tween must stop at the end value, and the second one must
    // not run the callback again.
    scheduler.advanceTime(5);
    scheduler.advanceTime(5);
    EXPECT_EQ(completions, 1);
    EXPECT_DOUBLE_EQ(sprite->scaleX(), 2);
}

TEST(Tween, RepeatCountAndEndlessRepeat)
{
    Scheduler scheduler;
    auto sprite = makeSprite();
    int completions = 0;
    scheduler.tween(sprite, 1.0)->animate(TweenProperty::X, 10).setRepeatCount(3).setOnComplete([&] {
        ++completions;
    });
    // 2.5 s is the middle of the third run, and each run starts again from 0, so x is 5. The
    // callback belongs to the end of the last run, not to each one.
    scheduler.advanceTime(2.5);
    EXPECT_NEAR(sprite->x(), 5, 1e-9);
    EXPECT_EQ(completions, 0);
    scheduler.advanceTime(0.5);
    EXPECT_EQ(completions, 1);

    auto spinner = makeSprite();
    auto endless = scheduler.tween(spinner, 0.8);
    endless->animate(TweenProperty::Rotation, 2 * std::numbers::pi).setRepeatCount(INT_MAX);
    // 10000 frames are about 167 s, or some 208 turns of 0.8 s, after which the tween must still
    // be running.
    for (int frame = 0; frame < 10000; ++frame)
        scheduler.advanceTime(1.0 / 60);
    EXPECT_TRUE(scheduler.contains(endless.get()));
    EXPECT_FALSE(endless->isComplete());
}

TEST(Tween, AimedAtAVanishedObjectStops)
{
    Scheduler scheduler;
    auto sprite = makeSprite();
    auto tween = scheduler.tween(sprite, 1.0);
    tween->animate(TweenProperty::X, 10);
    // This was the only shared pointer, so the sprite is destroyed here: a tween does not keep its
    // target alive. The next advance finds the target gone and completes the tween.
    sprite.reset();
    scheduler.advanceTime(0.5);
    EXPECT_TRUE(tween->isComplete());
    EXPECT_TRUE(scheduler.isEmpty());
}

TEST(Tween, WidthAndHeightTweensScaleTheObject)
{
    struct Box : DisplayObject {
        Rectangle getBounds(const DisplayObject* space) const override
        {
            // A 10 x 20 box in its own space, scaled by its own transform when asked in the parent's.
            auto matrix = space == parent() ? transformationMatrix() : Matrix {};
            auto corner = matrix.transformPoint({ 10, 20 });
            auto origin = matrix.transformPoint({ 0, 0 });
            // Corner minus origin gives the size only while the box is neither turned nor
            // mirrored, which holds here because just its scale changes.
            return { origin.x, origin.y, corner.x - origin.x, corner.y - origin.y };
        }
    };
    Scheduler scheduler;
    auto parent = makeSprite();
    auto box = std::make_shared<Box>();
    parent->addChild(box);
    // Sizes are measured in the parent's space and reached through the scale: 40 / 10 = 4 across
    // and 10 / 20 = 0.5 down.
    scheduler.tween(box, 1.0)->animate(TweenProperty::Width, 40).animate(TweenProperty::Height, 10);
    scheduler.advanceTime(1.0);
    EXPECT_NEAR(box->scaleX(), 4, 1e-9);
    EXPECT_NEAR(box->scaleY(), 0.5, 1e-9);
}

TEST(Scheduler, WorkAddedWhileAdvancingRunsFromTheNextAdvance)
{
    Scheduler scheduler;
    std::vector<std::string> calls;
    scheduler.delayCall(
        [&] {
            calls.push_back("first");
            // With no delay this call is due at once, so only the rule that new work waits keeps
            // it out of the running advance.
            scheduler.delayCall([&] { calls.push_back("second"); }, 0);
        },
        0);
    scheduler.advanceTime(0.016);
    EXPECT_EQ(calls, std::vector<std::string> { "first" });
    scheduler.advanceTime(0.016);
    EXPECT_EQ(calls, (std::vector<std::string> { "first", "second" }));
}

TEST(Scheduler, WorkRemovedWhileAdvancingDoesNotRun)
{
    Scheduler scheduler;
    bool secondRan = false;
    std::shared_ptr<DelayedCall> second;
    // Both calls fall due in the same advance and run in the order they were added, so this one
    // removes the other just before its turn. The pointer is captured by reference because it is
    // filled in only on the next line.
    scheduler.delayCall([&] { scheduler.remove(second.get()); }, 0.1);
    second = scheduler.delayCall([&] { secondRan = true; }, 0.1);
    scheduler.advanceTime(0.2);
    EXPECT_FALSE(secondRan);
    EXPECT_TRUE(scheduler.isEmpty());
}

TEST(Scheduler, DelayedCallsRunAfterTheirDelayAndCanBeCancelled)
{
    Scheduler scheduler;
    int runs = 0, cancelledRuns = 0;
    scheduler.delayCall([&] { ++runs; }, 1.5);
    auto cancelled = scheduler.delayCall([&] { ++cancelledRuns; }, 1.0);
    scheduler.advanceTime(0.9);
    cancelled->cancel();
    // Now at 1.4 s: past the cancelled call's 1.0, but short of 1.5. The next 0.1 reaches the
    // delay, and reaching it is enough for the call to run.
    scheduler.advanceTime(0.5);
    EXPECT_EQ(runs, 0);
    scheduler.advanceTime(0.1);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(cancelledRuns, 0);
    EXPECT_TRUE(scheduler.isEmpty());
}

TEST(Scheduler, ZeroDelayCallRunsOnTheNextAdvanceEvenWithAZeroStep)
{
    Scheduler scheduler;
    int runs = 0;
    scheduler.delayCall([&] { ++runs; }, 0);
    scheduler.advanceTime(0);
    EXPECT_EQ(runs, 1);
}

TEST(Scheduler, RemoveTweensOfOneTargetOnly)
{
    Scheduler scheduler;
    auto a = makeSprite(), b = makeSprite();
    scheduler.tween(a, 1.0)->animate(TweenProperty::X, 10);
    scheduler.tween(a, 1.0)->animate(TweenProperty::Y, 10);
    scheduler.tween(b, 1.0)->animate(TweenProperty::X, 10);
    EXPECT_TRUE(scheduler.containsTweens(a.get()));
    // Removes both of this target's tweens, whatever property they drive, before either has moved
    // it; the tween of the other sprite is untouched.
    scheduler.removeTweens(a.get());
    EXPECT_FALSE(scheduler.containsTweens(a.get()));
    scheduler.advanceTime(1.0);
    EXPECT_DOUBLE_EQ(a->x(), 0);
    EXPECT_DOUBLE_EQ(a->y(), 0);
    EXPECT_DOUBLE_EQ(b->x(), 10);
}

TEST(Scheduler, ChildSchedulerAdvancesWithItsParentAndFreezesWhenRemoved)
{
    Scheduler global;
    auto child = std::make_shared<Scheduler>();
    global.add(child);
    auto sprite = makeSprite();
    child->tween(sprite, 1.0)->animate(TweenProperty::X, 100);
    int delayedRuns = 0;
    // The child's clock stands at 0.5 when it is removed and at 0.75 after it is added again,
    // since the second in between does not count. The delay of 0.8 is therefore never reached
    // before the purge.
    child->delayCall([&] { ++delayedRuns; }, 0.8);

    global.advanceTime(0.5);
    EXPECT_DOUBLE_EQ(sprite->x(), 50);
    global.remove(child.get());
    global.advanceTime(1.0);
    EXPECT_DOUBLE_EQ(sprite->x(), 50); // frozen
    EXPECT_EQ(delayedRuns, 0);

    global.add(child); // resumes where it stood
    global.advanceTime(0.25);
    EXPECT_DOUBLE_EQ(sprite->x(), 75);
    // Without the purge the next second would take x to 100 and run the delayed call.
    child->purge();
    global.advanceTime(1.0);
    EXPECT_DOUBLE_EQ(sprite->x(), 75);
    EXPECT_EQ(delayedRuns, 0);
}

TEST(Scheduler, LaterChildSchedulerIsAppliedLastInAFrame)
{
    // Two schedulers driving the same property: the one added later wins each frame.
    Scheduler global;
    auto first = std::make_shared<Scheduler>(), second = std::make_shared<Scheduler>();
    global.add(first);
    global.add(second);
    auto sprite = makeSprite();
    first->tween(sprite, 1.0)->animate(TweenProperty::X, 100);
    second->tween(sprite, 1.0)->animate(TweenProperty::X, -100);
    // The second tween starts from where the first left x in the same frame, and writes last.
    global.advanceTime(0.5);
    // The first tween writes 50; the second starts there and goes halfway to -100, which ends at
    // -25.
    EXPECT_DOUBLE_EQ(sprite->x(), 50 + (-100 - 50) * 0.5);
}

TEST(Scheduler, ADelayedCallAimedAtAnObjectStopsWhenItGoes)
{
    Scheduler scheduler;
    int calls = 0;
    // The owner can be an object of another kind than those on the stage; what counts is whether
    // its shared pointer is still held.
    auto owner = std::make_shared<int>(0);
    auto once = scheduler.delayCall(
        owner, [&] { ++calls; }, 0.5);
    auto repeating = scheduler.delayCall(
        owner, [&] { ++calls; }, 0.1);
    // A count of 0 does not mean no runs: the call keeps repeating every 0.1 s, which makes two
    // runs within the first 0.25 s.
    repeating->setRepeatCount(0);
    auto kept = std::make_shared<int>(0);
    // Adds 100 so that its run can be told from the others in the one counter: 2 + 100 = 102
    // leaves no room for a run after the owner has gone.
    scheduler.delayCall(
        kept, [&] { calls += 100; }, 0.5);
    scheduler.advanceTime(0.25); // the repeating call ran twice
    EXPECT_EQ(calls, 2);
    owner.reset();
    scheduler.advanceTime(1);
    EXPECT_EQ(calls, 102) << "only the call whose owner is still there ran";
    EXPECT_TRUE(once->isComplete());
    EXPECT_TRUE(repeating->isComplete());
    scheduler.advanceTime(0);
    EXPECT_TRUE(scheduler.isEmpty()) << "calls of a vanished owner are dropped";
}
