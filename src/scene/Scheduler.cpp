/*
 * Passes each advance of time on to a list of shared animatables, in the order they were added.
 * Removal only empties a slot, and advanceTime erases the empty slots after its walk, so a
 * callback may add, remove or purge while the walk runs. Tweens and delayed calls created here go
 * through add into the same list.
 */
#include "Scheduler.h"

#include <algorithm>

namespace scene {

void Scheduler::add(std::shared_ptr<Animatable> object)
{
    if (!object || contains(object.get())) return;
    objects.push_back(std::move(object));
}

void Scheduler::remove(const Animatable* object)
{
    // Only blank the slot: an advance may be walking the list; it compacts afterwards.
    for (auto& slot : objects) {
        if (slot.get() == object) slot.reset();
    }
}

bool Scheduler::contains(const Animatable* object) const
{
    // Emptied slots hold null, so a null object would otherwise match one of them.
    return object && std::any_of(objects.begin(), objects.end(), [object](const auto& slot) {
        return slot.get() == object;
    });
}

void Scheduler::removeTweens(const void* target)
{
    if (!target) return;
    for (auto& slot : objects) {
        if (slot && slot->tweenTarget() == target) slot.reset();
    }
}

bool Scheduler::containsTweens(const void* target) const
{
    return target && std::any_of(objects.begin(), objects.end(), [target](const auto& slot) {
        // A tween that has finished but still sits in its slot does not count.
        return slot && slot->tweenTarget() == target && !slot->isComplete();
    });
}

void Scheduler::purge()
{
    for (auto& slot : objects)
        slot.reset();
}

std::shared_ptr<Tween> Scheduler::tween(
    const std::shared_ptr<DisplayObject>& target, double seconds, Transition transition)
{
    auto tween = std::make_shared<Tween>(target, seconds, transition);
    add(tween);
    return tween;
}

std::shared_ptr<DelayedCall> Scheduler::delayCall(std::function<void()> call, double delay)
{
    auto delayedCall = std::make_shared<DelayedCall>(std::move(call), delay);
    add(delayedCall);
    return delayedCall;
}

std::shared_ptr<DelayedCall> Scheduler::delayCall(
    std::weak_ptr<const void> owner, std::function<void()> call, double delay)
{
    auto delayedCall = std::make_shared<DelayedCall>(std::move(owner), std::move(call), delay);
    add(delayedCall);
    return delayedCall;
}

void Scheduler::advanceTime(double seconds)
{
    elapsed += seconds;
    // Work added while advancing lands past `count` and first runs on the next advance.
    const size_t count = objects.size();
    for (size_t i = 0; i < count; ++i) {
        auto object = objects[i]; // kept alive through its own advance
        if (!object) continue;
        if (!object->isComplete()) object->advanceTime(seconds);
        // The object's own callback may have emptied this slot, and an add may have moved the
        // vector's storage, so the slot is looked up again by index.
        if (object->isComplete() && i < objects.size() && objects[i] == object) objects[i].reset();
    }
    std::erase_if(objects, [](const auto& slot) { return !slot; });
}

}
