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

    double totalTime() const { return m_totalTime; }
    double currentTime() const { return m_currentTime; }
    double delay() const { return m_delay; }
    int repeatCount() const { return m_repeatCount; }
    Transition transition() const { return m_transition; }
    std::shared_ptr<DisplayObject> target() const { return m_target.lock(); }

private:
    struct Channel {
        std::function<double()> get;
        std::function<void(double)> set;
        double startValue = 0;
        double endValue = 0;
    };
    void addChannel(Channel channel);

    std::weak_ptr<DisplayObject> m_target;
    const void* targetAddress = nullptr;
    double m_totalTime;
    double m_currentTime = 0;
    double m_delay = 0;
    double repeatDelay = 0;
    int m_repeatCount = 1;
    bool m_reverse = false;
    bool m_started = false;
    bool complete = false;
    int currentCycle = 0;
    Transition m_transition;
    std::vector<Channel> channels;
    std::function<void()> onStart, onUpdate, onRepeat, onComplete;
};

}
