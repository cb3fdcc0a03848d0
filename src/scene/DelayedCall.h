#pragma once

#include "Animatable.h"

#include <functional>

namespace scene {

/// Calls a function once its delay has passed (repeatedly with a repeat count).
class DelayedCall : public Animatable {
public:
    DelayedCall(std::function<void()> call, double delay);

    /// 0 and 2147483647 mean without end.
    DelayedCall& setRepeatCount(int count);
    void advanceTime(double seconds) override;
    bool isComplete() const override;
    /// A cancelled call never runs and is dropped by its scheduler.
    void cancel() { m_cancelled = true; }
    double delay() const { return m_delay; }
    double currentTime() const { return m_currentTime; }

private:
    std::function<void()> m_call;
    double m_delay;
    double m_currentTime = 0;
    int m_repeatCount = 1;
    bool m_cancelled = false;
};

}
