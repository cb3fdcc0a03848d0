#include "DelayedCall.h"

#include <climits>

namespace scene {

DelayedCall::DelayedCall(std::function<void()> call, double delay)
    : m_call(std::move(call))
    , m_delay(delay > 0 ? delay : 0)
{
}

DelayedCall::DelayedCall(std::weak_ptr<const void> owner, std::function<void()> call, double delay)
    : DelayedCall(std::move(call), delay)
{
    m_owner = std::move(owner);
    owned = true;
}

DelayedCall& DelayedCall::setRepeatCount(int count)
{
    m_repeatCount = count;
    return *this;
}

void DelayedCall::advanceTime(double seconds)
{
    if (ownerGone()) m_call = nullptr;
    if (isComplete()) return;
    m_currentTime += seconds;
    if (m_currentTime < m_delay) return;

    bool endless = m_repeatCount == 0 || m_repeatCount == INT_MAX;
    if (endless || m_repeatCount > 1) {
        if (!endless) --m_repeatCount;
        double carryOver = m_currentTime - m_delay;
        m_currentTime = 0;
        if (m_call) m_call();
        if (ownerGone()) return;
        // A long step runs every repetition it covers, as a slow frame would.
        if (carryOver > 0 && m_delay > 0 && !m_cancelled) advanceTime(carryOver);
        return;
    }
    m_currentTime = m_delay;
    m_repeatCount = -1; // done
    if (m_call) {
        // Taken out first so that the call may schedule or cancel work without touching itself.
        auto call = std::move(m_call);
        m_call = nullptr;
        call();
    }
}

bool DelayedCall::isComplete() const { return m_cancelled || m_repeatCount < 0 || ownerGone(); }

}
