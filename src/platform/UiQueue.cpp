#include "UiQueue.h"

#include <mutex>
#include <vector>

namespace platform {

namespace {

    std::mutex queueMutex;
    std::vector<std::function<void()>> pending;

}

void postToUiThread(std::function<void()> work)
{
    std::lock_guard lock(queueMutex);
    pending.push_back(std::move(work));
}

void drainUiQueue()
{
    // Work posted while draining (a callback that posts again) runs on the next drain, so one
    // frame never loops forever.
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(queueMutex);
        batch.swap(pending);
    }
    for (auto& work : batch)
        work();
}

}
