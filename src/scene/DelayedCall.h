#pragma once

#include "Animatable.h"

#include <functional>
#include <memory>

namespace scene {

/// Calls a function once its delay has passed (repeatedly with a repeat count). A call with an
/// owner never runs after the owner went: it is dropped, with whatever it captured.
class DelayedCall : public Animatable {
public:
    DelayedCall(std::function<void()> call, double delay);
    DelayedCall(std::weak_ptr<const void> owner, std::function<void()> call, double delay);

    /// 0 and 2147483647 mean without end.
    DelayedCall& setRepeatCount(int count);
    void advanceTime(double seconds) override;
    bool isComplete() const override;
    /// A cancelled call never runs and is dropped by its scheduler.
    void cancel() { cancelled = true; }
    double delay() const { return delaySeconds; }
    double currentTime() const { return elapsed; }

private:
    bool ownerGone() const { return owned && ownerToken.expired(); }

    std::function<void()> callback;
    std::weak_ptr<const void> ownerToken;
    bool owned = false;
    double delaySeconds;
    double elapsed = 0;
    int repeatCount = 1;
    bool cancelled = false;
};

}
