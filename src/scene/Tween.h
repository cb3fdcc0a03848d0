#pragma once

#include "Animatable.h"
#include "Transitions.h"

#include <functional>
#include <memory>
#include <vector>

namespace scene {

class DisplayObject;

enum class TweenProperty { X, Y, Alpha, ScaleX, ScaleY, Scale, Rotation, Width, Height, PivotX, PivotY };

/// Moves properties of one display object from their values when the tween starts (after its delay)
/// to end values. The target is held weakly: a tween whose target is gone completes at once.
class Tween : public Animatable {
public:
    Tween(const std::shared_ptr<DisplayObject>& target, double seconds,
        Transition transition = Transition::Linear);

    Tween& animate(TweenProperty property, double endValue);
    Tween& moveTo(double x, double y);
    Tween& scaleTo(double scale);
    Tween& fadeTo(double alpha);
    /// Any other value, through a getter and a setter.
    Tween& animate(std::function<double()> get, std::function<void(double)> set, double endValue);

    Tween& setDelay(double seconds);
    /// How many times the tween runs; 0 and 2147483647 mean without end.
    Tween& setRepeatCount(int count);
    Tween& setRepeatDelay(double seconds);
    /// Every other repetition runs backwards.
    Tween& setReverse(bool reverse);
    Tween& setOnStart(std::function<void()> callback);
    Tween& setOnUpdate(std::function<void()> callback);
    Tween& setOnRepeat(std::function<void()> callback);
    Tween& setOnComplete(std::function<void()> callback);

    void advanceTime(double seconds) override;
    bool isComplete() const override;
    const void* tweenTarget() const override { return targetAddress; }

    double totalTime() const { return duration; }
    double currentTime() const { return elapsed; }
    double delay() const { return delaySeconds; }
    int repeatCount() const { return repeats; }
    Transition transition() const { return easing; }
    std::shared_ptr<DisplayObject> target() const { return tweenedObject.lock(); }

private:
    struct Channel {
        std::function<double()> get;
        std::function<void(double)> set;
        double startValue = 0;
        double endValue = 0;
    };
    void addChannel(Channel channel);

    std::weak_ptr<DisplayObject> tweenedObject;
    const void* targetAddress = nullptr;
    double duration;
    double elapsed = 0;
    double delaySeconds = 0;
    double repeatDelay = 0;
    int repeats = 1;
    bool reverses = false;
    bool started = false;
    bool complete = false;
    int currentCycle = 0;
    Transition easing;
    std::vector<Channel> channels;
    std::function<void()> onStart, onUpdate, onRepeat, onComplete;
};

}
