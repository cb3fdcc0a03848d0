#include "DelayedCall.h"

#include <climits>

namespace scene {

DelayedCall::DelayedCall(std::function<void()> call, double delay)
    : callback(std::move(call))
    , delaySeconds(delay > 0 ? delay : 0)
{
}

DelayedCall::DelayedCall(std::weak_ptr<const void> owner, std::function<void()> call, double delay)
    : DelayedCall(std::move(call), delay)
{
    ownerToken = std::move(owner);
    owned = true;
}

DelayedCall& DelayedCall::setRepeatCount(int count)
{
    repeatCount = count;
    return *this;
}

void DelayedCall::advanceTime(double seconds)
{
    if (ownerGone()) callback = nullptr;
    if (isComplete()) return;
    elapsed += seconds;
    if (elapsed < delaySeconds) return;

    bool endless = repeatCount == 0 || repeatCount == INT_MAX;
    if (endless || repeatCount > 1) {
        if (!endless) --repeatCount;
        double carryOver = elapsed - delaySeconds;
        elapsed = 0;
        if (callback) callback();
        if (ownerGone()) return;
        // A long step runs every repetition it covers, as a slow frame would.
        if (carryOver > 0 && delaySeconds > 0 && !cancelled) advanceTime(carryOver);
        return;
    }
    elapsed = delaySeconds;
    repeatCount = -1; // done
    if (callback) {
        // Taken out first so that the call may schedule or cancel work without touching itself.
        auto call = std::move(callback);
        callback = nullptr;
        call();
    }
}

bool DelayedCall::isComplete() const { return cancelled || repeatCount < 0 || ownerGone(); }

}
