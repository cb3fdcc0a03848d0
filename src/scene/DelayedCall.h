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
    void cancel() { m_cancelled = true; }
    double delay() const { return m_delay; }
    double currentTime() const { return m_currentTime; }

private:
    bool ownerGone() const { return owned && m_owner.expired(); }

    std::function<void()> m_call;
    std::weak_ptr<const void> m_owner;
    bool owned = false;
    double m_delay;
    double m_currentTime = 0;
    int m_repeatCount = 1;
    bool m_cancelled = false;
};

}
