/*
 * Animates numeric channels, each a getter, a setter and an end value, from a clock that
 * advanceTime moves forward. Properties of a display object become channels through accessors that
 * hold it weakly; other values can bring their own functions. The clock runs from minus the delay
 * up to the duration, and start values are read when it first passes zero, so changes made before
 * then count. Each step writes the channels and calls the callbacks, then spends leftover time on
 * the next cycle.
 */
#include "Tween.h"

#include "DisplayObject.h"
#include "SceneChanges.h"

#include <climits>
#include <cmath>
#include <tuple>

namespace scene {

// The duration has a floor of 0.0001, which keeps the division by it in advanceTime valid for
// zero, negative or NaN seconds. The plain address records that there was a target at all: an
// expired weak pointer alone would look the same as a tween made without one.
Tween::Tween(const std::shared_ptr<DisplayObject>& target, double seconds, Transition transition)
    : tweenedObject(target)
    , targetAddress(target.get())
    , duration(seconds > 0.0001 ? seconds : 0.0001)
    , easing(transition)
{
}

void Tween::addChannel(Channel channel)
{
    // NaN marks a start value not read yet and replaces whatever the caller put there; advanceTime
    // fills it in when the tween starts.
    channel.startValue = NAN;
    channels.push_back(std::move(channel));
}

Tween& Tween::animate(TweenProperty property, double endValue)
{
    // Each accessor holds the target weakly; a vanished target reads as 0 and ignores writes.
    std::weak_ptr<DisplayObject> weak = tweenedObject;
    // The lambdas passed as read and write capture nothing, so they convert to plain function
    // pointers; the weak pointer is the sole link to the target.
    auto getter = [weak](double (*read)(const DisplayObject&)) -> std::function<double()> {
        return [weak, read] {
            auto object = weak.lock();
            return object ? read(*object) : 0.0;
        };
    };
    auto setter = [weak](void (*write)(DisplayObject&, double)) -> std::function<void(double)> {
        return [weak, write](double value) {
            if (auto object = weak.lock()) write(*object, value);
        };
    };
    auto with = [&](double (*read)(const DisplayObject&), void (*write)(DisplayObject&, double)) {
        return std::make_pair(getter(read), setter(write));
    };
    Channel channel;
    channel.endValue = endValue;
    switch (property) {
    case TweenProperty::X:
        std::tie(channel.get, channel.set) = with(
            [](const DisplayObject& o) { return o.x(); }, [](DisplayObject& o, double v) { o.setX(v); });
        break;
    case TweenProperty::Y:
        std::tie(channel.get, channel.set) = with(
            [](const DisplayObject& o) { return o.y(); }, [](DisplayObject& o, double v) { o.setY(v); });
        break;
    case TweenProperty::Alpha:
        std::tie(channel.get, channel.set) = with([](const DisplayObject& o) { return o.alpha(); },
            [](DisplayObject& o, double v) { o.setAlpha(v); });
        break;
    case TweenProperty::ScaleX:
        std::tie(channel.get, channel.set) = with([](const DisplayObject& o) { return o.scaleX(); },
            [](DisplayObject& o, double v) { o.setScaleX(v); });
        break;
    case TweenProperty::ScaleY:
        std::tie(channel.get, channel.set) = with([](const DisplayObject& o) { return o.scaleY(); },
            [](DisplayObject& o, double v) { o.setScaleY(v); });
        break;
    case TweenProperty::Scale:
        // Scale has no channel of its own: it adds one for each axis and returns before the
        // addChannel below, which would otherwise add an empty one.
        animate(TweenProperty::ScaleX, endValue);
        return animate(TweenProperty::ScaleY, endValue);
    case TweenProperty::Rotation:
        // Kept unnormalised while tweening so that a turn from 0 to 2 pi really goes round once.
        std::tie(channel.get, channel.set) = with([](const DisplayObject& o) { return o.rotation(); },
            [](DisplayObject& o, double v) { o.setRotation(v); });
        break;
    case TweenProperty::Width:
        std::tie(channel.get, channel.set) = with([](const DisplayObject& o) { return o.width(); },
            [](DisplayObject& o, double v) { o.setWidth(v); });
        break;
    case TweenProperty::Height:
        std::tie(channel.get, channel.set) = with([](const DisplayObject& o) { return o.height(); },
            [](DisplayObject& o, double v) { o.setHeight(v); });
        break;
    case TweenProperty::PivotX:
        std::tie(channel.get, channel.set) = with([](const DisplayObject& o) { return o.pivotX(); },
            [](DisplayObject& o, double v) { o.setPivotX(v); });
        break;
    case TweenProperty::PivotY:
        std::tie(channel.get, channel.set) = with([](const DisplayObject& o) { return o.pivotY(); },
            [](DisplayObject& o, double v) { o.setPivotY(v); });
        break;
    }
    addChannel(std::move(channel));
    return *this;
}

Tween& Tween::moveTo(double x, double y)
{
    animate(TweenProperty::X, x);
    return animate(TweenProperty::Y, y);
}

Tween& Tween::scaleTo(double scale) { return animate(TweenProperty::Scale, scale); }

Tween& Tween::fadeTo(double alpha) { return animate(TweenProperty::Alpha, alpha); }

Tween& Tween::animate(std::function<double()> get, std::function<void(double)> set, double endValue)
{
    addChannel({ std::move(get), std::move(set), 0, endValue });
    return *this;
}

// Takes back the earlier delay before applying the new one, so repeated calls replace rather than
// add up: from 0, a delay of 2 gives -2, and a following delay of 1 gives -2 + 2 - 1 = -1.
Tween& Tween::setDelay(double seconds)
{
    // The clock starts below zero and the tween begins when it passes zero.
    elapsed = elapsed + delaySeconds - seconds;
    delaySeconds = seconds;
    return *this;
}

Tween& Tween::setRepeatCount(int count)
{
    // Counts total runs, not extra ones: 3 plays three times. Both 0 and INT_MAX repeat without
    // end.
    repeats = count;
    return *this;
}

Tween& Tween::setRepeatDelay(double seconds)
{
    repeatDelay = seconds;
    return *this;
}

Tween& Tween::setReverse(bool reverse)
{
    reverses = reverse;
    return *this;
}

Tween& Tween::setOnStart(std::function<void()> callback)
{
    onStart = std::move(callback);
    return *this;
}

Tween& Tween::setOnUpdate(std::function<void()> callback)
{
    onUpdate = std::move(callback);
    return *this;
}

Tween& Tween::setOnRepeat(std::function<void()> callback)
{
    onRepeat = std::move(callback);
    return *this;
}

Tween& Tween::setOnComplete(std::function<void()> callback)
{
    onComplete = std::move(callback);
    return *this;
}

bool Tween::isComplete() const
{
    // A tween aimed at an object that is gone has nothing left to do.
    return complete || (targetAddress && tweenedObject.expired());
}

void Tween::advanceTime(double seconds)
{
    if (isComplete() || seconds <= 0) return;

    double previousTime = elapsed;
    double restTime = duration - elapsed;
    // Time beyond the end of this cycle is kept for the next. With duration 1, elapsed 0.8 and a
    // step of 0.5, the rest is 0.2, so 0.3 carries over and elapsed stops at 1.
    double carryOverTime = seconds > restTime ? seconds - restTime : 0;
    elapsed = std::fmin(duration, elapsed + seconds);
    if (elapsed <= 0) return; // still in the delay
    markSceneChanged();

    // Runs once per tween, not once per cycle, so repeats start again from the values first read.
    // They are read before onStart is called, so what that callback changes does not move them.
    if (!started && previousTime <= 0) {
        started = true;
        for (auto& channel : channels) {
            if (std::isnan(channel.startValue)) channel.startValue = channel.get ? channel.get() : 0;
        }
        if (onStart) onStart();
    }

    double ratio = elapsed / duration;
    // Odd cycles run backwards when reversing: a ratio of 0.25 is eased as 0.75, and the cycle
    // ends on the start values.
    bool reversed = reverses && currentCycle % 2 == 1;
    double eased = ease(easing, reversed ? 1.0 - ratio : ratio);
    for (auto& channel : channels) {
        // From 10 to 30 with an eased ratio of 0.25 this writes 15.
        if (channel.set) channel.set(channel.startValue + (channel.endValue - channel.startValue) * eased);
    }
    if (onUpdate) onUpdate();

    if (previousTime < duration && elapsed >= duration) {
        bool endless = repeats == 0 || repeats == INT_MAX;
        if (endless || repeats > 1) {
            if (!endless) --repeats;
            ++currentCycle;
            // A negative clock makes the repeat delay work like the first delay: later steps
            // return early until it passes zero.
            elapsed = -repeatDelay;
            if (onRepeat) onRepeat();
        } else {
            complete = true;
            if (onComplete) {
                // The callback is moved to a local so that it may set a new onComplete without
                // destroying the function that is running. The complete flag is already set, so
                // isComplete() is true inside it.
                auto callback = std::move(onComplete);
                onComplete = nullptr;
                callback();
            }
            return;
        }
    }
    // Calling again with the leftover repeats the check at the top, so a tween whose target
    // vanished during a callback stops there.
    if (carryOverTime > 0) advanceTime(carryOverTime);
}

}
