#pragma once

#include "Animatable.h"
#include "DelayedCall.h"
#include "Tween.h"

#include <functional>
#include <memory>
#include <vector>

namespace scene {

/// Advances tweens, delayed calls and child schedulers. Work added during an advance runs from the
/// next advance on; work removed during an advance does not run again. A child scheduler added to
/// another advances with it; removing it freezes everything pending in it.
class Scheduler : public Animatable {
public:
    void add(std::shared_ptr<Animatable> object);
    void remove(const Animatable* object);
    bool contains(const Animatable* object) const;
    /// Removes every tween aimed at the object.
    void removeTweens(const void* target);
    bool containsTweens(const void* target) const;
    /// Cancels everything pending here.
    void purge();

    /// Creates, adds and returns a tween.
    std::shared_ptr<Tween> tween(const std::shared_ptr<DisplayObject>& target, double seconds,
        Transition transition = Transition::Linear);
    /// Creates, adds and returns a delayed call.
    std::shared_ptr<DelayedCall> delayCall(std::function<void()> call, double delay);
    /// A delayed call aimed at an object: it stops when the owner goes. Calls that capture an
    /// object should use this form.
    std::shared_ptr<DelayedCall> delayCall(
        std::weak_ptr<const void> owner, std::function<void()> call, double delay);

    void advanceTime(double seconds) override;
    double elapsedTime() const { return elapsed; }
    bool isEmpty() const { return objects.empty(); }

private:
    std::vector<std::shared_ptr<Animatable>> objects;
    double elapsed = 0;
};

}
